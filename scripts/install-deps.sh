#!/bin/sh
# Installs what building and testing need, from Debian's packages.
set -eu
sudo_cmd=""
if [ "$(id -u)" != 0 ]; then sudo_cmd=sudo; fi

# libpng, zlib and the console fonts of console-setup-linux draw the
# printer emulator's pictures of the paper.
# nlohmann-json reads the JSON in which fr_host is given receipts.
# cpp-httplib serves fr_host serve, which keeps its idempotency keys in
# SQLite; node and npm validate its OpenAPI file and test its JS client;
# chromium and its driver run the test
# page's browser test.
# qemu-system-arm runs the device build on an emulated board (sim_board make
# --machine): dtc edits its device tree, dosfstools and mtools make and read
# its FAT card, e2fsprogs its /nv/ disk, kmod orders the kernel's modules.
packages="build-essential cmake pkg-config libgtest-dev libgmock-dev googletest libbenchmark-dev
          libsodium-dev g++-arm-linux-gnueabihf qemu-user clang-14 libclang-rt-14-dev
          libpng-dev zlib1g-dev console-setup-linux clang-format-14 nlohmann-json3-dev libcli11-dev
          libcpp-httplib-dev libsqlite3-dev chromium chromium-driver
          qemu-system-arm device-tree-compiler dosfstools mtools e2fsprogs kmod"
# The device build links the tools statically for the board too.
armhf_packages="libsodium-dev:armhf libpng-dev:armhf zlib1g-dev:armhf"

# A library installed for two architectures is ambiguous to dpkg without
# one, so the build machine's is tried as well.
native=$(dpkg --print-architecture)
installed() {
    dpkg -s "$1" >/dev/null 2>&1 || dpkg -s "$1:$native" >/dev/null 2>&1
}
missing=""
for p in $packages $armhf_packages; do
    installed "$p" || missing="$missing $p"
done
# node and npm as the machine has them: a node from elsewhere (NodeSource's)
# carries its own npm, which Debian's npm package conflicts with.
command -v node >/dev/null 2>&1 || missing="$missing nodejs"
command -v npm >/dev/null 2>&1 || missing="$missing npm"

if [ -n "$missing" ]; then
    if ! dpkg --print-foreign-architectures | grep -qx armhf; then
        $sudo_cmd dpkg --add-architecture armhf
    fi
    $sudo_cmd apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y $missing
fi

# The Debian kernel and busybox of the emulated board, into the cache that
# every board made on this machine shares.
"$(dirname "$0")/fetch-machine-parts.sh"
