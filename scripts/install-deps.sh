#!/bin/sh
# Installs what building and testing need, from Debian's packages.
set -eu
sudo_cmd=""
if [ "$(id -u)" != 0 ]; then sudo_cmd=sudo; fi

packages="build-essential cmake pkg-config libgtest-dev libgmock-dev googletest libbenchmark-dev
          libsodium-dev g++-arm-linux-gnueabihf qemu-user clang-14 libclang-rt-14-dev
          clang-format-14"

missing=""
for p in $packages; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
dpkg -s libsodium-dev:armhf >/dev/null 2>&1 || missing="$missing libsodium-dev:armhf"

if [ -n "$missing" ]; then
    if ! dpkg --print-foreign-architectures | grep -qx armhf; then
        $sudo_cmd dpkg --add-architecture armhf
    fi
    $sudo_cmd apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y $missing
fi
