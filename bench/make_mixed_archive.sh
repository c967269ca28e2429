#!/bin/sh
# make_mixed_archive.sh BUILD_DIR OUT_DIR: the ~3 MiB mixed benchmark input
# (the demo game's program, the first 1740000 bytes of its data file, and its
# sound bank: 3149440 bytes in all) and its archive, mixed.qx, made with the
# build's own make_demo_game and lzari_pack, the same bytes on every run.
set -eu
build=$1
out=$2
mkdir -p "$out/game"
"$build/bin/make_demo_game" "$out/game" >/dev/null
{ cat "$out/game/zarn.exe"; head -c 1740000 "$out/game/zarn.dat"; cat "$out/game/zarn.fsd"; } >"$out/mixed.bin"
"$build/bin/lzari_pack" "$out/mixed.bin" "$out/mixed.qx"
