#!/usr/bin/env bash
# tools/soak.sh [seconds] [build dir]
# The window polls the bundled chain served by helvarion-sim over a pseudo-terminal while faults are
# switched on and off through the simulator's control FIFO; it prints how many wrong values were shown
# and fails when there was one. Default: 600 s in build-window. Not part of ./run test.
# HVN_SOAK_SIMLOG=<file> keeps the simulator's frame log; HVN_SOAK_KINDS=<digits> switches only those
# fault kinds (their numbers in tests/e2e/fault_soak_test.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-600}
build=${2:-build-window}
[[ $secs =~ ^[1-9][0-9]*$ ]] || { echo "soak: seconds must be a positive number" >&2; exit 2; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHVN_TESTS=ON >/dev/null
cmake --build "$build" -j2 --target test_e2e helvarion-sim
HVN_SOAK_SECONDS=$secs QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 \
  "$build/tests/test_e2e" --gtest_also_run_disabled_tests --gtest_filter='FaultSoak.*'
