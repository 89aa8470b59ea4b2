#!/bin/sh
# Stands in for the decoder: records its arguments one per line, leaves a
# prepared table as the probe table, writes what it is told on stderr and
# exits with the status it is given ("crash" ends it by a segmentation fault,
# "hang" waits a minute, far longer than any test, for a child of its own,
# whose process id it leaves in FAKE_DEGRIB_RECORD.child).
: > "$FAKE_DEGRIB_RECORD"
out=
previous=
for argument in "$@"; do
    printf '%s\n' "$argument" >> "$FAKE_DEGRIB_RECORD"
    [ "$previous" = "-out" ] && out=$argument
    previous=$argument
done
if [ -n "${FAKE_DEGRIB_TABLE:-}" ]; then
    cp "$FAKE_DEGRIB_TABLE" "${out%???}prb"
fi
if [ -n "${FAKE_DEGRIB_STDERR:-}" ]; then
    printf '%s\n' "$FAKE_DEGRIB_STDERR" >&2
fi
if [ "${FAKE_DEGRIB_STATUS:-0}" = hang ]; then
    sleep 60 &
    printf '%s\n' "$!" > "$FAKE_DEGRIB_RECORD.child"
    wait
fi
if [ "${FAKE_DEGRIB_STATUS:-0}" = crash ]; then
    kill -s SEGV $$
fi
exit "${FAKE_DEGRIB_STATUS:-0}"
