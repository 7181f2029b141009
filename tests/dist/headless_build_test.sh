#!/usr/bin/env bash
# Configures the batch tool alone (no window, tests or benchmarks) in a
# scratch folder, with Debian's build flags as its package is built, and
# checks that no Qt, GoogleTest or Google Benchmark package is even looked
# for, that the program links no Qt library, and that it is hardened.
# The folder is kept between runs so that only changed sources recompile;
# its cache is dropped, so every run configures from nothing.
# usage: headless_build_test.sh SOURCE_DIR SCRATCH_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source_dir=$1 build=$2

mkdir -p "$build"
rm -f "$build/CMakeCache.txt"
# A package that is disabled but still asked for REQUIRED stops cmake.
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCORVANTIS_GUI=OFF -DCORVANTIS_TESTS=OFF -DCORVANTIS_BENCH=OFF -DCORVANTIS_DEBIAN_BUILDFLAGS=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$build/configure.log" 2>&1 ||
  fail "the headless configure failed:"$'\n'"$(tail -20 "$build/configure.log")"

found=$(grep -E '^(Qt6|GTest|benchmark)[A-Za-z]*_DIR:' "$build/CMakeCache.txt" | grep -v -- '-NOTFOUND$' || true)
[ -z "$found" ] || fail "the headless configure found packages it does not need:"$'\n'"$found"

cmake --build "$build" --target corvantis-classify >"$build/build.log" 2>&1 ||
  fail "building corvantis-classify headless failed:"$'\n'"$(tail -30 "$build/build.log")"
program=$build/bin/corvantis-classify
needed=$(readelf -d "$program" | grep NEEDED) || fail "readelf shows no NEEDED entry of $program"
grep -qi 'libQt' <<<"$needed" && fail "the headless corvantis-classify needs Qt:"$'\n'"$needed"
grep -q 'libicu' <<<"$needed" || fail "the headless corvantis-classify does not link ICU:"$'\n'"$needed"
ldd "$program" | grep -qi 'libQt' && fail "the headless corvantis-classify loads Qt:"$'\n'"$(ldd "$program")"
check_hardened "$program"

printf 'bestdeal.com\nzzqx.com\n' >"$build/domains.txt"
printf 'best\ndeal\n' >"$build/words.txt"
out=$("$program" --wordlist1 "$build/words.txt" "$build/domains.txt" 2>/dev/null) ||
  fail "the headless corvantis-classify failed"
[ "$out" = $'TwoWord\tBestDeal.com\nOther\tzzqx.com' ] || fail "the headless corvantis-classify wrote:"$'\n'"$out"
echo "headless build: corvantis-classify links $(grep -o '\[.*\]' <<<"$needed" | tr -d '[]' | tr '\n' ' ')"
