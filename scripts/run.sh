#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds PLOVA and starts the window. Arguments go to the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release -DPLOVA_GUI=ON -DPLOVA_TESTS=OFF \
  -DPLOVA_SANITIZE=OFF -DPLOVA_BENCH=OFF >/dev/null
cmake --build "$top/build" -j"$(nproc)"
exec "$top/build/plova" "$@"
