#!/usr/bin/env bash
# The fuzz targets of the code that reads files from outside (recordings,
# their chunk headers, sessions and projects, the settings file), built with
# clang, libFuzzer and the address and undefined-behaviour checkers into
# ./build-fuzz (or $VELLORA_FUZZ_BUILD_DIR).
#
#   scripts/fuzz.sh build                  configures and builds them only
#   scripts/fuzz.sh [SECONDS] [TARGET...]  runs each target for SECONDS
#                                          (default 600), one after another
#
# TARGET is a name such as header_walk, recording, session or settings; all
# four without one. A long run starts from the committed seeds and keeps
# what it learns in build-fuzz/corpus/TARGET, so the next run goes on from
# there; an input that crashes or hangs a target is kept in
# tests/fuzz/found/TARGET/. Extra libFuzzer flags can be given in
# $VELLORA_FUZZ_FLAGS (e.g. "-jobs=2 -workers=2").
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VELLORA_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${VELLORA_JOBS:-$(nproc)}
targets=(header_walk recording session settings)

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DVELLORA_FUZZ=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --parallel "$jobs"

if [ "${1:-}" = build ]; then
    exit 0
fi

seconds=${1:-600}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && targets=("$@")

status=0
for name in "${targets[@]}"; do
    echo "== fuzz_$name for ${seconds}s"
    # shellcheck disable=SC2086
    bash tests/fuzz/run-target.sh "$build_dir/tests/fuzz/fuzz_$name" tests/fuzz "$seconds" tests/fuzz/found \
        "$build_dir/corpus/$name" ${VELLORA_FUZZ_FLAGS:-} || status=1
done
exit $status
