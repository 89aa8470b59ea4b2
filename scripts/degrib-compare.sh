#!/bin/sh
# Compares Windows' degrib.exe, run under wine, with Linux's degrib on the
# sample forecast and every registered GRIB fixture (degrib/tests/
# registeredfixtures.h): the probe table on 1 and 8 threads and the
# inventory (-I, which decodes on one thread) must be the same bytes, and so
# must the exit status and what each prints on standard error. Fails on the
# first difference, naming it.
#
#   sh scripts/degrib-compare.sh LINUX_BUILD WINDOWS_BUILD
#
# scripts/windows-check.sh runs it with its wine set up (WINE: the wine
# program, default wine64); LINUX_BUILD must hold degrib and
# write_grib_fixtures.
set -eu
linux=$1
windows=$2
wine=${WINE:-wine64}
folder=$windows/degrib-compare
rm -rf "$folder"
mkdir -p "$folder"
"$linux/bin/write_grib_fixtures" "$folder"

# run SIDE NAME ARGUMENTS...: one degrib run, its status and standard error
# kept as NAME.status and NAME.err in the fixture's temp folder.
run() {
    side=$1 name=$2
    shift 2
    if [ "$side" = linux ]; then
        set -- "$linux/bin/degrib" "$@"
    else
        set -- "$wine" "$windows/bin/degrib.exe" "$@"
    fi
    status=0
    "$@" </dev/null 2>"$temp/$name.err" || status=$?
    echo "$status" >"$temp/$name.status"
}

same() {
    cmp -s "$temp/linux-$1" "$temp/windows-$1" || {
        echo "degrib-compare: $fixture: $2 differ (linux-$1 and windows-$1 in $temp):" >&2
        diff "$temp/linux-$1" "$temp/windows-$1" | head -n 10 >&2
        exit 1
    }
}

count=0
while read -r fixture files; do
    S=$(cd "$folder/$fixture" && pwd)
    temp=$S/temp
    set --
    for file in $files; do
        set -- "$@" "$S/$file"
    done
    for side in linux windows; do
        for threads in 1 8; do
            run $side "$side-$threads" "$@" -P -pntFile "$temp/pntfile.txt" -Separator ";" -Decimal 2 \
                -out "$temp/$side-$threads.txt" -Threads $threads
        done
        run $side "$side-inventory" "$@" -I -out "$temp/$side-inventory.txt"
    done
    for kind in 1 8 inventory; do
        same "$kind.status" "the exit statuses of run $kind"
        same "$kind.err" "the error outputs of run $kind"
    done
    for threads in 1 8; do
        same "$threads.prb" "the tables on $threads threads"
    done
    same inventory.txt "the inventories"
    [ "$(cat "$temp/linux-1.status")" -eq 0 ] || {
        echo "degrib-compare: $fixture: degrib failed: $(cat "$temp/linux-1.err")" >&2
        exit 1
    }
    count=$((count + 1))
done <"$folder/fixtures.txt"
echo "degrib-compare: degrib.exe and degrib agree on $count GRIB files"
