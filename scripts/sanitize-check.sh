#!/bin/sh
# The sanitizer check of CI: builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, every fault fatal) in build-sanitize/,
# runs every test there, then each fuzz target for 30 seconds.
set -eu
cd "$(dirname "$0")/.."
. scripts/sanitizer-env.sh
build_sanitized
QT_QPA_PLATFORM=offscreen ctest --test-dir "$SANITIZE_BUILD" --output-on-failure -j "${SANITIZE_TEST_JOBS:-4}"
sh scripts/fuzz.sh "${FUZZ_SECONDS:-30}"
