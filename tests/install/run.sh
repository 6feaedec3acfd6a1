#!/usr/bin/env bash
# Installs a build of Formlet into a fresh temporary prefix and builds programs outside the
# project against that prefix alone (after checking that the library exports only what the
# public headers declare): once through find_package(Formlet) (the consumer, the
# hello example and the README's test of hello with the test kit, Formlet::testing) and once
# through pkg-config (the consumer), then runs the consumers and the test. Last it
# configures a project that adds the source tree with add_subdirectory, with GoogleTest made
# unfindable, to show that such a project gets no tests of Formlet's and needs no GoogleTest.
#
#   run.sh BUILD_DIR CXX_COMPILER HELLO_SOURCE HELLO_KIT_TEST [EXTRA_FLAGS]
#
# EXTRA_FLAGS go to every compile and link of the outside programs (a sanitizer build's
# library needs its consumers built with the same sanitizers; -Werror where the project's own
# build treats warnings as errors). The outside project is a Release build, as a user's is.
set -euo pipefail
build=$1
cxx=$2
hello_source=$3
hello_kit_test=$4
flags=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
    echo "install test: $*" >&2
    exit 1
}

for tool in cmake pkg-config readelf nm python3 "$cxx"; do
    command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
    cat "$work/install.log" >&2
    fail "cmake --install failed"
}

# The layout: the library and its SONAME link, the public headers under include/formlet/ and
# nothing else under include/, the CMake package and the pkg-config file.
library=$(find "$prefix" -name libformlet.so -print -quit)
[ -n "$library" ] || fail "no libformlet.so installed"
libdir=$(dirname "$library")
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[[ "$soname" =~ ^libformlet\.so\.[0-9]+$ ]] || fail "SONAME is \"$soname\", not libformlet.so.<major>"
[ -e "$libdir/$soname" ] || fail "$soname is not installed beside libformlet.so"
kit_soname=$(readelf -d "$libdir/libformlet-testing.so" 2>/dev/null |
    sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p' || true)
[[ "$kit_soname" =~ ^libformlet-testing\.so\.[0-9]+$ ]] ||
    fail "the test kit's library libformlet-testing.so (SONAME libformlet-testing.so.<major>) is not installed"
[ -f "$prefix/include/formlet/testing.h" ] || fail "no include/formlet/testing.h"
[ -f "$prefix/include/formlet/formlet.h" ] || fail "no include/formlet/formlet.h"
stray=$(find "$prefix/include" -type f ! -path "$prefix/include/formlet/*.h")
[ -z "$stray" ] || fail "files under include/ outside formlet/: $stray"
if grep -rl '#include "engine/' "$prefix/include"; then
    fail "installed headers include the library's internals"
fi
for header in "$prefix"/include/formlet/*.h; do
    # shellcheck disable=SC2086 # the flags are words
    echo "#include \"formlet/${header##*/}\"" |
        "$cxx" -std=c++20 -Wall -Wextra -Wpedantic $flags -fsyntax-only \
               -I"$prefix/include" -x c++ - || fail "formlet/${header##*/} does not compile on its own"
done
# The library exports the public API alone: every name it exports is declared by an installed
# public header (exported_names.py).
python3 "$here/exported_names.py" "$libdir/$soname" "$prefix/include" ||
    fail "$soname exports names that no public header declares"
[ -f "$libdir/cmake/Formlet/FormletConfig.cmake" ] || fail "no CMake package"
[ -f "$libdir/pkgconfig/formlet.pc" ] || fail "no formlet.pc"

echo "== find_package(Formlet)"
cmake -S "$here/consumer" -B "$work/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx" \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
      -DHELLO_SOURCE="$hello_source" -DHELLO_KIT_TEST="$hello_kit_test" \
      >"$work/configure.log" || {
    cat "$work/configure.log" >&2
    fail "configuring the outside project failed"
}
cmake --build "$work/with-cmake" -j2
"$work/with-cmake/consumer"
[ -x "$work/with-cmake/hello" ] || fail "the hello example was not built"
echo "== the README's test of hello with the installed test kit"
"$work/with-cmake/hello_kit_test"

echo "== pkg-config formlet"
export PKG_CONFIG_PATH=$libdir/pkgconfig
pc_flags=$(pkg-config --cflags --libs formlet)
pc_libdir=$(pkg-config --variable=libdir formlet)
[ "$(cd "$pc_libdir" && pwd -P)" = "$(cd "$libdir" && pwd -P)" ] ||
    fail "formlet.pc names $pc_libdir, not the prefix it was installed to"
# shellcheck disable=SC2086 # the flags are words
"$cxx" -std=c++20 -O3 -Wall -Wextra -Wpedantic $flags "$here/consumer/main.cpp" \
       $pc_flags -Wl,-rpath,"$pc_libdir" -o "$work/with-pkg-config"
"$work/with-pkg-config"

echo "== add_subdirectory(formlet) without GoogleTest"
# CMAKE_DISABLE_FIND_PACKAGE_GTest fails the configure at any find_package(GTest REQUIRED).
# Only configured: building it would compile the whole library a second time.
cmake -S "$here/subdirectory" -B "$work/subdirectory" -DFORMLET_SOURCE_DIR="$(cd "$here/../.." && pwd)" \
      -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
      >"$work/subdirectory.log" 2>&1 || {
    cat "$work/subdirectory.log" >&2
    fail "configuring a project that adds Formlet with add_subdirectory failed"
}
[ ! -e "$work/subdirectory/formlet/tests" ] ||
    fail "a project that adds Formlet with add_subdirectory configures Formlet's tests"
