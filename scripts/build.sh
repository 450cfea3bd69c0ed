#!/usr/bin/env bash
# Configures and builds the suite into build/ (or $VELT_BUILD).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELT_BUILD:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${VELT_BUILD_TYPE:-RelWithDebInfo} ${VELT_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)"
