#!/usr/bin/env bash
# Runs one fuzz target from its committed seeds for a bounded time.
#
#   run-target.sh BINARY FUZZ_DIR SECONDS FOUND_DIR [CORPUS_DIR] [libFuzzer flags...]
#
# The target's name is the binary's, less "fuzz_": its seeds are
# FUZZ_DIR/seeds/NAME and its dictionary FUZZ_DIR/NAME.dict. New inputs go
# to CORPUS_DIR (a temporary folder, removed afterwards, when it is "" or
# missing), never to the seed folder; an input that crashes, hangs or runs
# out of memory is kept in FOUND_DIR/NAME/ and fails the run.
set -euo pipefail

binary=$1 fuzz_dir=$2 seconds=$3 found_dir=$4
corpus=${5:-}
shift $(( $# < 5 ? $# : 5 ))

name=$(basename "$binary")
name=${name#fuzz_}
seeds=$fuzz_dir/seeds/$name

if [ -z "$corpus" ]; then
    corpus=$(mktemp -d "${TMPDIR:-/tmp}/vellora-fuzz-$name.XXXXXX")
    trap 'rm -rf "$corpus"' EXIT
fi
mkdir -p "$corpus" "$found_dir/$name"

# Reports name functions and lines through the symbolizer of the clang in use.
if ! command -v llvm-symbolizer >/dev/null && [ -d /usr/lib/llvm-14/bin ]; then
    export PATH=/usr/lib/llvm-14/bin:$PATH
fi

# The first folder takes what the run finds; the seeds are only read.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$binary" "$corpus" "$seeds" \
    -dict="$fuzz_dir/$name.dict" \
    -use_value_profile=1 \
    -seed=1 \
    -max_total_time="$seconds" \
    -runs=50000000 \
    -timeout=10 \
    -rss_limit_mb=2048 \
    -malloc_limit_mb=1024 \
    -max_len=65536 \
    -artifact_prefix="$found_dir/$name/" \
    -print_final_stats=1 \
    "$@"
