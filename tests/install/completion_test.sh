#!/usr/bin/env bash
# The bash completion, run in bash as bash runs it: the words of a line as
# bash splits them (at blanks and at '='), the completion function called,
# and what it offers checked: the subcommands, the options of each form,
# paths after LETTER= and after the options that take a file, and every
# option that `torvek --help` names.
set -uo pipefail
script=$1
torvek=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/salvage" "$dir/sub"
touch "$dir/floppy.img" "$dir/card.map"
cd "$dir"

# shellcheck source=/dev/null
source "$script"
failed=0
passed=0
fail() {
  echo "FAILED: $*"
  failed=$((failed + 1))
}

complete -p torvek 2>/dev/null | grep -q -- '-F _torvek torvek$' || fail "complete -p torvek: $(complete -p torvek 2>&1)"

# The offers for LINE, typed up to its end, one a line, sorted.
offers() {
  local line=$1 split
  split=${line//=/ = }
  read -ra COMP_WORDS <<<"$split"
  if [[ $line == *" " ]]; then
    COMP_WORDS+=("")
  fi
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _torvek
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

# expect LINE OFFER...: exactly these offers (none when no OFFER is given).
expect() {
  local line=$1 got want
  shift
  got=$(offers "$line")
  want=$(printf '%s\n' "$@" | sort)
  [ $# -gt 0 ] || want=""
  if [ "$got" = "$want" ]; then
    passed=$((passed + 1))
  else
    fail "'$line' offers [$(echo $got)], not [$(echo $want)]"
  fi
}

# includes LINE OFFER...: at least these offers.
includes() {
  local line=$1 got offer ok=1
  shift
  got=$(offers "$line")
  for offer in "$@"; do
    grep -qxF -- "$offer" <<<"$got" || { fail "'$line' does not offer $offer (it offers: $(echo $got))"; ok=0; }
  done
  [ $ok = 0 ] || passed=$((passed + 1))
}

# The first word: a subcommand or a drive letter.
expect "torvek d" d= dump
expect "torvek du" dump
expect "torvek r" rescue recover
expect "torvek f" f= files
expect "torvek rec" recover
expect "torvek m" mount
expect "torvek D" D=
expect "torvek b" b=
includes "torvek " dump rescue files recover A= C= G=
expect "torvek A=floppy.img " A= B= C= D= E= F= G=

# Paths after a letter: bash replaces only what follows '=' where '=' splits
# words, as it does by default; otherwise the whole word.
expect "torvek A=fl" floppy.img
expect "torvek A=floppy.img C=sa" salvage
expect "torvek c=s" salvage sub
saved_breaks=$COMP_WORDBREAKS
COMP_WORDBREAKS=${COMP_WORDBREAKS//=/}
expect "torvek A=fl" A=floppy.img
COMP_WORDBREAKS=$saved_breaks

# The options of each form.
includes "torvek --" --report --text --split --help --version
expect "torvek --sp" --split
includes "torvek dump --" --translate --max-kb --first --last --report --text --split
expect "torvek dump --t" --translate --text
includes "torvek rescue --" --no-scrape --retries --first --last --domain --force-source
expect "torvek mount --o" --on-demand
expect "torvek A=floppy.img --ver"
expect "torvek files --" --map --help
includes "torvek recover --" --live --deleted --map --report --carve
expect "torvek recover --c" --carve

# Option values: a file after --report, nothing to offer for a number.
expect "torvek --report c" card.map
expect "torvek --report=c" card.map
expect "torvek dump --report ca" card.map
expect "torvek dump --max-kb "
expect "torvek dump --first 1"
expect "torvek rescue --retries "

# The names of each form: dump's SOURCE, then a folder for its DIRECTORY.
expect "torvek dump fl" floppy.img
expect "torvek dump floppy.img " salvage sub
expect "torvek dump --max-kb 100 floppy.img s" salvage sub
expect "torvek dump floppy.img salvage "
expect "torvek rescue floppy.img copy.img c" card.map
expect "torvek files fl" floppy.img
expect "torvek files floppy.img "
expect "torvek files --map card.map fl" floppy.img
expect "torvek recover --live floppy.img s" salvage sub
expect "torvek recover floppy.img salvage "
expect "torvek rescue --domain ca" card.map
expect "torvek mount --on-demand floppy.img copy.img s" salvage sub
# After "--" every word is a name, whatever it starts with.
expect "torvek dump -- --"

# Every option `torvek --help` names is offered in one form or another.
all=$(offers "torvek --"; offers "torvek dump --"; offers "torvek rescue --"; offers "torvek mount --"
  offers "torvek files --"; offers "torvek recover --")
options=$("$torvek" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || fail "torvek --help names no option"
for option in $options; do
  grep -qxF -- "$option" <<<"$all" || fail "torvek --help names $option, the completion does not offer it"
done
passed=$((passed + 1))

echo "bash completion: $passed passed, $failed failed"
[ "$failed" = 0 ]
