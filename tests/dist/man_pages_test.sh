#!/usr/bin/env bash
# The manual pages render without a warning, as man and lintian render them,
# and the batch tool's page names exactly the options its --help names.
# usage: man_pages_test.sh MAN_DIR CORVANTIS_CLASSIFY PAGE...
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
man_dir=$1 program=$2
shift 2
stderr=$(mktemp)
trap 'rm -f "$stderr"' EXIT

for page in "$@"; do
  file=$man_dir/$page
  [ -f "$file" ] || fail "$file is missing"
  grep -q '@[A-Z_][A-Z_]*@' "$file" && fail "$page holds a placeholder that was not filled in"
  for device in "" -Tutf8; do
    warnings=$(groff -ww -z -man $device "$file" 2>&1)
    [ -z "$warnings" ] || fail "groff $device warns about $page:"$'\n'"$warnings"
  done
  # What lintian runs; its stderr holds the warnings.
  rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$file" 2>"$stderr")
  [ -s "$stderr" ] && fail "man warns about $page:"$'\n'"$(cat "$stderr")"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
    grep -q "^$section\$" <<<"$(col -b <<<"$rendered")" || fail "$page renders without a $section section"
  done
done

# The options of the page are the tags of the entries (the line after .TP
# or .TQ) in its OPTIONS section.
page_options() {
  awk '/^\.SH/ { options = ($0 ~ /^\.SH "?OPTIONS"?$/) }
       options && tag { print } { tag = options && /^\.T[PQ]/ }' "$1" |
    sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' | grep -o -- '--[a-z0-9][a-z0-9-]*' | sort -u
}
page=$man_dir/corvantis-classify.1
missing=$(comm -23 <(help_options "$program") <(page_options "$page"))
[ -z "$missing" ] || fail "corvantis-classify.1 lacks options that --help names:"$'\n'"$missing"
unknown=$(comm -13 <(help_options "$program") <(page_options "$page"))
[ -z "$unknown" ] || fail "corvantis-classify.1 names options that --help does not:"$'\n'"$unknown"
echo "manual pages: $* render cleanly; the batch tool's page names all $(help_options "$program" | wc -l) options"
