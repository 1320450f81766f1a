#!/usr/bin/env bash
# Configures and builds Vellora, its tests and benchmarks into ./build; with
# VELLORA_BUILD_TARGET set, only that target (and what it needs) is built.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VELLORA_BUILD_DIR:-build}
jobs=${VELLORA_JOBS:-$(nproc)}

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=${VELLORA_BUILD_TYPE:-Release} "$@"
cmake --build "$build_dir" --parallel "$jobs" ${VELLORA_BUILD_TARGET:+--target "$VELLORA_BUILD_TARGET"}
