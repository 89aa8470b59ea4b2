# Sourced by sanitize-check.sh and fuzz.sh: the sanitizer build in its own
# folder (ASan and UBSan with clang, the fuzz targets beside the programs and
# tests) and the options every sanitized run gets.
SANITIZE_BUILD=${SANITIZE_BUILD:-build-sanitize}
SANITIZE_CXX=${SANITIZE_CXX:-clang++-14}

build_sanitized() {
    CXX=$SANITIZE_CXX cmake -S . -B "$SANITIZE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DZEFERON_SANITIZE=ON -DZEFERON_FUZZ=ON >/dev/null
    cmake --build "$SANITIZE_BUILD" ${SANITIZE_JOBS:+-j "$SANITIZE_JOBS"}
}

# Leaks inside ecCodes are suppressed by lsan.supp, with the reason for each;
# a suppressed leak is not reported, so the tests that compare degrib's
# standard error see only degrib's own words.
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"
[ -x /usr/lib/llvm-14/bin/llvm-symbolizer ] && export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
