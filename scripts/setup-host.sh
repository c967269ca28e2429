#!/usr/bin/env bash
# Installs, with apt-get, what building and checking this tree needs and the
# host does not have yet; installs nothing when all is there.
#
#   scripts/setup-host.sh --demo    CMake, make, a C++ compiler, libtinfo,
#                                   pkg-config and libarchive: the programs,
#                                   the demo and cmake --install
#   scripts/setup-host.sh --tests   that, and GoogleTest, Google Benchmark, tmux,
#                                   libvterm (the terminal emulator tests),
#                                   dosfstools and mtools (floppy images for
#                                   the tests), zip and p7zip-full (archives
#                                   for the tests), dpkg-dev (the package)
#   scripts/setup-host.sh --ci      that, and clang with its libFuzzer runtime,
#                                   clang-format 14 (the layout's check) and
#                                   lintian (the package's check)
#
# Runs apt-get through sudo when not root. Exit status 0 when everything
# is there afterwards.
set -euo pipefail

usage() {
    echo "usage: scripts/setup-host.sh --demo | --tests | --ci" >&2
    exit 2
}
[ $# -eq 1 ] || usage
case $1 in
    --demo) level=1 ;;
    --tests) level=2 ;;
    --ci) level=3 ;;
    *) usage ;;
esac

packages=()
need() {  # need PACKAGE TEST...: PACKAGE when TEST fails
    local package=$1
    shift
    "$@" >/dev/null 2>&1 || packages+=("$package")
}
have() { command -v "$1"; }
header() { [ -f "/usr/include/$1" ]; }
installed() { dpkg-query -W -f='${Status}' "$1" | grep -q 'install ok installed'; }

need cmake have cmake
need make have make
need g++ have g++
need libtinfo6 installed libtinfo6   # terminfo, which the screen links
need libarchive-dev header archive.h  # archives as drives, which dos and its programs read
need pkgconf have pkg-config          # finds libarchive for the build
if [ $level -ge 2 ]; then
    need libgtest-dev header gtest/gtest.h
    need libbenchmark-dev header benchmark/benchmark.h
    need tmux have tmux
    need libvterm-dev header vterm.h
    need dosfstools installed dosfstools
    need mtools installed mtools
    need zip have zip                    # archives made by the real tools
    need p7zip-full have 7z
    need dpkg-dev installed dpkg-dev
fi
if [ $level -ge 3 ]; then
    need clang have clang++
    need libclang-rt-dev sh -c 'ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a'
    need clang-format-14 have clang-format-14
    need lintian have lintian
fi

if [ ${#packages[@]} -eq 0 ]; then
    exit 0
fi
echo "== installing: ${packages[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null; then
    sudo=(sudo)
else
    echo "setup-host.sh: these are missing and only root can install them: ${packages[*]}" >&2
    exit 1
fi
"${sudo[@]}" apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${packages[@]}"
