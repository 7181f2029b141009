#!/usr/bin/env bash
# Builds the two Debian packages from a built tree, lints them, checks what
# each holds and depends on, composes their AppStream data as a software
# centre does, unpacks them into a scratch root and runs both programs from
# there. A tree built with Debian's build flags (CORVANTIS_DEBIAN_BUILDFLAGS,
# as scripts/package builds) must pass every hardening check too.
# usage: debian_package_test.sh BUILD_DIR OUT_DIR VERSION SOURCE_DIR
# Leaves the packages, their listings (contents-*.txt), lintian's report
# (lintian.txt) and the compose run's output (compose/) in OUT_DIR.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$1 out=$2 version=$3 source_dir=$4

rm -rf "$out"
mkdir -p "$out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  fail "cpack failed:"$'\n'"$(tail -30 "$out/cpack.log")"
arch=$(dpkg --print-architecture)
classify_deb=$out/corvantis-classify_${version}_${arch}.deb
window_deb=$out/corvantis_${version}_${arch}.deb
for deb in "$classify_deb" "$window_deb"; do
  [ -f "$deb" ] || fail "cpack wrote no $deb:"$'\n'"$(ls "$out")"
done

# has_paths PACKAGE LISTING PATH...: each PATH is in the package.
has_paths() {
  local package=$1 listing=$2 path
  shift 2
  for path in "$@"; do
    grep -q " $path\$" "$listing" || fail "$package lacks $path"
  done
}
dpkg-deb -c "$classify_deb" >"$out/contents-classify.txt"
dpkg-deb -c "$window_deb" >"$out/contents-window.txt"
has_paths corvantis-classify "$out/contents-classify.txt" \
  ./usr/bin/corvantis-classify ./usr/libexec/corvantis/corvantis-classify \
  ./usr/libexec/corvantis/help.txt ./usr/libexec/corvantis/reading.model \
  ./usr/share/man/man1/corvantis-classify.1.gz \
  ./usr/share/bash-completion/completions/corvantis-classify \
  ./usr/share/lintian/overrides/corvantis-classify \
  ./usr/share/doc/corvantis-classify/copyright ./usr/share/doc/corvantis-classify/changelog.gz
grep -q ' ./usr/libexec/corvantis/wordlist.txt -> ../../share/dict/american-english$' "$out/contents-classify.txt" ||
  fail "wordlist.txt is not a link to Debian's wamerican list:"$'\n'"$(grep wordlist "$out/contents-classify.txt")"
icons=()
for size in 16 32 48 64 128 256 512; do icons+=("./usr/share/icons/hicolor/${size}x${size}/apps/corvantis.png"); done
has_paths corvantis "$out/contents-window.txt" \
  ./usr/bin/corvantis ./usr/libexec/corvantis/corvantis \
  ./usr/share/man/man1/corvantis.1.gz \
  ./usr/share/applications/corvantis.desktop \
  ./usr/share/icons/hicolor/scalable/apps/corvantis.svg "${icons[@]}" \
  ./usr/share/metainfo/app.corvantis.corvantis.metainfo.xml \
  ./usr/share/doc/corvantis/copyright ./usr/share/doc/corvantis/changelog.gz
# No file in both: dpkg would refuse to install the second.
files() { awk '$1 !~ /^d/ { print $6 }' "$1" | sort; }
shared=$(comm -12 <(files "$out/contents-classify.txt") <(files "$out/contents-window.txt"))
[ -z "$shared" ] || fail "both packages hold:"$'\n'"$shared"

# The batch tool's package pulls in nothing of Qt or a desktop.
depends=$(dpkg-deb -f "$classify_deb" Depends)
for dependency in wamerican libicu libarchive libc6; do
  grep -q "\b$dependency" <<<"$depends" || fail "corvantis-classify's Depends lacks $dependency: $depends"
done
desktop=$(tr ',' '\n' <<<"$depends" | grep -Ei 'qt|libx|libgl|libegl|libopengl|libxcb|wayland|fontconfig|freetype|font|libglib' || true)
[ -z "$desktop" ] || fail "corvantis-classify depends on desktop libraries:"$'\n'"$desktop"
depends=$(dpkg-deb -f "$window_deb" Depends)
for dependency in "corvantis-classify (= $version)" libqt6widgets6 libc6; do
  grep -qF "$dependency" <<<"$depends" || fail "corvantis's Depends lacks $dependency: $depends"
done

