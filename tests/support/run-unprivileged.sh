#!/usr/bin/env bash
# Runs the cases of a test program that rely on permission bits as an unprivileged user, since
# the bits do not stop the superuser. Run as root, it copies the program and the library it
# loads into a fresh temporary directory every user can read and runs them from there as
# "nobody" through setpriv; run as anyone else, it runs the program in place. It fails when a
# selected case was skipped or none ran, so these cases never drop out silently.
#   run-unprivileged.sh PROGRAM GTEST_FILTER [LIBRARY...]
set -euo pipefail
program=$1
filter=$2
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$work/output.txt"

if [ "$(id -u)" = 0 ]; then
    if ! command -v setpriv >/dev/null; then
        echo "setpriv (util-linux) is needed to run these cases as an unprivileged user" >&2
        exit 1
    fi
    chmod 0755 "$work"
    mkdir -m 1777 "$work/tmp"
    cp "$program" "$work/"
    for library in "$@"; do cp "$library" "$work/"; done
    chmod -R a+rX "$work"
    (cd "$work" && setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env HOME="$work/tmp" TMPDIR="$work/tmp" LD_LIBRARY_PATH="$work" \
        "$work/$(basename "$program")" --gtest_filter="$filter") >"$log" 2>&1 || status=$?
else
    "$program" --gtest_filter="$filter" >"$log" 2>&1 || status=$?
fi
cat "$log"
if [ "${status:-0}" != 0 ]; then exit "$status"; fi
if grep -q '^\[  SKIPPED \]' "$log"; then
    echo "a case was skipped although it ran as user $(id -un)" >&2
    exit 1
fi
if ! grep -Eq '^\[  PASSED  \] [1-9][0-9]* test' "$log"; then
    echo "no case matched $filter" >&2
    exit 1
fi
