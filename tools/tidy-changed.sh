#!/usr/bin/env bash
# Runs clang-tidy, with the checks of .clang-tidy, on the C++ sources a change touches, and
# fails on any finding. The change: what differs (committed or not, and new untracked files)
# from where this branch left the default branch (origin's HEAD, else main, else master); on
# the default branch itself, or without one, what differs from the previous commit; in a
# repository of a single commit, that commit's files. Only the .cpp files the build compiles
# are read, each with its flags from the build's compile_commands.json.
#
#   tools/tidy-changed.sh [build directory, "build" unless given]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
database="$build/compile_commands.json"
if [ ! -f "$database" ]; then
    echo "tools/tidy-changed.sh: no $database (configure with CMAKE_EXPORT_COMPILE_COMMANDS=ON)" >&2
    exit 2
fi

git_() { git -c safe.directory="$PWD" "$@"; }

base=""
for ref in refs/remotes/origin/HEAD refs/heads/main refs/heads/master; do
    if git_ rev-parse -q --verify "$ref^{commit}" >/dev/null; then
        base=$(git_ merge-base HEAD "$ref" 2>/dev/null || true)
        break
    fi
done
if [ -z "$base" ] || [ "$base" = "$(git_ rev-parse HEAD)" ]; then
    base=$(git_ rev-parse -q --verify 'HEAD~1^{commit}' || true)
fi

changed() {
    if [ -n "$base" ]; then
        git_ diff --name-only --diff-filter=ACMR "$base" -- '*.cpp'
    else
        git_ show --name-only --diff-filter=ACMR --format= HEAD -- '*.cpp'
    fi
    git_ ls-files --others --exclude-standard -- '*.cpp'
}

# The changed files the build compiles (a fuzz target, say, is not in the plain build).
mapfile -t files < <(changed | sort -u | python3 -c '
import json, os, sys
compiled = {os.path.realpath(entry["file"]) for entry in json.load(open(sys.argv[1]))}
for line in sys.stdin:
    path = line.strip()
    if path and os.path.realpath(path) in compiled:
        print(path)
' "$database")

if ((${#files[@]} == 0)); then
    echo "clang-tidy: no compiled .cpp file changed"
    exit 0
fi
echo "clang-tidy: ${#files[@]} changed file(s)"
jobs=$(nproc 2>/dev/null || echo 2)
printf '%s\0' "${files[@]}" |
    xargs -0 -n 4 -P "$jobs" clang-tidy -p "$build" --quiet --warnings-as-errors='*'
