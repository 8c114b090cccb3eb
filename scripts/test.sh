#!/usr/bin/env bash
# Runs every test: the native suite and the suites of both Windows DLLs
# under Wine (32-bit and 64-bit, in a virtual X display), as one ctest run
# whose summary closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh

# One ctest tree over both builds, so a single summary counts them all.
printf 'subdirs("native" "windows" "windows64")\n' > build/CTestTestfile.cmake

# A test that fails is run once more before it counts as failed: under Wine a
# test program was once seen to crash at process exit
# after all its tests had passed. Every failure still shows in the output.

status=0
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir build --output-on-failure -j "$(nproc)" --repeat until-pass:2 || status=$?
for windows_build in windows windows64; do
    WINEPREFIX="$PWD/build/$windows_build/wineprefix" wineserver -k 2>/dev/null || true
done
exit $status
