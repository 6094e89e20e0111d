#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the program
# and its manual page land where a Linux tool's do, that the installed
# program runs, and that the page renders without a single warning.
set -euo pipefail
build=$1
if ! command -v man >/dev/null 2>&1; then
  echo "man is not installed"
  case "${TORVEK_NO_SKIPS:-0}" in
    ""|0) exit 77 ;;
    *) echo "TORVEK_NO_SKIPS is set, so this does not skip"; exit 1 ;;
  esac
fi
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/torvek" || { echo "no bin/torvek in the prefix"; exit 1; }
page="$prefix/share/man/man1/torvek.1.gz"
test -f "$page" || { echo "no share/man/man1/torvek.1.gz in the prefix"; exit 1; }
gzip -t "$page" || { echo "the installed manual page is not gzipped"; exit 1; }
# -n: no file name or time in the gzip header.
[ "$(od -An -tx1 -j4 -N4 "$page" | tr -d ' ')" = 00000000 ] || { echo "the manual page's gzip header holds a time"; exit 1; }
"$prefix/bin/torvek" --version | grep -q '^torvek [0-9]' || { echo "installed torvek --version"; exit 1; }
completion="$prefix/share/bash-completion/completions/torvek"
test -f "$completion" || { echo "no share/bash-completion/completions/torvek in the prefix"; exit 1; }
bash -c 'source "$1" && complete -p torvek' _ "$completion" | grep -q -- '-F _torvek torvek' ||
  { echo "the installed completion does not register for torvek"; exit 1; }

warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "the manual page renders with warnings:"
  echo "$warnings"
  exit 1
fi
rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
grep -q 'TORVEK1.DAT' <<<"$rendered" || { echo "page lacks its text"; exit 1; }
# Every option --help names is documented on the page, and so are the
# dump command and the format of the map.
for option in $("$prefix/bin/torvek" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -q -- "$option" <<<"$rendered" || { echo "the page does not document $option"; exit 1; }
done
for section in 'THE DUMP COMMAND' 'THE RESCUE COMMAND' 'THE READ MAP' 'FIRST LAST FATE'; do
  grep -q "$section" <<<"$rendered" || { echo "the page lacks $section"; exit 1; }
done
echo "installed and rendered: 1 passed, 0 failed"
