#!/usr/bin/env bash
# Builds and runs every test: the C++ and Node suites (CTest, against the
# virtual pad), the C++ suite again under AddressSanitizer with
# UndefinedBehaviorSanitizer, the threading tests under ThreadSanitizer, the
# npm, CMake and Debian packages, a short bounded run of every fuzz target,
# and of the binding's argument fuzzer under the virtual pad. Ends with one
# summary line.
set -uo pipefail
cd "$(dirname "$0")/.."
setup_start=$SECONDS
bash scripts/setup.sh || exit 1
echo "==== set-up and build: $((SECONDS - setup_start)) s"

jobs=$(nproc)
passed=0
failed=0
stage() {  # stage NAME COMMAND...: runs a stage, counts it and says how long it took
  local name=$1 start=$SECONDS; shift
  echo "==== $name"
  if "$@"; then
    passed=$((passed + 1)); echo "==== $name: passed ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1)); echo "==== $name: FAILED ($((SECONDS - start)) s)"
  fi
}

ctest_in() { ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$jobs" "${@:2}"; }

quietly() {  # quietly LOG COMMAND...: output to LOG, shown only when it fails
  local log=$1; shift
  "$@" >"$log" 2>&1 || { tail -n 60 "$log"; return 1; }
}

build_variant() {  # build_variant DIR CMAKE-ARGS...
  local dir=$1; shift
  quietly "$dir.log" cmake -S . -B "$dir" -DTOVARINE_BUILD_TESTS=ON -DTOVARINE_BUILD_ADDON=OFF \
    -DTOVARINE_BUILD_BENCH=OFF "$@" &&
    quietly "$dir.log" cmake --build "$dir" --parallel "$jobs"
}

asan_tests() {
  ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest_in build-asan
}

build_fuzzers() {  # the clang libFuzzer build of the named targets only
  CC=clang CXX=clang++ quietly build-fuzz.log cmake -S . -B build-fuzz -DTOVARINE_BUILD_FUZZ=ON \
    -DTOVARINE_BUILD_TESTS=OFF -DTOVARINE_BUILD_ADDON=OFF -DTOVARINE_BUILD_BENCH=OFF \
    -DTOVARINE_SANITIZE=address,undefined &&
    quietly build-fuzz.log cmake --build build-fuzz --parallel "$jobs" --target "$@"
}

binding_fuzz() {  # hostile arguments at every Device method in every state, against the virtual pad
  ( ulimit -v 4194304 &&  # 4 GiB of address space: an allocation without bound fails here
    quietly build/binding-fuzz.log timeout 300 build/tools/virtual-pad/tovarine-virtual-pad --pads 1 -- \
      node fuzz/binding_arguments.js --seconds 30 && tail -n 1 build/binding-fuzz.log )
}

tsan_tests() {
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp" ctest_in build-tsan -L threads
}

stage "formatting (scripts/format.sh --check)" bash scripts/format.sh --check
stage "tests" ctest_in build
stage "asan+ubsan build" build_variant build-asan -DTOVARINE_SANITIZE=address,undefined
stage "asan+ubsan tests" asan_tests
stage "tsan build" build_variant build-tsan -DTOVARINE_SANITIZE=thread
stage "tsan threading tests" tsan_tests
# The packages as users get them, on one build: npm pack and install into a
# fresh application (that build), cmake --install and C programs against the
# installed tree, the .deb packages.
stage "package: npm pack, install into an application, load" bash tests/packaging/npm_package.sh
stage "package: C programs against the installed tree" bash tests/packaging/installed_tree.sh
stage "package: .deb packages" bash tests/packaging/debian_packages.sh
# scripts/pack.sh's tarball with the prebuilt binaries (built once here, about
# 3 minutes on 2 cores; the five Nodes from npm stay cached in build/nodes/),
# installed without scripts and used under Node 18, 20, 22, 24 and 26.
stage "package: prebuilt binaries under every supported Node" bash tests/packaging/prebuilt_package.sh
if ls fuzz/*.cpp >/dev/null 2>&1; then
  fuzzers=()
  for source in fuzz/*.cpp; do fuzzers+=("fuzz_$(basename "$source" .cpp)"); done
  stage "fuzz build" build_fuzzers "${fuzzers[@]}"
  for target in "${fuzzers[@]}"; do
    name=${target#fuzz_}
    corpus=$(mktemp -d)
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
    # An undefined-behaviour report is a finding like a crash.
    stage "fuzz $name (30 s)" quietly "build-fuzz/$name.log" env UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      build-fuzz/fuzz/"$target" -max_total_time=30 "$corpus"
    rm -rf "$corpus"
  done
fi

stage "fuzz binding arguments (30 s)" binding_fuzz

echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
