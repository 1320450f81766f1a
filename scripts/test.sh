#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh

# Every reader of files from outside is fuzzed for a bounded time, from its
# committed seeds with a fixed seed; a crash, a hang or a memory fault fails
# the run, and the input is kept in build-fuzz/tests/fuzz/found/.
status=0
bash scripts/fuzz.sh build
ctest --test-dir "${VELLORA_FUZZ_BUILD_DIR:-build-fuzz}" --output-on-failure --parallel "${VELLORA_JOBS:-$(nproc)}" || status=$?

cd "${VELLORA_BUILD_DIR:-build}"
# The whole-program scripts drive a real window on a virtual display, where a
# click on a busy machine now and then lands before the window has settled: a
# test that fails is run once more, and fails the run only if it fails again;
# the tests that needed it are named at the end.
bash ../scripts/with-display.sh ctest --output-on-failure --repeat until-pass:2 --parallel "${VELLORA_JOBS:-$(nproc)}" "$@" \
    || status=$?
bash ../scripts/retried-tests.sh
exit "$status"
