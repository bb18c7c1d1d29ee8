#!/usr/bin/env bash
# Builds and runs every test: the C++ and Node suites (CTest, against the
# virtual pad), the C++ suite again under AddressSanitizer with
# UndefinedBehaviorSanitizer, the threading tests under ThreadSanitizer, and
# a short bounded run of every fuzz target. Ends with one summary line.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1

jobs=$(nproc)
passed=0
failed=0
stage() {  # stage NAME COMMAND...: runs a stage and counts it
  local name=$1; shift
  echo "==== $name"
  if "$@"; then passed=$((passed + 1)); echo "==== $name: passed"; else failed=$((failed + 1)); echo "==== $name: FAILED"; fi
}

ctest_in() { ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$jobs" "${@:2}"; }

build_variant() {  # build_variant DIR CMAKE-ARGS...
  local dir=$1; shift
  cmake -S . -B "$dir" -DTOVARINE_BUILD_ADDON=OFF -DTOVARINE_BUILD_BENCH=OFF "$@" >/dev/null &&
    cmake --build "$dir" --parallel "$jobs" >/dev/null
}

stage "tests" ctest_in build
stage "asan+ubsan build" build_variant build-asan -DTOVARINE_SANITIZE=address,undefined
stage "asan+ubsan tests" env ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest_in build-asan
stage "tsan build" build_variant build-tsan -DTOVARINE_SANITIZE=thread
stage "tsan threading tests" env TSAN_OPTIONS=halt_on_error=1 ctest_in build-tsan -L threads
if [ -f fuzz/CMakeLists.txt ] && ls fuzz/*.cpp >/dev/null 2>&1; then
  stage "fuzz configure" env CC=clang CXX=clang++ cmake -S . -B build-fuzz -DTOVARINE_BUILD_FUZZ=ON \
    -DTOVARINE_BUILD_TESTS=OFF -DTOVARINE_BUILD_ADDON=OFF -DTOVARINE_BUILD_BENCH=OFF \
    -DTOVARINE_SANITIZE=address,undefined >/dev/null
  stage "fuzz build" cmake --build build-fuzz --parallel "$jobs"
  for source in fuzz/*.cpp; do
    name=$(basename "$source" .cpp)
    corpus=$(mktemp -d)
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
    stage "fuzz $name" build-fuzz/fuzz/fuzz_"$name" -max_total_time=30 -print_final_stats=1 "$corpus"
    rm -rf "$corpus"
  done
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
