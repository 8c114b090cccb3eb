#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for building and testing both
# targets. Does nothing when everything is already there.
set -euo pipefail

packages=(
    cmake make g++ pkg-config file
    googletest libgtest-dev
    g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
    wine wine32:i386 wine64 xvfb xauth
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-base:i386 gstreamer1.0-plugins-good:i386
    libsndfile1-dev libsmf-dev sox
    clang libclang-rt-14-dev
    dpf-plugins-vst zynaddsubfx-vst zynaddsubfx-data iem-plugin-suite-vst dpf-source
    nsis python3-markdown
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
