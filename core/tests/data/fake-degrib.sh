#!/bin/sh
# Stands in for the decoder: records its arguments one per line (and the
# GRIB file's first four bytes, when it opens, in FAKE_DEGRIB_RECORD.grib), leaves a
# prepared table as the probe table, writes what it is told on stderr and
# exits with the status it is given ("crash" ends it by a segmentation fault,
# "hang" waits a minute, far longer than any test, for a child of its own,
# whose process id it leaves in FAKE_DEGRIB_RECORD.child, its own in
# FAKE_DEGRIB_RECORD.pid, and leaves a temporary "~halfway" beside the table
# as a decoder ended mid-write would).
# Inventory runs (FILE... -I -out OUT) are recorded apart, in
# FAKE_DEGRIB_RECORD.inventory, and copy FAKE_DEGRIB_INVENTORY to OUT; without
# one the file is no GRIB file, and "hang" never answers (its process id is
# left in FAKE_DEGRIB_RECORD.inventory.pid).
inventoryOut=
previous=
for argument in "$@"; do
    [ "$previous" = -I ] && [ "$argument" = -out ] && inventory=yes
    [ "${inventory:-}" = yes ] && [ "$previous" = -out ] && inventoryOut=$argument
    previous=$argument
done
if [ -n "$inventoryOut" ]; then
    if [ -n "${FAKE_DEGRIB_RECORD:-}" ]; then
        printf '%s\n' "$@" > "$FAKE_DEGRIB_RECORD.inventory"
    fi
    case "${FAKE_DEGRIB_INVENTORY:-}" in
    hang)
        if [ -n "${FAKE_DEGRIB_RECORD:-}" ]; then
            printf '%s\n' "$$" > "$FAKE_DEGRIB_RECORD.inventory.pid"
        fi
        exec sleep 60 ;;
    '') printf 'degrib: Not a GRIB file: %s\n' "$1" >&2; exit 1 ;;
    *) cp "$FAKE_DEGRIB_INVENTORY" "$inventoryOut"; exit 0 ;;
    esac
fi
: > "$FAKE_DEGRIB_RECORD"
out=
previous=
for argument in "$@"; do
    printf '%s\n' "$argument" >> "$FAKE_DEGRIB_RECORD"
    [ "$previous" = "-out" ] && out=$argument
    previous=$argument
done
if [ -f "${1:-}" ]; then
    head -c 4 "$1" > "$FAKE_DEGRIB_RECORD.grib"
fi
if [ -n "${FAKE_DEGRIB_TABLE:-}" ]; then
    cp "$FAKE_DEGRIB_TABLE" "${out%???}prb"
fi
if [ -n "${FAKE_DEGRIB_STDERR:-}" ]; then
    printf '%s\n' "$FAKE_DEGRIB_STDERR" >&2
fi
if [ "${FAKE_DEGRIB_STATUS:-0}" = hang ]; then
    : > "${out%/*}/~halfway"
    sleep 60 &
    printf '%s\n' "$$" > "$FAKE_DEGRIB_RECORD.pid"
    printf '%s\n' "$!" > "$FAKE_DEGRIB_RECORD.child"
    wait
fi
if [ "${FAKE_DEGRIB_STATUS:-0}" = crash ]; then
    kill -s SEGV $$
fi
exit "${FAKE_DEGRIB_STATUS:-0}"
