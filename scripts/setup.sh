#!/usr/bin/env bash
# Installs with apt-get the Debian packages the build, the tests and the demo need, and only
# those that are missing. Safe to run again.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libopencv-dev libopencv-contrib-dev libgtest-dev
          libbenchmark-dev libfreetype-dev libfontconfig-dev libavutil-dev libavformat-dev
          libavcodec-dev libswscale-dev fonts-dejavu-core clang libclang-rt-14-dev ffmpeg)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
