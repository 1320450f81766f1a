#!/usr/bin/env bash
# Installs what Vellora needs to build, run and test on Debian 12, when it is
# missing. Safe to run again: it installs nothing that is already there.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache git
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev libmpg123-dev libcurl4-gnutls-dev libgnutls28-dev
    libfreetype-dev libasound2-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev libebur128-dev
    fonts-dejavu-core
    xvfb openbox wmctrl xdotool imagemagick x11-utils
    sox libsndfile1 sndfile-tools ffmpeg
    fuse3 libfuse3-dev fusefat dosfstools exfat-fuse exfatprogs
    python3-numpy python3-scipy praat
    python3 openssl
    clang libclang-rt-14-dev llvm-14
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
