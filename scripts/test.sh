#!/usr/bin/env bash
# Runs every test: the native suite and the suites of both Windows DLLs
# under Wine (32-bit and 64-bit, in a virtual X display), as one ctest run
# whose summary closes the output; then each fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh
# The setup program, which the setup test installs in a prefix of its own.
scripts/package.sh --no-build

# A ThreadSanitizer build of the one test that runs the MIDI input thread,
# a host's calling thread and the streaming thread at once (only what that
# test needs is built).
cmake -S . -B build/native-tsan -DCMAKE_BUILD_TYPE=Debug -DAMBRELINK_TSAN=ON -DAMBRELINK_BENCHMARKS=OFF >/dev/null
cmake --build build/native-tsan -j "$(nproc)" --target synth_concurrency_tests

# One ctest tree over every build, so a single summary counts them all.
printf 'subdirs("native" "native-tsan" "windows" "windows64")\n' > build/CTestTestfile.cmake

status=0
xvfb-run -a -s "-screen 0 1280x1024x24" scripts/run-ctest-in-display.sh || status=$?

# Each fuzz target briefly: its seeds, its kept findings, then a few seconds
# of fuzzing (scripts/fuzz.sh runs them for longer).
scripts/fuzz.sh --brief || status=1
exit $status
