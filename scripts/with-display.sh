#!/usr/bin/env bash
# Runs a command with a virtual display and a small window manager, unless a
# display is already there (VELLORA_FORCE_XVFB=1 starts one anyway).
set -euo pipefail

if [ -n "${DISPLAY:-}" ] && [ -z "${VELLORA_FORCE_XVFB:-}" ]; then
    exec "$@"
fi

display_number=$(( 90 + RANDOM % 400 ))
while [ -e "/tmp/.X${display_number}-lock" ]; do
    display_number=$(( display_number + 1 ))
done

Xvfb ":${display_number}" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":${display_number}"

for _ in $(seq 1 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done

openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 0.5

cleanup() {
    kill "$wm_pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT

set +e
"$@"
status=$?
set -e
exit $status
