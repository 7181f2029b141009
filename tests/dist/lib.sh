# Shared by the shell tests of tests/dist: failing with a message, and the
# option names that `corvantis-classify --help` shows.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# help_options PROGRAM: every --name in the usage text, sorted, one a line.
# A "--" inside a word ("xn--p1ai" in an example) starts no option.
help_options() {
  local help
  help=$("$1" --help) || fail "$1 --help exited with $?"
  grep -oE -- '(^|[^A-Za-z0-9-])--[a-z0-9][a-z0-9-]*' <<<"$help" | sed 's/^[^-]*//' | sort -u
}
