#!/usr/bin/env bash
# Drives the bash completion of corvantis-classify the way readline calls
# it, in a folder of known files, and checks that it offers exactly the
# options that --help names.
# usage: bash_completion_test.sh COMPLETION_FILE CORVANTIS_CLASSIFY
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
completion=$1 program=$2

# shellcheck source=/dev/null
source "$completion"
registered=$(complete -p corvantis-classify 2>/dev/null) || fail "$completion registers no completion for corvantis-classify"
function=$(sed -n 's/.*-F \([^ ]*\).*/\1/p' <<<"$registered")
[ -n "$function" ] || fail "the completion is not a function: $registered"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
touch domains.txt words.txt "my list.txt" ./--odd.txt
mkdir out

# offers WORD... : what the completion offers for the last WORD, sorted,
# one a line. Words are split as readline splits them: "--opt=val" is the
# three words "--opt", "=" and "val".
offers() {
  COMP_WORDS=(corvantis-classify "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  local cur=${COMP_WORDS[COMP_CWORD]}
  [ "$cur" = "=" ] && cur=""
  COMPREPLY=()
  "$function" corvantis-classify "$cur" "${COMP_WORDS[COMP_CWORD - 1]}"
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort
}

failures=0
# expect "ROW NAME" "OFFERS, one a line" WORD...
expect() {
  local name=$1 want=$2
  shift 2
  local got
  got=$(offers "$@")
  if [ "$got" != "$want" ]; then
    echo "FAIL [$name] corvantis-classify $*<TAB>"$'\n'"  want: ${want//$'\n'/ | }"$'\n'"  got:  ${got//$'\n'/ | }" >&2
    failures=$((failures + 1))
  fi
}

all_files=$'--odd.txt\ndomains.txt\nmy list.txt\nout\nwords.txt'
expect "option prefix" $'--wordlist1\n--wordlist2\n--wordlist3' --wordl
expect "unique option" --output-dir --ou
expect "no such option" "" --q
expect "short option" -V -V
expect "file value" words.txt --wordlist1 w
expect "file value after =" words.txt --wordlist2 = w
expect "empty value after =" "$all_files" --wordlist3 =
expect "file name with a space" "my list.txt" my
expect "folder value" out --output-dir ""
expect "folder value after =" out --output-dir = o
expect "empty folder value after =" out --output-dir =
expect "number value offers nothing" "" --jobs ""
expect "number value after = offers nothing" "" --jobs = ""
expect "text value offers nothing" "" --extension d
expect "choice values" $'csv\njsonl\ntsv' --format ""
expect "choice value after =" jsonl --format = j
expect "choice value by prefix" tsv --format t
expect "domain file after a switch" domains.txt --no-sort d
expect "domain file after a value" domains.txt --jobs 2 d
expect "a value is taken as it stands" --odd.txt --wordlist1 --o
expect "no options after --" --odd.txt -- --o

# Every option of --help, and no other, is offered for "--".
want=$(help_options "$program")
expect "all options" "$want" --

[ "$failures" -eq 0 ] || fail "$failures completion rows failed"
echo "bash completion: all rows pass; it offers the $(wc -l <<<"$want") options of --help"
