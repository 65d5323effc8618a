#!/usr/bin/env bash
# Checks a Debian package of Disk-Cram made by `cpack -G DEB`: it holds the program and its manual
# page under /usr and nothing else, its version is the one the program's banner shows, it depends
# on the ncurses runtime and Nettle (the catalogue's sums) and suggests mtools and dosfstools,
# apt-get would install it, and the program in it answers --help with its syntax and status 2
# from any folder.
set -euo pipefail
if (($# != 1)); then
  echo "usage: check_package.sh diskcram_VERSION_ARCH.deb" >&2
  exit 2
fi
deb="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
fail() {
  echo "check_package: $deb: $*" >&2
  exit 1
}
[[ -f "$deb" ]] || fail "no such package"

# The files: dpkg-deb -c lists mode, owner, size, date, time and path.
files="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}')"
expected="-rwxr-xr-x root/root ./usr/bin/diskcram
-rw-r--r-- root/root ./usr/share/man/man1/diskcram.1"
[[ "$files" == "$expected" ]] || fail "holds
$files
instead of
$expected"

# The control fields, as dpkg-deb -I shows them.
info="$(dpkg-deb -I "$deb")"
field() { sed -n "s/^ $1: //p" <<<"$info"; }
[[ "$(field Package)" == diskcram ]] || fail "package name '$(field Package)'"
depends="$(field Depends)"
for library in libc6 'libncursesw[0-9]+' 'libtinfo[0-9]+' 'libnettle[0-9]+'; do
  grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends '$depends' lacks $library"
done
[[ "$(field Suggests)" == "mtools, dosfstools" ]] || fail "Suggests '$(field Suggests)'"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
mkdir "$scratch/elsewhere"
status=0
output="$(cd "$scratch/elsewhere" && HOME="$scratch/elsewhere" "$scratch/root/usr/bin/diskcram" --help \
          </dev/null 2>&1)" || status=$?
[[ $status == 2 ]] || fail "diskcram --help ended with status $status:
$output"
grep -q '^DISKCRAM \[/v\]$' <<<"$output" || fail "diskcram --help printed no syntax:
$output"
banner_version="$(sed -n 's/^Disk-Cram v\([^:]*\):.*/\1/p' <<<"$output")"
[[ "$(field Version)" == "$banner_version" ]] ||
  fail "version '$(field Version)', the program says '$banner_version'"
warnings="$(groff -man -Tutf8 -ww -z "$scratch/root/usr/share/man/man1/diskcram.1" 2>&1)"
[[ -z "$warnings" ]] || fail "the manual page has warnings:
$warnings"

# What apt-get install ./diskcram_*.deb would do: resolve its dependencies (nothing is installed).
apt-get install --simulate -qq "$deb" >"$scratch/apt.log" 2>&1 ||
  fail "apt-get install --simulate failed:
$(cat "$scratch/apt.log")"
echo "package checked: ${deb##*/} (version $banner_version; Depends: $depends)"
