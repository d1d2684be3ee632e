#!/usr/bin/env bash
# Sets everything up, builds every target and runs every test:
#   linux       native build: unit, service and end-to-end tests (Xvfb)
#   linux-asan  the same native suite under AddressSanitizer and UBSan
#   fuzz        each fuzz target for a short, bounded time
#   windows     mingw-w64 cross-build, tests under Wine (imports checked there)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${ZQ_JOBS:-$(nproc)}

bash scripts/install-deps.sh

step() { printf '\n==== %s ====\n' "$*"; }

step "linux: build"
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs"
step "linux: tests"
ctest --preset linux

step "linux-asan: build"
cmake --preset linux-asan >/dev/null
cmake --build --preset linux-asan -j "$jobs"
step "linux-asan: tests"
# The GTK host side (page channel, page calls, window) runs instrumented too;
# the engine's own processes and the extension inside them are not.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset linux-asan

step "fuzz: every target briefly (clang, libFuzzer, ASan/UBSan)"
FUZZ_SECONDS=20 bash tests/fuzz/run-fuzz.sh

step "windows: build"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

step "windows: tests under Wine"
# Windowed tests and the folder dialog need a display before Wine starts.
xvfb-run -a bash scripts/wine-ctest.sh build/windows

step "all tests passed"
