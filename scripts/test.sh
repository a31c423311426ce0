#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it. Window tests use Qt's offscreen platform.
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
