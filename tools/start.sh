#!/usr/bin/env bash
# Places the bundled configuration beside the program, starts the simulated inverter chain (RS-485 line and
# radio modem on pseudo-terminals, the Wi-Fi module on 127.0.0.1:5001) and then the program, in the build
# folder: the port box takes the line's path relative to it ("ttyHVN0").
# HVN_SIM_CHAIN picks another chain file (e.g. resources/sim/autoid_chain.ini for the "Auto ID" page),
# HVN_SIM_TCP_PORT another port for the Wi-Fi module.
# The simulator writes its frame log and takes commands from a FIFO in the build folder, and runs until no
# program of the build folder runs any more: a language change starts the program again and keeps it.
# A start while a simulator serves the build folder leaves it alone and only starts the program; one while
# another start is still starting it waits for its outcome.
# HVN_SIM_READY_WAIT shortens the wait for the simulator's "ready" (60 s; for the tests).
set -euo pipefail
BUILD=$(cd "$1" && pwd)
ROOT=$(cd "$(dirname "$0")/.." && pwd)
RES="$ROOT/resources"
SIM="$BUILD/sim/helvarion-sim"
CHAIN=${HVN_SIM_CHAIN:-$RES/sim/chain.ini}
case "$CHAIN" in /*) ;; *) CHAIN="$ROOT/$CHAIN" ;; esac
if [ ! -f "$CHAIN" ]; then
  echo "No chain file $CHAIN (HVN_SIM_CHAIN names a file, relative to the repository)." >&2
  exit 1
fi

if [ ! -x "$BUILD/helvarion" ]; then
  echo "Built. The program itself is not there yet."
  exit 0
fi

# The simulator holds sim.lock while it serves the build folder (a crash lets it go). Every start holds
# start.lock shared while it decides; a start that uses another's simulator holds it until it ends, and the
# start that runs the simulator takes it exclusively to stop it, so no start picks up a simulator that is
# going away.
exec 7>"$BUILD/start.lock"
flock -s 7
# A start holds sim-start.lock from its look at sim.lock until its simulator said "ready" or was refused, so
# a simulator held by sim.lock is one that serves, never one still starting.
exec 8>"$BUILD/sim-start.lock"
waited=""
if ! flock -n 8; then
  echo "Another start is starting the simulated inverters for $BUILD: waiting for its outcome."
  flock 8
  waited=1
fi
exec 9>"$BUILD/sim.lock"
if ! flock -n 9; then
  exec 9>&- 8>&-
  echo "Simulated inverters already run for $BUILD: starting only the program (a running one comes to the front)."
  cd "$BUILD"
  "$BUILD/helvarion" 7>&- || true
  exit 0
fi
[ -z "$waited" ] || echo "The simulated inverters the other start was starting did not start; this start tries again."

# The configuration root is the program's folder. The profile of the last run is the user's: it is placed
# once and then left alone. The caption table and the factory layouts come with the program and are
# refreshed; a monitor-mode folder already there is kept (design mode saves into it).
mkdir -p "$BUILD/profile"
[ -e "$BUILD/profile/PreviousSet.VIZ" ] || cp "$RES/profile/PreviousSet.VIZ" "$BUILD/profile/"
cp "$RES/profile/LangTable.VIZ" "$BUILD/profile/"
# The register list that "Save Settings" dumps; the user may edit it, so it is placed once.
[ -e "$BUILD/profile/ConfigModel.csv" ] || cp "$RES/profile/ConfigModel.csv" "$BUILD/profile/"
if [ -d "$RES/modes" ]; then
  for mode in "$RES/modes"/*/; do
    name=$(basename "$mode")
    [ -e "$BUILD/$name" ] || cp -r "$mode" "$BUILD/$name"
  done
fi
# The Auto ID page reads its country names from LogicCountry in the working directory.
mkdir -p "$BUILD/LogicCountry"
cp "$RES/LogicCountry/LogicID.VIZ" "$BUILD/LogicCountry/"
if [ -d "$RES/SuperUser" ]; then
  mkdir -p "$BUILD/SuperUser"
  cp -r "$RES/SuperUser/." "$BUILD/SuperUser/"
fi
# The firmware image that the "Upgrade" page can program into the simulated inverter 1.
mkdir -p "$BUILD/firmware"
cp "$RES/firmware/"*.hex "$BUILD/firmware/"

