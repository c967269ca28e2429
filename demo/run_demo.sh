#!/bin/sh
# Runs the demo install in this terminal:
#
#   run_demo.sh BINDIR DISKS DRIVE_C GAME
#
# dos from BINDIR mounts drive A as a disk changer over DISKS/disk1 .. disk4
# (Ctrl-F4 puts the next disk in; the terminal's title says which one is in)
# and drive C on DRIVE_C, which is emptied first, and starts install from
# drive A. Afterwards the installed files are compared with the demo game in
# GAME. Ends with the installer's status, or 1 when it succeeded but an
# installed file differs from the game's.
set -eu

if [ $# -ne 4 ]; then
    echo "usage: run_demo.sh BINDIR DISKS DRIVE_C GAME" >&2
    exit 2
fi
bin=$1
disks=$2
drive_c=$3
game=$4

# Drive C is a scratch directory of the demo's own; refuse anything else.
case $(basename -- "$drive_c") in
    drive_c) ;;
    *) echo "run_demo.sh: the scratch drive must be a directory called drive_c, not $drive_c" >&2; exit 2 ;;
esac
rm -rf -- "$drive_c"
mkdir -p -- "$drive_c"

echo "Demo install: at each \"Insert Disk\" prompt press Ctrl-F4 or Ctrl-\\ to put the"
echo "next disk in, then any key. The terminal's title says which disk is in, and so"
echo "does the row below the screen on a terminal of more than 25 rows."
status=0
"$bin/dos" --mount "A=$disks/disk1,$disks/disk2,$disks/disk3,$disks/disk4" --mount "C=$drive_c" \
    --drive A install || status=$?

# Where the installer put zarn.exe, if it got that far.
installed=$(find "$drive_c" -name zarn.exe -type f | head -n 1)
echo
if [ -z "$installed" ]; then
    echo "Nothing was installed on drive C ($drive_c)."
    exit "$status"
fi
target=$(dirname -- "$installed")
same=yes
for file in zarn.exe zarn.dat zarn.fsd; do
    if ! cmp -s -- "$game/$file" "$target/$file"; then
        echo "$file in $target differs from the demo game's."
        same=no
    fi
done
if [ "$same" = yes ]; then
    echo "Installed in $target:"
    echo "zarn.exe, zarn.dat and zarn.fsd are identical to the demo game's."
elif [ "$status" -eq 0 ]; then
    status=1
fi
exit "$status"
