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

# Tests that write the machine's registry need a Wine prefix each. Each
# Windows build has a pool of prefixes: slot 0 is its main prefix on this
# run's display, and each further slot has a prefix of its own on a display
# of its own (X input focus is the display's, so two prefixes' windows must
# not share one). A machine with few cores gets the main prefix only.
slots=$(( $(nproc) / 3 ))
[ "$slots" -gt 4 ] && slots=4
[ "$slots" -lt 1 ] && slots=1

pool_dir=$(mktemp -d)
extra_displays=()
display_servers=()
stop_wine_sessions() {
    local build slot
    for build in "${windows_builds[@]}"; do
        WINEPREFIX="$PWD/build/$build/wineprefix" wineserver -k 2>/dev/null || true
        for ((slot = 1; slot < slots; slot++)); do
            WINEPREFIX="$PWD/build/$build/wineprefix-$slot" wineserver -k 2>/dev/null || true
        done
    done
    [ ${#display_servers[@]} -gt 0 ] && kill "${display_servers[@]}" 2>/dev/null
    rm -rf "$pool_dir"
}
trap stop_wine_sessions EXIT

for ((slot = 1; slot < slots; slot++)); do
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$pool_dir/display-$slot" >/dev/null 2>&1 &
    display_servers+=($!)
done
for ((slot = 1; slot < slots; slot++)); do
    for _ in $(seq 100); do [ -s "$pool_dir/display-$slot" ] && break; sleep 0.1; done
    extra_displays+=(":$(head -n1 "$pool_dir/display-$slot")")
done
export AMBRELINK_POOL_DISPLAYS="${extra_displays[*]}"

# A prefix holds over a gigabyte of Wine's own libraries, which tests never
# change: each further prefix of a pool is the main one's copy with its
# files linked rather than copied, all but the registry files, which Wine
# rewrites. Made once, after the main prefix exists.
pool_prefix() {
    local build=$1 slot=$2
    if [ "$slot" -eq 0 ]; then echo "$PWD/build/$build/wineprefix"; else echo "$PWD/build/$build/wineprefix-$slot"; fi
}
make_pool_prefix() {
    local main=$1 copy=$2 file
    [ -f "$copy/.ambrelink-ready" ] && return
    rm -rf "$copy"
    cp -al "$main" "$copy.partial"
    for file in "$main"/*.reg; do cp --remove-destination "$file" "$copy.partial/${file##*/}"; done
    mv "$copy.partial" "$copy"
}

# Starts one prefix's wineserver and background programs. The main prefix's
# first program makes it, if need be; then a persistent server takes over
# and a second program starts Wine's background programs under it. The
# server stays for five minutes after its last program: a run that is killed
# before its end leaves no server behind for longer than that.
run_in_slot() {
    local build=$1 slot=$2
    CTEST_RESOURCE_GROUP_0_WINEPREFIX_I686="id:$slot,slots:1" \
    CTEST_RESOURCE_GROUP_0_WINEPREFIX_X86_64="id:$slot,slots:1" \
        "build/$build/run-under-wine.sh" rundll32.exe user32.dll,MessageBeep </dev/null >/dev/null 2>&1 || true
}
make_main_prefix() {
    run_in_slot "$1" 0
    WINEPREFIX="$(pool_prefix "$1" 0)" wineserver -w
}
start_prefix() {
    local build=$1 slot=$2 prefix
    prefix=$(pool_prefix "$build" "$slot")
    [ "$slot" -gt 0 ] && make_pool_prefix "$(pool_prefix "$build" 0)" "$prefix"
    WINEPREFIX="$prefix" wineserver -p300
    run_in_slot "$build" "$slot"
}
starting=()
for build in "${windows_builds[@]}"; do
    make_main_prefix "$build" &
    starting+=($!)
done
wait "${starting[@]}"
starting=()
for build in "${windows_builds[@]}"; do
    for ((slot = 0; slot < slots; slot++)); do
        start_prefix "$build" "$slot" &
        starting+=($!)
    done
done
wait "${starting[@]}"

# The pools, as ctest's resource description.
resource_file="$pool_dir/wine-prefixes.json"
{
    printf '{"version": {"major": 1, "minor": 0}, "local": [{\n'
    for pool in wineprefix_i686 wineprefix_x86_64; do
        printf '  "%s": [' "$pool"
        for ((slot = 0; slot < slots; slot++)); do
            [ "$slot" -gt 0 ] && printf ', '
            printf '{"id": "%d", "slots": 1}' "$slot"
        done
        [ "$pool" = wineprefix_i686 ] && printf '],\n' || printf ']\n'
    done
    printf '}]}\n'
} >"$resource_file"

# A test that fails is run once more before it counts as failed: under Wine a
# test program was once seen to crash at process exit after all its tests
# had passed. Every failure still shows in the output.
ctest --test-dir build --output-on-failure -j "$(nproc)" --repeat until-pass:2 --resource-spec-file "$resource_file"
