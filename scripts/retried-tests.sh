#!/usr/bin/env bash
# Prints the tests of the last ctest run that failed and then passed when run
# again (ctest --repeat until-pass), one name a line, or "none": such a test
# fails at random, and is seen the first time it does so. A test that failed
# both times is in ctest's own list of failures.
#
# Usage: retried-tests.sh [build folder]   (default: the current folder)
set -euo pipefail

log="${1:-.}/Testing/Temporary/LastTest.log"
if [ ! -f "$log" ]; then
    echo "Tests that needed a second run: unknown (ctest left no log in ${1:-.})"
    exit 0
fi

# Each run of a test ends with a block: "n/N Test: <name>", its output between
# "Output:" and "<end of output>", then "Test Passed." or "Test Failed.".
# Runs of several tests at once come one whole block after another.
retried=$(awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $0; sub (/^[0-9]+\/[0-9]+ Test: /, "", name); next }
    $0 == "Output:" { inOutput = 1; next }
    $0 == "<end of output>" { inOutput = 0; next }
    inOutput { next }
    $0 == "Test Failed." { if (! (name in failed)) order[++count] = name; failed[name] = 1 }
    $0 == "Test Passed." && (name in failed) { passedAfter[name] = 1 }
    END { for (i = 1; i <= count; ++i) if (order[i] in passedAfter) print order[i] }
' "$log")

if [ -z "$retried" ]; then
    echo "Tests that needed a second run: none"
else
    echo "Tests that needed a second run:"
    printf '%s\n' "$retried"
fi
