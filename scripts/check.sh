#!/usr/bin/env bash
# Deeper checks than scripts/test.sh, to run before closing work:
#   1. an AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/) running every test;
#   2. a clang libFuzzer build (build-fuzz/) running each fuzz target for a short while over its
#      seeds (<library>/fuzz/corpus/<target>/).
# Exits non-zero when a step fails, and ends with a summary.
# Environment: ZAVO_CHECK_JOBS (parallel jobs, default: the cores), ZAVO_FUZZ_SECONDS (per target,
# default 25), ZAVO_CHECK_SKIP_ASAN=1 or ZAVO_CHECK_SKIP_FUZZ=1 to leave a part out.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

jobs=${ZAVO_CHECK_JOBS:-$(nproc)}
fuzz_seconds=${ZAVO_FUZZ_SECONDS:-25}
summary=()
failed=0

# id3lib 3.8.3 (Debian) deletes its frame iterators through a base without a virtual destructor,
# which AddressSanitizer reports as a new/delete size mismatch in every ID3 render. The check
# cannot be limited to one library, so it is off for the runs below; the others stay on.
asan_common=new_delete_type_mismatch=0

record() { # status text
  summary+=("$(printf '%-4s  %s' "$1" "$2")")
  [[ $1 == FAIL ]] && failed=1
  return 0
}

echo "== Installing what is missing (build, test and check lists)"
if ! scripts/install-deps.sh deps/check/*.txt; then
  echo "check: installing the dependencies failed" >&2
  exit 1
fi

if [[ ${ZAVO_CHECK_SKIP_ASAN:-0} != 1 ]]; then
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/)"
  if cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAVO_SANITIZE=ON \
       -DZAVO_BENCHMARKS=OFF >build-asan.configure.log 2>&1 &&
     cmake --build build-asan -j "$jobs"; then
    record PASS "sanitizer build"
    echo "== Every test under the sanitizers"
    log=build-asan/check-ctest.log
    if (cd build-asan &&
        QT_QPA_PLATFORM=offscreen \
        LSAN_OPTIONS=suppressions="$root/scripts/lsan.supp" ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:check_initialization_order=1:$asan_common \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --output-on-failure --timeout 900 -j "$jobs") >"$log" 2>&1; then
      record PASS "sanitizer tests: $(grep -E 'tests passed' "$log" | tail -1)"
    else
      grep -E '^[0-9]+% tests passed|The following tests FAILED|Failed|\*\*\*' "$log" | tail -40
      record FAIL "sanitizer tests: $(grep -E 'tests passed' "$log" | tail -1) (log: $log)"
    fi
  else
    tail -30 build-asan.configure.log 2>/dev/null
    record FAIL "sanitizer build (see the output above; configure log: build-asan.configure.log)"
  fi
  rm -f build-asan.configure.log
fi

if [[ ${ZAVO_CHECK_SKIP_FUZZ:-0} != 1 ]]; then
  echo "== clang libFuzzer build (build-fuzz/)"
  if cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAVO_FUZZ=ON \
       -DZAVO_TESTS=OFF -DZAVO_BENCHMARKS=OFF \
       -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >build-fuzz.configure.log 2>&1 &&
     cmake --build build-fuzz -j "$jobs"; then
    record PASS "fuzz build"
    list=build-fuzz/fuzz/targets.txt
    [[ -s $list ]] || record FAIL "fuzz build: no fuzz targets listed in $list"
    while IFS=$'\t' read -r target corpus; do
      [[ -n $target ]] || continue
      program=build-fuzz/fuzz/$target
      if [[ ! -d $corpus ]] || [[ -z $(ls -A "$corpus") ]]; then
        record FAIL "fuzz $target: no seeds in ${corpus#"$root"/}"
        continue
      fi
      # New inputs go to a scratch folder: the seed folder in the checkout is only read.
      # Absolute: a target may change its working folder (the convert tool resolves names there).
      work=$root/build-fuzz/fuzz/work/$target
      rm -rf "$work" && mkdir -p "$work" build-fuzz/fuzz/artifacts
      log=build-fuzz/fuzz/$target.log
      echo "== Fuzzing $target for ${fuzz_seconds}s over ${corpus#"$root"/}"
      LSAN_OPTIONS=suppressions="$root/scripts/lsan.supp" ASAN_OPTIONS=detect_leaks=1:$asan_common UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$program" -max_total_time="$fuzz_seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$root/build-fuzz/fuzz/artifacts/$target-" "$work" "$corpus" >"$log" 2>&1
      status=$?
      runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
      seconds=$(sed -n 's/.*Done \([0-9]*\) runs in \([0-9]*\) second.*/\2/p' "$log" | tail -1)
      rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
      if [[ $status -eq 0 ]]; then
        record PASS "fuzz $target: ${runs:-?} runs in ${seconds:-?} s (${rate:-?} runs/s)"
      else
        grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -10
        record FAIL "fuzz $target: exit $status after ${runs:-?} runs (log: $log)"
      fi
    done <"$list"
  else
    tail -30 build-fuzz.configure.log 2>/dev/null
    record FAIL "fuzz build (see the output above; configure log: build-fuzz.configure.log)"
  fi
  rm -f build-fuzz.configure.log
fi

echo
echo "== check summary"
printf '%s\n' "${summary[@]}"
if [[ $failed -ne 0 ]]; then
  echo "check: FAILED"
  exit 1
fi
echo "check: all passed"
