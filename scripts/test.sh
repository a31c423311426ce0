#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it. Window tests use Qt's offscreen platform. Then the
# engines' tests again, built with ThreadSanitizer, since the split, join and check run on
# several threads. Last, the optimised build of everything (window, tests, benchmarks) is
# compiled, since its warnings, which are errors, differ from the debug build's. Arguments go to
# the first ctest only (and skip the later stages).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
build="$top/build-test"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DPLOVA_GUI=ON -DPLOVA_TESTS=ON \
  -DPLOVA_SANITIZE=ON -DPLOVA_BENCH=OFF -DPLOVA_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
# The tests read the program's own texts; the ones about English set their locale themselves.
export LANG=C.UTF-8
unset LANGUAGE LC_ALL LC_MESSAGES
export ASAN_OPTIONS=abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"

[ "$#" -eq 0 ] || exit 0
tsan="$top/build-tsan"
cmake -S "$top" -B "$tsan" -DCMAKE_BUILD_TYPE=Debug -DPLOVA_GUI=OFF -DPLOVA_TESTS=ON \
  -DPLOVA_TSAN=ON -DPLOVA_BENCH=OFF -DPLOVA_WERROR=ON >/dev/null
cmake --build "$tsan" -j"$(nproc)" --target test_format test_split test_join test_inspect \
  test_plugin test_platform plova-cli
unset ASAN_OPTIONS UBSAN_OPTIONS
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# A kernel with more address randomisation than this ThreadSanitizer knows makes every binary
# stop at its start; without randomisation for the run it works.
run=()
if ! "$tsan/tests/test_format" --gtest_list_tests >/dev/null 2>&1; then
  run=(setarch "$(uname -m)" -R)
fi
"${run[@]}" ctest --test-dir "$tsan" --output-on-failure -j"$(nproc)" -L engine

release="$top/build-release"
cmake -S "$top" -B "$release" -DCMAKE_BUILD_TYPE=Release -DPLOVA_GUI=ON -DPLOVA_TESTS=ON \
  -DPLOVA_BENCH=ON -DPLOVA_WERROR=ON >/dev/null
cmake --build "$release" -j"$(nproc)"
