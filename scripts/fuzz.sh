#!/bin/sh
# Runs the fuzz targets for SECONDS each (default 60), all at once, each from
# its seeds in fuzz/corpus/ with its dictionary in fuzz/dict/:
#   sh scripts/fuzz.sh [SECONDS] [TARGET...]     TARGET: probetable numbers ...
# Builds the sanitizer build first. New inputs collect in
# build-sanitize/fuzz/corpus/TARGET, findings in build-sanitize/fuzz/findings/TARGET;
# the status is 1 when a target found one.
set -eu
cd "$(dirname "$0")/.."
. scripts/sanitizer-env.sh
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-probetable numbers ugribsettings pointfile arguments gribinput downloadanswer}

build_sanitized >/dev/null
out=$SANITIZE_BUILD/fuzz
for target in $targets; do
    mkdir -p "$out/corpus/$target" "$out/findings/$target"
    { code=0; "$out/fuzz_$target" "$out/corpus/$target" fuzz/corpus/"$target" \
        -dict=fuzz/dict/"$target".dict -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$out/findings/$target/" -print_final_stats=1 \
        >"$out/$target.log" 2>&1 || code=$?; echo "$code" >"$out/$target.status"; } &
done
# A bare wait answers 0 whatever the fuzzers did; each one's status is in
# its .status file.
wait

status=0
for target in $targets; do
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$target.log")
    found=$(ls "$out/findings/$target")
    if [ -n "$found" ]; then
        status=1
        echo "fuzz_$target: ${runs:-?} runs, FOUND: $(echo $found) (log: $out/$target.log)"
        grep -m1 -E 'ERROR|runtime error|Sanitizer|deadly signal|timeout' "$out/$target.log" || true
    elif [ "$(cat "$out/$target.status")" -ne 0 ]; then
        # A fuzzer that could not run (a missing target, a bad seed folder)
        # finds nothing, and that is no pass.
        status=1
        echo "fuzz_$target: FAILED with exit status $(cat "$out/$target.status") and no finding (log: $out/$target.log)"
        tail -n 5 "$out/$target.log"
    else
        echo "fuzz_$target: ${runs:-?} runs, nothing found"
    fi
done
exit $status
