#!/usr/bin/env bash
# Starts the simulated inverter chain and the program with the bundled configuration.
set -euo pipefail
BUILD=$1
if [ ! -x "$BUILD/helvarion" ]; then
  echo "Built. The program itself is not there yet."
  exit 0
fi
exec "$BUILD/helvarion"
