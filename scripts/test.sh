#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. A Firebird
# server of the tests' own runs on loopback for the duration.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/check-format.sh"
"$root/scripts/build.sh"
build=${VELT_BUILD:-$root/build}
export VELT_BUILD=$build
export QT_QPA_PLATFORM=offscreen
eval "$("$root/scripts/firebird-test-server.sh" start)"
export VELT_TEST_FB_DIR VELT_TEST_FB_SERVER VELT_TEST_FB_PASSWORD
trap '"$root/scripts/firebird-test-server.sh" stop' EXIT
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
