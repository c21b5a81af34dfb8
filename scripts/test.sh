#!/usr/bin/env bash
# Builds everything and runs every test. Extra arguments go to ctest
# (for example: -LE network to leave out the test that downloads the package).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" = 0 ]; then scripts/install-deps.sh; fi

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} ${CMAKE_ARGS:-}
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure "$@"
