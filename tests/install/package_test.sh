#!/usr/bin/env bash
# Makes the Debian package with `cpack -G DEB` and checks it: the program,
# the manual page, the bash completion, the changelog and the copyright at
# their places under /usr, lintian finds no error in it, the
# program taken out of the package runs, and every shared library it links
# comes from a package that the package depends on.
set -euo pipefail
cpack=$1
build=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
skip() {
  echo "$1"
  case "${TORVEK_NO_SKIPS:-0}" in
    "" | 0) exit 77 ;;
    *) echo "TORVEK_NO_SKIPS is set, so this does not skip"; exit 1 ;;
  esac
}
command -v dpkg-deb >/dev/null 2>&1 || skip "dpkg-deb is not installed"
command -v dpkg-shlibdeps >/dev/null 2>&1 || skip "dpkg-shlibdeps (dpkg-dev) is not installed"
command -v lintian >/dev/null 2>&1 || skip "lintian is not installed"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; echo "cpack -G DEB failed"; exit 1; }
debs=("$out"/torvek_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { ls "$out"; echo "not one torvek_*.deb"; exit 1; }
deb=${debs[0]}
failed=0
fail() {
  echo "FAILED: $*"
  failed=$((failed + 1))
}

listing=$(dpkg-deb -c "$deb")
contents=$(awk '{print $NF}' <<<"$listing")
installed=(./usr/bin/torvek ./usr/share/man/man1/torvek.1.gz ./usr/share/bash-completion/completions/torvek
  ./usr/share/doc/torvek/changelog.gz ./usr/share/doc/torvek/copyright)
for path in "${installed[@]}"; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
# Nothing of the build or the tests comes along.
others=$(grep -v -e '/$' $(printf -- '-e ^%s$ ' "${installed[@]}") <<<"$contents" || true)
[ -z "$others" ] || fail "the package holds more: $others"
grep -q '^-rwxr-xr-x root/root .* ./usr/bin/torvek$' <<<"$listing" || fail "usr/bin/torvek is not root's 0755"

[ "$(dpkg-deb -f "$deb" Package)" = torvek ] || fail "package name"
version=$(dpkg-deb -f "$deb" Version)
dpkg-deb -x "$deb" "$out/root"
"$out/root/usr/bin/torvek" --version | grep -qxF "torvek $version" ||
  fail "the packaged torvek --version does not say $version: $("$out/root/usr/bin/torvek" --version)"

# The manual page and the changelog are compressed, the changelog's top
# entry is this version, and the description names every form.
for gz in usr/share/man/man1/torvek.1.gz usr/share/doc/torvek/changelog.gz; do
  gzip -t "$out/root/$gz" 2>/dev/null || fail "$gz is not gzipped"
done
top=$(zcat "$out/root/usr/share/doc/torvek/changelog.gz" | head -1)
[[ $top == "torvek ($version) "* ]] || fail "the changelog starts with \"$top\", not version $version"
description=$(dpkg-deb -f "$deb" Description)
for form in "LETTER=PATH" "torvek dump" "torvek rescue" "torvek mount" "torvek files" "torvek recover"; do
  grep -qF "$form" <<<"$description" || fail "the description does not name $form"
done
awk 'length > 80 { exit 1 }' <<<"$description" || fail "a line of the description is longer than 80 characters"

# The copyright says torvek is Apache-2.0 and names the licence of every
# library it links, as the source's LICENSE is that licence's text.
copyright="$out/root/usr/share/doc/torvek/copyright"
grep -qx 'License: Apache-2.0' "$copyright" || fail "the copyright does not license torvek as Apache-2.0"
for licence in "Common Public License 1.0" "IBM Public License 1.0" "MIT/X11 licence of ncurses" \
  "libblkid and libmount" "libfuse3" "Lesser General Public License 2.1"; do
  tr '\n' ' ' <"$copyright" | tr -s ' ' | grep -qF "$licence" || fail "the copyright does not name $licence"
done
grep -q 'Version 2.0, January 2004' "$source_dir/LICENSE" || fail "LICENSE is not the Apache License 2.0"

# lintian finds no error in the package (its warnings are left to it).
findings=$(lintian --no-tag-display-limit "$deb" 2>&1 | grep -v 'running with root privileges' || true)
errors=$(grep '^E:' <<<"$findings" || true)
[ -z "$errors" ] || fail "lintian: $errors"

# Each library the packaged program links belongs to a package named in
# Depends; the libraries those load in turn are their packages' business.
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | awk '{print $1}')
[ -n "$depends" ] || fail "no Depends"
program="$out/root/usr/bin/torvek"
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || fail "readelf finds no library the program links"
for name in $needed; do
  lib=$(ldd "$program" | awk -v n="$name" '$1 == n && $2 == "=>" {print $3}')
  [ -n "$lib" ] || { fail "ldd does not resolve $name"; continue; }
  owners=$(dpkg -S "$(basename "$lib")" 2>/dev/null | grep -F "/$(basename "$lib")" | cut -d: -f1 | sort -u)
  [ -n "$owners" ] || { fail "no package holds $lib"; continue; }
  found=0
  for owner in $owners; do grep -qxF "$owner" <<<"$depends" && found=1; done
  [ $found = 1 ] || fail "$lib comes from $owners, which Depends ($(echo $depends)) does not name"
done
for needed in libncursesw6 libblkid1; do
  grep -qxF "$needed" <<<"$depends" || fail "Depends does not name $needed"
done

echo "Debian package $(basename "$deb"): $failed failed"
[ "$failed" = 0 ]
