#!/usr/bin/env bash
# scripts/fuzz-seeds.sh TARGET CORPUS: puts the starting inputs of fuzz
# target TARGET into the folder CORPUS, made by the real tools (mkfs.fat and
# mtools, zip, 7z and tar; scripts/setup-host.sh --tests brings them). The
# targets that start from nothing (fuzz_expand, fuzz_round_trip: any bytes
# are an archive to them) get none. Exit status 2 for bad use or a name that
# is none of the four targets.
set -euo pipefail
# mkfs.fat lives in /usr/sbin, which not every PATH holds.
export PATH="$PATH:/usr/sbin:/sbin"

if [ $# -ne 2 ] || [ ! -d "$2" ]; then
  echo "usage: scripts/fuzz-seeds.sh TARGET CORPUS_FOLDER" >&2
  exit 2
fi
target=$1
corpus=$(cd "$2" && pwd)
seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT

case $target in
  fuzz_fat_volume)
    # Random bytes seldom pass for a boot sector: start from small volumes
    # made by the real tools (a FAT12 one with a subdirectory and a long
    # name, and the first 64 KiB of a FAT16 one).
    printf 'hello\n' >"$seeds/hello.txt"
    mkfs.fat -C "$corpus/fat12.img" 64 >/dev/null
    MTOOLS_SKIP_CHECK=1 mmd -i "$corpus/fat12.img" ::SUB
    MTOOLS_SKIP_CHECK=1 mcopy -i "$corpus/fat12.img" "$seeds/hello.txt" ::SUB/HELLO.TXT
    MTOOLS_SKIP_CHECK=1 mcopy -i "$corpus/fat12.img" "$seeds/hello.txt" "::a long name.txt"
    mkfs.fat -F 16 -C "$seeds/fat16.img" 16384 >/dev/null
    head -c 65536 "$seeds/fat16.img" >"$corpus/fat16-start.img"
    ;;
  fuzz_disk_archive)
    # Small archives made by the real tools: zip, 7z, tar and tar.gz of a
    # file and a folder.
    mkdir -p "$seeds/disk1" "$seeds/disk2"
    printf 'hello\n' >"$seeds/disk1/HELLO.TXT"
    head -c 3000 /dev/urandom >"$seeds/disk2/_.QX1"
    (cd "$seeds" && zip -qr "$corpus/set.zip" disk1 disk2 && 7z a -bd -y "$corpus/set.7z" disk1 disk2 >/dev/null &&
      tar -cf "$corpus/set.tar" disk1 disk2 && tar -czf "$corpus/set.tar.gz" disk1 disk2)
    ;;
  fuzz_expand | fuzz_round_trip) ;;
  *)
    echo "fuzz-seeds.sh: no fuzz target $target" >&2
    exit 2
    ;;
esac
