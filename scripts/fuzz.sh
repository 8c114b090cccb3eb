#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehavior-
# Sanitizer) in build/fuzz and runs them on seeds written by our own
# writers (build/fuzz/seeds) and on the findings kept in fuzz/regressions.
#
#   scripts/fuzz.sh --brief                 each target: every seed and kept finding,
#                                           then 10 s of fuzzing (scripts/test.sh runs this)
#   scripts/fuzz.sh [--seconds S | --runs N] [TARGET...]
#                                           each target fuzzes for S seconds (default 600)
#                                           or N executions, all targets side by side
#
# Targets: state_reader, version_text, preset_reader, bank_reader. A finding
# lands in build/fuzz/findings/TARGET/; keep it as a regression case by
# copying it into fuzz/regressions/TARGET/. Each run's statistics (executions,
# coverage) end its log, build/fuzz/logs/TARGET.log.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; }

mode=long
limit=(-max_total_time=600)
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
    --help | -h) usage; exit 0 ;;
    --brief) mode=brief; shift ;;
    --seconds) [ $# -ge 2 ] || { echo "fuzz.sh: --seconds needs a value" >&2; exit 2; }
        limit=(-max_total_time="$2"); shift 2 ;;
    --runs) [ $# -ge 2 ] || { echo "fuzz.sh: --runs needs a value" >&2; exit 2; }
        limit=(-runs="$2"); shift 2 ;;
    state_reader | version_text | preset_reader | bank_reader) targets+=("$1"); shift ;;
    *) echo "fuzz.sh: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
    esac
done
[ ${#targets[@]} -gt 0 ] || targets=(state_reader version_text preset_reader bank_reader)

cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DAMBRELINK_FUZZ=ON -DAMBRELINK_SANITIZE=ON -DAMBRELINK_BENCHMARKS=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target write_seeds \
    $(printf '%s_fuzzer ' "${targets[@]}") >/dev/null

out=build/fuzz
rm -rf "$out/seeds"
"$out/fuzz/write_seeds" "$out/seeds" >/dev/null
mkdir -p "$out/logs"

run_target() {
    local target=$1
    shift
    local binary="$out/fuzz/${target}_fuzzer"
    local corpus="$out/corpus/$target"
    local findings="$out/findings/$target/"
    local kept="fuzz/regressions/$target"
    mkdir -p "$corpus" "$findings" "$kept"
    "$binary" -artifact_prefix="$findings" -max_len=4096 -timeout=10 -print_final_stats=1 "$@" \
        "$corpus" "$out/seeds/$target" "$kept"
}

status=0
if [ "$mode" = brief ]; then
    for target in "${targets[@]}"; do
        # Every seed and every kept finding once, then a short run.
        if run_target "$target" -runs=0 >"$out/logs/$target.log" 2>&1 &&
            run_target "$target" -max_total_time=10 >>"$out/logs/$target.log" 2>&1; then
            echo "fuzz $target: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$out/logs/$target.log" | tail -1 | grep -o '[0-9]*$') executions, no finding"
        else
            echo "fuzz $target: FAILED (see $out/logs/$target.log)"
            tail -30 "$out/logs/$target.log"
            status=1
        fi
    done
    exit $status
fi

echo "fuzzing ${targets[*]} (${limit[*]}); logs in $out/logs/"
pids=()
for target in "${targets[@]}"; do
    run_target "$target" "${limit[@]}" >"$out/logs/$target.log" 2>&1 &
    pids+=($!)
done
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    if wait "${pids[$i]}"; then result="no finding"; else result="FINDING or failure"; status=1; fi
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$out/logs/$target.log" | tail -1 | grep -o '[0-9]*$' || true)
    coverage=$(grep -o 'cov: [0-9]*' "$out/logs/$target.log" | tail -1 || true)
    echo "fuzz $target: ${runs:-?} executions, ${coverage:-cov: ?}, $result"
done
exit $status
