#!/usr/bin/env bash
# Checks a Debian package of Disk-Cram made by `cpack -G DEB`: it holds under /usr the program,
# its manual page and changelog compressed as Debian asks (gzip -9n) and the copyright file, and
# nothing else; the copyright file is machine-readable and carries LICENSE's MIT text, the
# changelog is doc/changelog; its version is the one the program's banner and the changelog
# show, its Maintainer the one given, it depends on the ncurses runtime and Nettle (the
# catalogue's sums) and suggests mtools and dosfstools, lintian finds no error in it, apt-get
# would install it, and the program in it answers --help with its syntax and status 2 from any
# folder.
set -euo pipefail
if (($# != 2)); then
  echo "usage: check_package.sh diskcram_VERSION_ARCH.deb MAINTAINER" >&2
  exit 2
fi
deb="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
maintainer="$2"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
fail() {
  echo "check_package: $deb: $*" >&2
  exit 1
}
[[ -f "$deb" ]] || fail "no such package"

# The files: dpkg-deb -c lists mode, owner, size, date, time and path.
files="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}')"
expected="-rwxr-xr-x root/root ./usr/bin/diskcram
-rw-r--r-- root/root ./usr/share/doc/diskcram/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/diskcram/copyright
-rw-r--r-- root/root ./usr/share/man/man1/diskcram.1.gz"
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
[[ "$(field Maintainer)" == "$maintainer" ]] ||
  fail "Maintainer '$(field Maintainer)' instead of '$maintainer'"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
mkdir "$scratch/elsewhere"
status=0
output="$(cd "$scratch/elsewhere" && HOME="$scratch/elsewhere" "$scratch/root/usr/bin/diskcram" --help \
          </dev/null 2>&1)" || status=$?
[[ $status == 2 ]] || fail "diskcram --help ended with status $status:
$output"
grep -q '^DISKCRAM \[/v\] \[/s\]$' <<<"$output" || fail "diskcram --help printed no syntax:
$output"
banner_version="$(sed -n 's/^Disk-Cram v\([^:]*\):.*/\1/p' <<<"$output")"
[[ "$(field Version)" == "$banner_version" ]] ||
  fail "version '$(field Version)', the program says '$banner_version'"

# gzip -9n: no file name (flags 0), no time stamp, the best compression (extra flags 2).
doc="$scratch/root/usr/share/doc/diskcram"
for compressed in "$scratch/root/usr/share/man/man1/diskcram.1.gz" "$doc/changelog.gz"; do
  header="$(od -An -tx1 -N9 "$compressed" | tr -s ' \n' ' ')"
  [[ "$header" == " 1f 8b 08 00 00 00 00 00 02 " ]] ||
    fail "${compressed#"$scratch/root"} is not as gzip -9n writes it (header$header)"
  gzip -dc "$compressed" >"$scratch/${compressed##*/}.plain" ||
    fail "${compressed#"$scratch/root"} does not decompress"
done
warnings="$(groff -man -Tutf8 -ww -z "$scratch/diskcram.1.gz.plain" 2>&1)"
[[ -z "$warnings" ]] || fail "the manual page has warnings:
$warnings"

# The changelog is the source tree's, its latest entry this version of this package.
changelog="$scratch/changelog.gz.plain"
cmp -s "$changelog" "$repo/doc/changelog" || fail "changelog.gz is not doc/changelog"
latest="$(dpkg-parsechangelog -l "$changelog" -S Source) $(dpkg-parsechangelog -l "$changelog" \
          -S Version)"
[[ "$latest" == "diskcram $(field Version)" ]] ||
  fail "the changelog's latest entry is '$latest', the package diskcram $(field Version)"

# The copyright file: format 1.0, every file under MIT by LICENSE's holders, and as the MIT
# licence's text LICENSE's own from "Permission" on (indented by one space, " ." for a blank).
copyright="$doc/copyright"
[[ "$(head -n 1 "$copyright")" == \
   "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
  fail "the copyright file's first line is '$(head -n 1 "$copyright")'"
holders="$(sed -n 's/^Copyright (c) //p' "$repo/LICENSE")"
[[ "$holders" == *"Disk-Cram developers" ]] || fail "LICENSE names the holders '$holders'"
files_paragraph="$(printf 'Files: *\nCopyright: %s\nLicense: MIT' "$holders")"
[[ "$(cat "$copyright")" == *$'\n\n'"$files_paragraph"$'\n\n'* ]] ||
  fail "the copyright file lacks the paragraph
$files_paragraph"
licence_text="$(awk '/^License: MIT$/ {text = ""; next} {text = text $0 "\n"}
                    END {printf "%s", text}' "$copyright" | sed -e 's/^ //' -e 's/^\.$//')"
[[ "$licence_text" == "$(sed -n '/^Permission is/,$p' "$repo/LICENSE")" ]] ||
  fail "the copyright file's MIT text is not LICENSE's:
$licence_text"

# lintian finds no error; what else it says is shown.
lint="$(lintian "$deb" 2>&1)" || fail "lintian finds errors:
$lint"
lint="$(grep -v '^running with root privileges is not recommended!$' <<<"$lint" || true)"
[[ -z "$lint" ]] || echo "$lint"

# What apt-get install ./diskcram_*.deb would do: resolve its dependencies (nothing is installed).
apt-get install --simulate -qq "$deb" >"$scratch/apt.log" 2>&1 ||
  fail "apt-get install --simulate failed:
$(cat "$scratch/apt.log")"
echo "package checked: ${deb##*/} (version $banner_version; Depends: $depends)"
