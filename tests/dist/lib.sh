# Shared by the shell tests of tests/dist: failing with a message, the
# option names that `corvantis-classify --help` shows, and the hardening of
# a binary.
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

# check_hardened BINARY: fails unless BINARY was built with Debian's
# hardening flags: position-independent, RELRO with BIND_NOW, the stack
# protector and FORTIFY_SOURCE's checked functions. (lintian's hardening
# tags say the same of a package; this says it of a build.)
check_hardened() {
  local binary=$1 symbols
  readelf -hW "$binary" | grep -q 'Type: *DYN' || fail "$binary is not position-independent"
  readelf -lW "$binary" | grep -q GNU_RELRO || fail "$binary has no RELRO segment"
  readelf -dW "$binary" | grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*\bNOW\b' ||
    fail "$binary is not linked with BIND_NOW (-z now)"
  symbols=$(readelf --dyn-syms -W "$binary")
  grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$binary has no stack protector (no __stack_chk_fail)"
  grep -qE ' __[a-z0-9_]+_chk(@| |$)' <<<"$symbols" ||
    fail "$binary calls no FORTIFY_SOURCE function (no __*_chk)"
}