LINE="$BUILD/ttyHVN0"
RADIO="$BUILD/ttyHVN1"
PORT=${HVN_SIM_TCP_PORT:-5001}
FRAMES="$BUILD/sim-frames.log"
CONTROL="$BUILD/sim-control"
SIM_PID=""
cleanup() {
  if [ -n "$SIM_PID" ]; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# True while a program started from the build folder runs (it holds the single-instance lock, or is the
# new start of a language change, which begins before the old one ends); with an argument, only a program
# whose environment holds that entry.
program_runs() {
  local exe program
  program=$(readlink -f "$BUILD/helvarion")
  # -ef compares the files themselves: no process started per entry, which a busy machine makes slow.
  for exe in /proc/[0-9]*/exe; do
    [ "$exe" -ef "$program" ] || continue
    [ $# -eq 0 ] && return 0
    grep -qzxF -- "$1" "${exe%/exe}/environ" 2>/dev/null && return 0
  done
  return 1
}

if [ -x "$SIM" ]; then
  # A README command written while no simulator ran leaves a plain file at the FIFO's name, which the
  # simulator refuses; no simulator serves this folder now, so it can go. A folder or a link is kept.
  replaced=""
  if [ -f "$CONTROL" ] && [ ! -L "$CONTROL" ]; then
    rm -f "$CONTROL"
    replaced=1
  fi
  # No simulator serves this folder (sim.lock is ours): line links still here were left by one that was
  # killed, and point at terminals the system may have given to another program since.
  for link in "$LINE" "$RADIO"; do
    [ ! -L "$link" ] || rm -f "$link"
  done
  # The simulator writes "ready" to this FIFO once it serves everything, and closes it when it ends, so
  # neither a link nor a start that is refused after making its links passes for a running simulator.
  # One that has not said so within a minute is stopped.
  READY="$BUILD/sim-ready"
  rm -f "$READY"
  mkfifo "$READY"
  "$SIM" --pty "$LINE" --radio-pty "$RADIO" --tcp "$PORT" --chain "$CHAIN" --log "$FRAMES" --control "$CONTROL" \
    --ready 3 3>"$READY" 7>&- 8>&- &
  SIM_PID=$!
  exec {ready}<"$READY"
  rm -f "$READY"
  state=""
  read -r -t "${HVN_SIM_READY_WAIT:-60}" -u "$ready" state || true
  exec {ready}<&-
  if [ "$state" = ready ] && kill -0 "$SIM_PID" 2>/dev/null && [ -L "$LINE" ]; then
    echo "Simulated inverters ($CHAIN): RS-485 line $LINE, radio modem $RADIO, Wi-Fi module 127.0.0.1:$PORT"
    echo "(unless the simulator said above that the module is off)."
    echo "The program runs in $BUILD: type ttyHVN0 (or the full path) into the port box, choose a monitor"
    echo "mode and connect. The radio transport (Sub1G) is offered in design mode (the mode \"Moonlarks\")."
    echo "Frame log: $FRAMES (every request and reply). Faults and values: write commands to $CONTROL,"
    echo "e.g. echo 'fault NoReply id=2 count=5' > $CONTROL (sim/README.md lists them)."
    [ -z "$replaced" ] || echo "Replaced the plain file $CONTROL by the simulator's control FIFO."
  else
    cleanup
    SIM_PID=""
    # One stopped before it said "ready" may have left its links; sim.lock is still ours.
    for link in "$LINE" "$RADIO"; do
      [ ! -L "$link" ] || rm -f "$link"
    done
    echo "The simulated inverters did not start (see the lines above); starting the program alone."
    [ -z "$replaced" ] || echo "Removed the plain file $CONTROL, where the simulator makes its control FIFO."
  fi
else
  echo "The simulator is not built; starting the program alone."
fi

# Only the simulator holds sim.lock from here on; its outcome is known.
exec 9>&- 8>&-
flock -u 7

cd "$BUILD"
# A program that a language change starts again inherits this start's mark from the one it ends.
mark=$$.$EPOCHREALTIME
# The program ends at once with status 3 when the user's program already runs (one per user), maybe from
# another folder; it names that one.
status=0
HVN_START_MARK=$mark "$BUILD/helvarion" 7>&- || status=$?
# A language change ends this program after starting it again: the simulator stays for the new one, and
# for any program another start runs or that ran already (its simulator had died and this start's program
# brought it to the front). The loop ends holding start.lock; the exit stops the simulator.
said=""
while :; do
  if flock -n 7; then
    program_runs || break
    if [ -z "$said" ]; then
      if program_runs "HVN_START_MARK=$mark"; then
        echo "The program was started again (a language change); the simulated inverters stay until it ends."
      else
        echo "A program of $BUILD still runs; the simulated inverters stay until it ends."
      fi
      said=1
    fi
    flock -u 7
  fi
  sleep 1
done
if [ "$status" -eq 3 ] && [ -n "$SIM_PID" ]; then
  cleanup
  SIM_PID=""
  # Waited for above: the program named runs from this folder and has ended since.
  if [ -n "$said" ]; then
    echo "That program has ended: stopped the simulated inverters of $BUILD ($LINE is gone)."
    echo "Start again here to use them."
  else
    echo "The program already runs (named above): stopped the simulated inverters of $BUILD ($LINE is gone)."
    echo "Close that program and start again here to use them."
  fi
fi