# The versions a new release must bump together.
changelog_version=$(dpkg-parsechangelog -l "$source_dir/dist/debian/changelog" -S Version)
[ "$changelog_version" = "$version" ] ||
  fail "dist/debian/changelog starts at $changelog_version, the project is at $version"
release=$(grep -o '<release version="[^"]*"' "$source_dir/dist/corvantis.metainfo.xml.in" | head -1)
[ "$release" = "<release version=\"$version\"" ] ||
  fail "the metainfo's newest release is $release, the project is at $version"

# Errors and warnings fail; lintian's informational tags are shown only,
# but for a hardened build its hardening tags fail too, whatever their level.
hardened=""
grep -q '^CORVANTIS_DEBIAN_BUILDFLAGS:BOOL=ON$' "$build/CMakeCache.txt" && hardened=1
lintian --display-info "$classify_deb" "$window_deb" 2>&1 |
  grep -v '^running with root privileges' >"$out/lintian.txt" || true
if grep -E '^[EW]: ' "$out/lintian.txt"; then
  fail "lintian reports errors or warnings (see above)"
fi
if [ -n "$hardened" ] && grep -E ' hardening-' "$out/lintian.txt"; then
  fail "lintian finds hardening missing (see above)"
fi

root=$out/root
dpkg -x "$classify_deb" "$out/root-classify"
dpkg -x "$classify_deb" "$root"
dpkg -x "$window_deb" "$root"
if [ -n "$hardened" ]; then
  check_hardened "$root/usr/libexec/corvantis/corvantis-classify"
  check_hardened "$root/usr/libexec/corvantis/corvantis"
fi

report=$(desktop-file-validate "$root/usr/share/applications/corvantis.desktop" 2>&1) && [ -z "$report" ] ||
  fail "desktop-file-validate on the package's menu entry:"$'\n'"$report"
# The metainfo together with the menu entry and icons it refers to.
report=$(appstreamcli validate-tree --no-net --strict "$root" 2>&1) ||
  fail "appstreamcli validate-tree on the unpacked packages:"$'\n'"$report"
# What a software centre makes of the window's package: the component with
# its icons (it drops a component without an icon of 64 px or more).
report=$(appstreamcli compose --no-net --no-color --origin=corvantis \
  --result-root="$out/compose" "$root" 2>&1) ||
  fail "appstreamcli compose on the unpacked packages:"$'\n'"$report"
grep -qiE '^ *(E|W): |failed' <<<"$report" && fail "appstreamcli compose reports problems:"$'\n'"$report"
for size in 64x64 128x128; do
  [ -f "$out/compose/usr/share/swcatalog/icons/corvantis/$size/app.corvantis.corvantis.png" ] ||
    fail "appstreamcli compose made no $size icon:"$'\n'"$(find "$out/compose" -type f)"
done

# The batch tool runs from its own package alone.
for tree in "$out/root-classify" "$root"; do
  got=$("$tree/usr/bin/corvantis-classify" --version) || fail "corvantis-classify --version from $tree failed"
  [ "$got" = "corvantis-classify $version" ] || fail "corvantis-classify --version from $tree says '$got'"
done
printf 'bestdeal.com\n' >"$out/domains.txt"
printf 'best\ndeal\n' >"$out/words.txt"
got=$("$out/root-classify/usr/bin/corvantis-classify" --wordlist1 "$out/words.txt" "$out/domains.txt" 2>/dev/null) ||
  fail "corvantis-classify from the package failed"
[ "$got" = $'TwoWord\tBestDeal.com' ] || fail "corvantis-classify from the package wrote '$got'"
got=$("$out/root-classify/usr/bin/corvantis-classify" --reading --wordlist1 "$out/words.txt" "$out/domains.txt" 2>/dev/null) ||
  fail "corvantis-classify --reading from the package failed"
[ "$got" = $'TwoWord\tBestDeal.com\tbest deal' ] || fail "corvantis-classify --reading from the package wrote '$got'"
# Still running after two seconds: it started and shows its window.
status=0
QT_QPA_PLATFORM=offscreen timeout 2 "$root/usr/bin/corvantis" >"$out/corvantis.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || fail "corvantis from the package ended with status $status:"$'\n'"$(cat "$out/corvantis.log")"

echo "Debian packages: $classify_deb $window_deb"
echo "lintian: $(grep -c . "$out/lintian.txt" || true) lines, no error or warning${hardened:+, no hardening tag}"
