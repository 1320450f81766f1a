#!/usr/bin/env bash
# Installs what is missing, builds the program (not its tests or benchmarks)
# and starts it, opening the recording or project given as the first argument,
# if any.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
file=""
if [ $# -gt 0 ]; then
    file="$(realpath "$1")"
fi

cd "$here"
bash scripts/setup.sh
# Only the program itself: the tests and benchmarks are built by scripts/test.sh.
VELLORA_BUILD_TARGET=Vellora bash scripts/build.sh
exec "${VELLORA_BUILD_DIR:-build}/Vellora" ${file:+"$file"}
