#!/usr/bin/env bash
# Builds the suite with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (or $VELT_BUILD_ASAN) and runs the tests given as ctest
# arguments, the whole suite by default. A Firebird server of the tests' own
# runs on loopback for the duration. Any report fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=${VELT_BUILD_ASAN:-$root/build-asan}
VELT_BUILD=$build VELT_CMAKE_ARGS="-DVELT_SANITIZE=ON -DVELT_BUILD_BENCH=OFF ${VELT_CMAKE_ARGS:-}" \
    "$root/scripts/build.sh"
export VELT_BUILD=$build
export QT_QPA_PLATFORM=offscreen
# The database engine keeps its caches until the process ends: leaks are not
# what this run looks for. Every other report stops the test that made it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
eval "$("$root/scripts/firebird-test-server.sh" start)"
export VELT_TEST_FB_DIR VELT_TEST_FB_SERVER VELT_TEST_FB_PASSWORD
trap '"$root/scripts/firebird-test-server.sh" stop' EXIT
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
