#!/usr/bin/env bash
# Writes seed images for the fat_mount and fat_write targets into the folder given: floppies of
# every standard size, a volume of 64 KB (where writes reach disk full at once) and a small
# FAT16 volume, made by mkfs.fat and filled by mcopy (8.3 names, lower-case ones, long names,
# names of code page 437, a folder, a label), each cut after its first 24 KB (16 KB of the
# small one, 48 KB for FAT16): the boot sector, the FATs, the root directory and the first
# files, which the targets stretch to the whole image with zeros. One more floppy holds what a
# cut write leaves: the short entry of a long-named file gone, its parts orphaned and its
# cluster lost.
set -euo pipefail
out="${1:?usage: fat_seeds.sh <folder>}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'DEFAULT_CODEPAGE=437\n' >"$work/mtoolsrc"
export MTOOLSRC="$work/mtoolsrc" LC_ALL=C.UTF-8
for name in README.TXT readme.md "A long file name.txt" "Über.txt" "ÄRGER.TXT" "日本語.txt"; do
  printf 'contents of %s\n' "$name" >"$work/$name"
done
make() {  # <seed name> <bytes kept> <kilobytes> <mkfs.fat options...>
  local seed="$1" kept="$2" kilobytes="$3"
  shift 3
  local image="$work/$seed.img"
  mkfs.fat "$@" -C "$image" "$kilobytes" >/dev/null
  for name in README.TXT readme.md "A long file name.txt" "Über.txt" "ÄRGER.TXT" "日本語.txt"; do
    mcopy -i "$image" "$work/$name" "::$name"
  done
  mmd -i "$image" ::DIR
  mcopy -i "$image" "$work/README.TXT" ::DIR/INNER.TXT
  mlabel -i "$image" ::SEED
  head -c "$kept" "$image" >"$out/$seed"
}
for kilobytes in 160 180 320 360 720 1200 1440 2880; do
  make "floppy$kilobytes" 24576 "$kilobytes"
done
make small 16384 64
make fat16 49152 2880 -F 16 -s 1

image="$work/cut.img"
mkfs.fat -C "$image" 1440 >/dev/null
mcopy -i "$image" "$work/README.TXT" ::README.TXT
mcopy -i "$image" "$work/A long file name.txt" "::an orphaned long name.txt"
offset="$(grep -obUa 'ANORPH~1TXT' "$image" | head -n 1 | cut -d: -f1)"
printf '\xe5' | dd of="$image" bs=1 seek="$offset" conv=notrunc status=none
head -c 24576 "$image" >"$out/cut1440"
