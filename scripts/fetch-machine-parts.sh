#!/bin/sh
# Fetches the Debian parts of the emulated board (sim_board make --machine
# vexpress): the ARMv7 kernel with the modules the board loads, its device
# tree, a static busybox, and the board's shell: Debian's dash with the C
# library it needs (busybox's own shell runs its 32-bit date and hwclock
# ahead of PATH). They go into a cache that every board made on this machine
# shares; a cache that is complete is left as it is.
#
#   scripts/fetch-machine-parts.sh            into the default cache
#   FISCAL_MACHINE_CACHE=DIR scripts/fetch-machine-parts.sh
set -eu

cache=${FISCAL_MACHINE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/fiscal-register/vexpress}
# The board's modules: the SD controller and FAT with the code pages its
# mount needs, the EEPROM's I2C bus and driver, the virtio disk with ext4 for
# /nv/, the virtio random source that seeds the kernel's generator at boot
# (a board's own hardware generator), and the simulated NAND flash. A cache
# made for another list is fetched again.
wanted="armmmci vfat nls_cp437 nls_ascii i2c-versatile at24 virtio_mmio virtio_blk ext4 virtio-rng nandsim"
# The shell has a mark of its own, so that a cache made before it gets the
# shell alone, and a script without it still takes the cache as complete.
shell_wanted="dash libc6"
base_complete=no
if [ -f "$cache/complete" ] && [ "$(cat "$cache/complete")" = "$wanted" ]; then
    base_complete=yes
    if [ -f "$cache/shell/complete" ] && [ "$(cat "$cache/shell/complete")" = "$shell_wanted" ]; then
        exit 0
    fi
fi

sudo_cmd=""
if [ "$(id -u)" != 0 ]; then sudo_cmd=sudo; fi
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
    $sudo_cmd dpkg --add-architecture armhf
    $sudo_cmd apt-get update
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# apt's own user must be able to write where the packages go.
chmod 755 "$work"

# dash and the two files of libc6 it loads, in $cache/shell.
fetch_shell() {
    mkdir "$work/shell"
    chmod 755 "$work/shell"
    (cd "$work/shell" && apt-get download dash:armhf libc6:armhf)
    mkdir "$work/shell/root"
    for deb in "$work"/shell/*.deb; do
        dpkg -x "$deb" "$work/shell/root"
    done
    rm -rf "$cache/shell"
    mkdir -p "$cache/shell"
    cp "$work/shell/root/bin/dash" "$cache/shell/dash"
    cp "$work/shell/root/lib/arm-linux-gnueabihf/libc.so.6" \
       "$work/shell/root/lib/arm-linux-gnueabihf/ld-linux-armhf.so.3" "$cache/shell/"
    echo "$shell_wanted" >"$cache/shell/complete"
    echo "fetch-machine-parts: dash and its C library in $cache/shell"
}

if [ "$base_complete" = yes ]; then
    fetch_shell
    exit 0
fi

# The kernel package that the meta package names today.
kernel_package=$(apt-cache depends linux-image-armmp:armhf 2>/dev/null |
                 sed -n 's/^ *Depends: \(linux-image-[0-9][^:]*-armmp\).*/\1/p' | head -n 1)
if [ -z "$kernel_package" ]; then
    $sudo_cmd apt-get update
    kernel_package=$(apt-cache depends linux-image-armmp:armhf |
                     sed -n 's/^ *Depends: \(linux-image-[0-9][^:]*-armmp\).*/\1/p' | head -n 1)
fi
if [ -z "$kernel_package" ]; then
    echo "fetch-machine-parts: no linux-image-armmp:armhf package is known to apt" >&2
    exit 1
fi

(cd "$work" && apt-get download "$kernel_package:armhf" busybox-static:armhf)
mkdir "$work/root"
for deb in "$work"/*.deb; do
    dpkg -x "$deb" "$work/root"
done

version=$(ls "$work/root/lib/modules")
depmod -b "$work/root" "$version"

rm -rf "$cache"
mkdir -p "$cache/modules"
cp "$work/root/boot/vmlinuz-$version" "$cache/zImage"
cp "$work/root/usr/lib/linux-image-$version/vexpress-v2p-ca9.dtb" "$cache/"
cp "$work/root/bin/busybox" "$cache/busybox"
# The modules in the order insmod takes them.
: >"$cache/modules.load"
for module in $wanted; do
    modprobe -d "$work/root" -S "$version" --show-depends "$module" |
        sed -n 's/^insmod \([^ ]*\).*/\1/p' |
        while read -r file; do
            name=$(basename "$file")
            if ! grep -qx "$name" "$cache/modules.load"; then
                cp "$file" "$cache/modules/$name"
                echo "$name" >>"$cache/modules.load"
            fi
        done
done
echo "$version" >"$cache/kernel-version"
fetch_shell
echo "$wanted" >"$cache/complete"
echo "fetch-machine-parts: kernel $version and busybox in $cache"
