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
targets=${*:-probetable numbers ugribsettings pointfile arguments gribinput}

build_sanitized >/dev/null
out=$SANITIZE_BUILD/fuzz
for target in $targets; do
    mkdir -p "$out/corpus/$target" "$out/findings/$target"
    "$out/fuzz_$target" "$out/corpus/$target" fuzz/corpus/"$target" \
        -dict=fuzz/dict/"$target".dict -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$out/findings/$target/" -print_final_stats=1 \
        >"$out/$target.log" 2>&1 &
done
wait || true

status=0
for target in $targets; do
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$target.log")
    found=$(ls "$out/findings/$target")
    if [ -n "$found" ]; then
        status=1
        echo "fuzz_$target: ${runs:-?} runs, FOUND: $(echo $found) (log: $out/$target.log)"
        grep -m1 -E 'ERROR|runtime error|Sanitizer|deadly signal|timeout' "$out/$target.log" || true
    else
        echo "fuzz_$target: ${runs:-?} runs, nothing found"
    fi
done
exit $status
