#!/usr/bin/env bash
# Builds the Debian package from a built tree, lints it, unpacks it into a
# scratch root, composes its AppStream data as a software centre does, and
# runs both programs from there.
# usage: debian_package_test.sh BUILD_DIR OUT_DIR VERSION SOURCE_DIR
# Leaves the package, its listing (contents.txt) and lintian's report
# (lintian.txt) and the compose run's output (compose/) in OUT_DIR.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$1 out=$2 version=$3 source_dir=$4

rm -rf "$out"
mkdir -p "$out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  fail "cpack failed:"$'\n'"$(tail -30 "$out/cpack.log")"
deb=$out/corvantis_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "cpack wrote no $deb:"$'\n'"$(ls "$out")"

dpkg-deb -c "$deb" >"$out/contents.txt"
icons=()
for size in 16 32 48 64 128 256 512; do icons+=("./usr/share/icons/hicolor/${size}x${size}/apps/corvantis.png"); done
for path in \
  ./usr/bin/corvantis ./usr/bin/corvantis-classify \
  ./usr/libexec/corvantis/corvantis ./usr/libexec/corvantis/corvantis-classify \
  ./usr/libexec/corvantis/help.txt \
  ./usr/share/man/man1/corvantis.1.gz ./usr/share/man/man1/corvantis-classify.1.gz \
  ./usr/share/bash-completion/completions/corvantis-classify \
  ./usr/share/applications/corvantis.desktop \
  ./usr/share/icons/hicolor/scalable/apps/corvantis.svg "${icons[@]}" \
  ./usr/share/metainfo/app.corvantis.corvantis.metainfo.xml \
  ./usr/share/doc/corvantis/copyright ./usr/share/doc/corvantis/changelog.gz; do
  grep -q " $path\$" "$out/contents.txt" || fail "the package lacks $path"
done
grep -q ' ./usr/libexec/corvantis/wordlist.txt -> ../../share/dict/american-english$' "$out/contents.txt" ||
  fail "wordlist.txt is not a link to Debian's wamerican list:"$'\n'"$(grep wordlist "$out/contents.txt")"

depends=$(dpkg-deb -f "$deb" Depends)
for dependency in wamerican libicu libqt6widgets6 libc6; do
  grep -q "\b$dependency" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done

# The versions a new release must bump together.
changelog_version=$(dpkg-parsechangelog -l "$source_dir/dist/debian/changelog" -S Version)
[ "$changelog_version" = "$version" ] ||
  fail "dist/debian/changelog starts at $changelog_version, the project is at $version"
release=$(grep -o '<release version="[^"]*"' "$source_dir/dist/corvantis.metainfo.xml.in" | head -1)
[ "$release" = "<release version=\"$version\"" ] ||
  fail "the metainfo's newest release is $release, the project is at $version"

# Errors and warnings fail; lintian's informational tags are shown only.
lintian --display-info "$deb" 2>&1 | grep -v '^running with root privileges' >"$out/lintian.txt" || true
if grep -E '^[EW]: ' "$out/lintian.txt"; then
  fail "lintian reports errors or warnings (see above)"
fi

root=$out/root
dpkg -x "$deb" "$root"
# The metainfo together with the menu entry and icons it refers to.
report=$(appstreamcli validate-tree --no-net --strict "$root" 2>&1) ||
  fail "appstreamcli validate-tree on the unpacked package:"$'\n'"$report"
# What a software centre makes of the package: the component with its icons
# (it drops a component without an icon of 64 px or more).
report=$(appstreamcli compose --no-net --no-color --origin=corvantis \
  --result-root="$out/compose" "$root" 2>&1) ||
  fail "appstreamcli compose on the unpacked package:"$'\n'"$report"
grep -qiE '^ *(E|W): |failed' <<<"$report" && fail "appstreamcli compose reports problems:"$'\n'"$report"
for size in 64x64 128x128; do
  [ -f "$out/compose/usr/share/swcatalog/icons/corvantis/$size/app.corvantis.corvantis.png" ] ||
    fail "appstreamcli compose made no $size icon:"$'\n'"$(find "$out/compose" -type f)"
done
got=$("$root/usr/bin/corvantis-classify" --version) || fail "corvantis-classify --version from the package failed"
[ "$got" = "corvantis-classify $version" ] || fail "corvantis-classify --version says '$got'"
printf 'bestdeal.com\n' >"$out/domains.txt"
printf 'best\ndeal\n' >"$out/words.txt"
got=$("$root/usr/bin/corvantis-classify" --wordlist1 "$out/words.txt" "$out/domains.txt" 2>/dev/null) ||
  fail "corvantis-classify from the package failed"
[ "$got" = $'TwoWord\tBestDeal.com' ] || fail "corvantis-classify from the package wrote '$got'"
# Still running after two seconds: it started and shows its window.
status=0
QT_QPA_PLATFORM=offscreen timeout 2 "$root/usr/bin/corvantis" >"$out/corvantis.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || fail "corvantis from the package ended with status $status:"$'\n'"$(cat "$out/corvantis.log")"

echo "Debian package: $deb"
echo "lintian: $(grep -c . "$out/lintian.txt" || true) lines, no error or warning"
