#!/usr/bin/env bash
# Configures and builds both targets: build/native (with AddressSanitizer and
# UndefinedBehaviorSanitizer), build/native-release (for speed and the
# demo) and build/windows (the 32-bit DLL, cross-built with mingw-w64).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Debug -DAMBRELINK_SANITIZE=ON -DAMBRELINK_BENCHMARKS=OFF >/dev/null
cmake --build build/native -j "$jobs"

cmake -S . -B build/native-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/native-release -j "$jobs"

cmake -S . -B build/windows -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake >/dev/null
cmake --build build/windows -j "$jobs"
