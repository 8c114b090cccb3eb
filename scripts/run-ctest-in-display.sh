#!/usr/bin/env bash
# Runs the one ctest tree inside the virtual display that scripts/test.sh
# provides. Each Windows build's Wine prefix keeps one wineserver and Wine's
# own background programs (services, the desktop window) running for the
# whole run. Left to themselves, the first test program that needs them
# starts them, they inherit its output pipe, and ctest waits for them to end:
# about 2.7 s for every test program run one at a time.
set -uo pipefail
cd "$(dirname "$0")/.."
windows_builds=(windows windows64)

# The servers started below are daemons: they must not inherit this run's
# open files (a lock held by whoever started the run, say), or those stay
# held for as long as a server lives.
for fd in /proc/$$/fd/*; do
    fd=${fd##*/}
    if [ "$fd" -gt 2 ] && [ "$fd" -lt 255 ]; then eval "exec $fd>&-" 2>/dev/null; fi
done

stop_wine_sessions() {
    local build
    for build in "${windows_builds[@]}"; do
        WINEPREFIX="$PWD/build/$build/wineprefix" wineserver -k 2>/dev/null || true
    done
}
trap stop_wine_sessions EXIT

for build in "${windows_builds[@]}"; do
    prefix="$PWD/build/$build/wineprefix"
    # The first program makes the prefix; then a persistent server takes over
    # and a second program starts Wine's background programs under it.
    "build/$build/run-under-wine.sh" rundll32.exe user32.dll,MessageBeep </dev/null >/dev/null 2>&1 || true
    WINEPREFIX="$prefix" wineserver -w
    # Persistent for five minutes after its last program: a run that is
    # killed before its end leaves no server behind for longer than that.
    WINEPREFIX="$prefix" wineserver -p300
    "build/$build/run-under-wine.sh" rundll32.exe user32.dll,MessageBeep </dev/null >/dev/null 2>&1 || true
done

# A test that fails is run once more before it counts as failed: under Wine a
# test program was once seen to crash at process exit after all its tests
# had passed. Every failure still shows in the output.
ctest --test-dir build --output-on-failure -j "$(nproc)" --repeat until-pass:2
