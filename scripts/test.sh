#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh
cd "${VELLORA_BUILD_DIR:-build}"
bash ../scripts/with-display.sh ctest --output-on-failure --parallel "${VELLORA_JOBS:-$(nproc)}" "$@"
