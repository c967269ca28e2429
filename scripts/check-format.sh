#!/usr/bin/env bash
# Checks that every tracked C++ source and header is laid out as
# .clang-format says, with clang-format 14; names each file that is not and
# exits 1. `clang-format-14 -i FILE...` lays them out.
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-14
if ! command -v "$format" >/dev/null; then
    echo "check-format.sh: $format is not installed (scripts/setup-host.sh --ci installs it)" >&2
    exit 2
fi
mapfile -d '' files < <(git ls-files -z -- '*.h' '*.cpp')
if [ ${#files[@]} -eq 0 ]; then
    echo "check-format.sh: no tracked sources found" >&2
    exit 2
fi
status=0
"$format" --dry-run --Werror "${files[@]}" || status=1
if [ $status -ne 0 ]; then
    echo "check-format.sh: the files above are not laid out as .clang-format says" >&2
    exit 1
fi
echo "check-format.sh: ${#files[@]} files laid out as .clang-format says"
