#!/usr/bin/env bash
# tools/soak.sh [seconds] [build dir] [transports]
# The window polls the bundled chain served by helvarion-sim (serial line, TCP, radio modem) while the
# devices' values change on a schedule and faults of every kind are switched on and off through the
# simulator's control FIFO, in a fixed round that meets every kind, target and the lateness range within
# ten minutes on each transport; each transport runs at the same time in its own process, for the given
# seconds (default 600), and prints its table of fault kinds. Every value label is looked at every 50 ms,
# during faults and after. Fails when a label showed a wrong value (a text no state of the simulator had
# when it could have been read, a live value after ten reads of it went without a usable reply, or a value
# read again still in a stale mark's red), when a lateness beyond the read wait was not sighted within three
# passes, when the loop stalled (the watchdog: HVN_SOAK_WATCHDOG seconds without a request sent, default 60)
# or ended early, when a soak of ten minutes or more left a fault kind, a target or an end of the lateness
# range undrawn, or on a crash. On the serial line each round opens with the lateness of every target, one
# growing within itself and a register block read without reply, so a soak of three minutes meets them.
# Not part of ./run test. HVN_SOAK_SIMLOG=<file> keeps the simulator's frame log; HVN_SOAK_KINDS=<Kind,..>
# switches only those fault kinds (names as the simulator takes them, e.g. NoReply,LateReply).
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-600}
build=${2:-build-window}
transports=${3:-serial tcp radio}
[[ $secs =~ ^[1-9][0-9]*$ ]] || { echo "soak: seconds must be a positive number" >&2; exit 2; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHVN_TESTS=ON >/dev/null
cmake --build "$build" -j2 --target test_e2e helvarion-sim
declare -A pids
for t in $transports; do
  HVN_SOAK_SECONDS=$secs HVN_SOAK_TRANSPORT=$t QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 \
    "$build/tests/test_e2e" --gtest_also_run_disabled_tests --gtest_filter='FaultSoak.*' \
    >"$build/soak-$t.log" 2>&1 &
  pids[$t]=$!
done
failed=0
for t in $transports; do
  if wait "${pids[$t]}"; then rc=0; else rc=$?; fi
  echo "== $t: exit $rc (log $build/soak-$t.log)"
  grep -E '^(soak |schedule |\||wrong:|unsighted:|watchdog:|missing:|simulator:)' "$build/soak-$t.log" || true
  [[ $rc -eq 0 ]] || failed=1
done
exit $failed
