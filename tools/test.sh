#!/usr/bin/env bash
# The one test command: installs what is missing, checks the format of every C++ source and
# clang-tidy's checks on the changed ones (tools/tidy-changed.sh), builds, and runs the whole suite
# twice, once plainly and once under AddressSanitizer + UndefinedBehaviorSanitizer, then
# runs each fuzz target for a short while. Warnings are errors in these builds; the plain one is
# a Release build, as a user's is, so that its optimiser's warnings show here first.
#
#   tools/test.sh            everything above (CI runs this)
#   tools/test.sh --quick    the inner loop: the plain build and its suite without the tests
#                            labelled browser, install and soak; installs nothing, and builds
#                            neither the sanitizer nor the fuzz configuration
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

quick=false
for arg in "$@"; do
    case $arg in
        --quick) quick=true ;;
        *)
            echo "tools/test.sh: unknown argument \"$arg\" (the only one is --quick)" >&2
            exit 2
            ;;
    esac
done

if ! $quick; then
    bash tools/install-deps.sh
fi

# Every tracked C++ source is formatted as .clang-format says; the build does not start otherwise.
git -c safe.directory="$PWD" ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DFORMLET_WERROR=ON -DFORMLET_BUILD_TESTS=ON \
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
# clang-tidy (.clang-tidy's checks) on the .cpp files the change touches; a finding ends the command.
bash tools/tidy-changed.sh build
cmake --build build -j"$jobs"
if $quick; then
    (cd build && ctest --output-on-failure -j"$jobs" -LE '^(browser|install|soak)$')
    exit 0
fi
(cd build && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DFORMLET_SANITIZE=ON -DFORMLET_BUILD_BENCH=OFF \
      -DFORMLET_WERROR=ON -DFORMLET_BUILD_TESTS=ON
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")

# The libFuzzer targets in their own clang build, 30 seconds each; a finding ends the command.
# Each runs on its corpus in the build tree, build-fuzz/corpus-run/<target>, where libFuzzer
# adds the inputs it finds: that corpus is kept from run to run, so each run starts from what
# the earlier ones found, and the committed seeds stay small. The seeds are copied in afresh
# before every run (over their copies of the same name only; libFuzzer names what it adds by
# its content's hash), and nothing there is removed.
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DFORMLET_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DFORMLET_WERROR=ON
cmake --build build-fuzz -j"$jobs"
for target in request_parser_fuzz posted_fields_fuzz request_path_fuzz; do
    corpus="build-fuzz/corpus-run/$target"
    mkdir -p "$corpus"
    cp tests/fuzz/corpus/"$target"/* "$corpus"/
    build-fuzz/tests/fuzz/"$target" -max_total_time=30 -print_final_stats=1 \
        -artifact_prefix=build-fuzz/"$target"- "$corpus"
done
