#!/usr/bin/env bash
# The fuzz targets of the code that reads files from outside (recordings,
# their chunk headers, sessions and projects, the settings file), built with
# clang, libFuzzer and the address and undefined-behaviour checkers into
# ./build-fuzz (or $VELLORA_FUZZ_BUILD_DIR).
#
#   scripts/fuzz.sh build                  configures and builds them only
#   scripts/fuzz.sh [SECONDS] [TARGET...]  runs each target for SECONDS
#                                          (default 600), one after another
#   scripts/fuzz.sh keep [TARGET...]       keeps what the long runs learned
#                                          in the committed seeds
#
# TARGET is a name such as header_walk, recording, session or settings; all
# four without one. A long run starts from the committed seeds and keeps
# what it learns in build-fuzz/corpus/TARGET, so the next run goes on from
# there. It runs in libFuzzer's fork mode and goes on past what it finds:
# every input that crashes, hangs or exhausts a target is kept in
# tests/fuzz/found/TARGET/. $VELLORA_FUZZ_FLAGS replaces those flags (e.g.
# "" to stop at the first finding, which finds deep faults sooner).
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

# The inputs of the long runs' corpora that reach what the seeds don't, in
# as few inputs as libFuzzer's merge finds, become tests/fuzz/seeds/NAME/learned
# (replacing what an earlier keep put there): the short runs of the test
# command then start from what the long runs reached.
if [ "${1:-}" = keep ]; then
    shift
    [ $# -gt 0 ] && targets=("$@")
    for name in "${targets[@]}"; do
        corpus=$build_dir/corpus/$name seeds=tests/fuzz/seeds/$name
        [ -d "$corpus" ] || { echo "fuzz_$name: no long run to keep"; continue; }
        merged=$(mktemp -d)
        "$build_dir/tests/fuzz/fuzz_$name" -merge=1 -dict="tests/fuzz/$name.dict" -timeout=10 -rss_limit_mb=2048 \
            -malloc_limit_mb=1024 -max_len=65536 "$merged" "$seeds" "$corpus" 2>/dev/null
        made=$(find "$seeds" -maxdepth 1 -type f -exec sha1sum {} + | cut -d' ' -f1)
        rm -rf "$seeds/learned"
        mkdir -p "$seeds/learned"
        for input in "$merged"/*; do
            grep -qx "$(sha1sum "$input" | cut -d' ' -f1)" <<<"$made" || cp "$input" "$seeds/learned/"
        done
        rm -rf "$merged"
        echo "fuzz_$name: $(find "$seeds/learned" -type f | wc -l) inputs learned"
    done
    exit 0
fi

seconds=${1:-600}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && targets=("$@")

flags=${VELLORA_FUZZ_FLAGS--fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1}

# libFuzzer's exit status in fork mode says little (a job stopped at the
# end of the time counts): the run fails when it kept a new finding.
started=$(mktemp)
trap 'rm -f "$started"' EXIT

status=0
for name in "${targets[@]}"; do
    echo "== fuzz_$name for ${seconds}s"
    # A hang can catch libFuzzer's own timer inside the memory checker's
    # allocator, where it waits for ever: the run is ended a while after its time.
    # shellcheck disable=SC2086
    timeout --kill-after=30 $((seconds + 120)) \
        bash tests/fuzz/run-target.sh "$build_dir/tests/fuzz/fuzz_$name" tests/fuzz "$seconds" tests/fuzz/found \
        "$build_dir/corpus/$name" $flags || true

    found=$(find "tests/fuzz/found/$name" -type f -newer "$started" 2>/dev/null)
    if [ -n "$found" ]; then
        echo "fuzz_$name found:"
        echo "$found"
        status=1
    fi
done
exit $status
