#!/usr/bin/env bash
# Configures and builds every target: build/native (with AddressSanitizer
# and UndefinedBehaviorSanitizer), build/native-release (for speed and the
# demo), build/windows (the 32-bit DLL) and build/windows64 (the 64-bit DLL),
# both cross-built with mingw-w64.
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

cmake -S . -B build/windows64 -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DAMBRELINK_OTHER_WIDTH_BUILD="$PWD/build/windows" >/dev/null
cmake --build build/windows64 -j "$jobs"

# Each DLL bridges plug-ins of the other width through the other build's
# bridge program, which goes beside it as the setup program installs it.
for folder in src tools; do
    cp build/windows/src/ambrelink-bridge32.exe build/windows64/$folder/
    cp build/windows64/src/ambrelink-bridge64.exe build/windows/$folder/
done
