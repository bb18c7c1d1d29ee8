#!/usr/bin/env bash
# cpack -G DEB on the package build: three packages whose files sit where
# Debian puts them (multiarch libraries, headers under /usr/include, .pc
# files, the CMake package, the udev rule in /usr/lib/udev/rules.d/), every
# installed file in exactly one package, dependencies between them, and the
# runtime package's maintainer scripts reloading the udev rules and its
# ldconfig trigger, Multi-Arch for the library packages, shlibs that let a
# program built against this version run with any later one of the same
# SONAME, a copyright file and changelog in each, and lintian clean of errors
# and warnings.
source "$(dirname "$0")/common.sh"
needs_package_build

debs=$work/debs
rm -rf "$debs" && mkdir -p "$debs"
echo "== cpack -G DEB"
must "cpack" quietly "$work/cpack.log" cpack -G DEB --config "$package_build/CPackConfig.cmake" -B "$debs"
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
major=${version%%.*}
runtime=$debs/libtovarine-ostrevane${major}_${version}_$arch.deb
development=$debs/libtovarine-ostrevane-dev_${version}_$arch.deb
virtual_pad=$debs/tovarine-virtual-pad_${version}_$arch.deb
for deb in "$runtime" "$development" "$virtual_pad"; do
  [ -f "$deb" ] || { fail "cpack made no $(basename "$deb") (made: $(ls "$debs"/*.deb 2>/dev/null))"; finish; }
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' | sort >"$deb.txt"
done

# expect_files DEB PATH...: the package holds each PATH
expect_files() {
  local deb=$1; shift
  for path in "$@"; do expect_line "$(basename "$deb")" "$deb.txt" "$path"; done
}
lib=/usr/lib/$multiarch
expect_files "$runtime" /usr/lib/udev/rules.d/70-tovarine-pads.rules \
  "$lib/libtovarine-ostrevane.so.$version" "$lib/libtovarine-ostrevane.so.$major" \
  "$lib/libtovarine-graphics.so.$version" "$lib/libtovarine-graphics.so.$major"
expect_files "$development" "$lib/libtovarine-ostrevane.so" "$lib/libtovarine-graphics.so" \
  "$lib/pkgconfig/tovarine-ostrevane.pc" "$lib/pkgconfig/tovarine-graphics.pc" \
  "$lib/cmake/tovarine-ostrevane/tovarine-ostrevane-config.cmake" \
  "$lib/cmake/tovarine-ostrevane/tovarine-ostrevane-config-version.cmake" \
  /usr/share/tovarine-ostrevane/wireshark/tovarine.lua
for header in "$repo"/include/tovarine/*.h "$repo"/graphics/include/tovarine/*.h; do
  expect_files "$development" "/usr/include/tovarine/$(basename "$header")"
done
expect_files "$virtual_pad" /usr/bin/tovarine-virtual-pad
expect_no_line "runtime package" "$runtime.txt" '^/usr/include/|\.pc$|\.so$'

# Every file cmake --install puts in place is in exactly one package.
sed "s|^$stage/|/usr/|" "$package_build/install_manifest.txt" | sort >"$work/installed.txt"
cat "$runtime.txt" "$development.txt" "$virtual_pad.txt" | sort >"$work/packaged.txt"
missing=$(comm -23 "$work/installed.txt" "$work/packaged.txt")
[ -z "$missing" ] || fail "installed but in no package: $missing"
twice=$(uniq -d "$work/packaged.txt")
[ -z "$twice" ] || fail "in more than one package: $twice"

# The packaged .pc file names Debian's prefix.
pc=$(dpkg-deb --fsys-tarfile "$development" | tar -xO ".$lib/pkgconfig/tovarine-ostrevane.pc")
grep -qxF 'prefix=/usr' <<<"$pc" || fail "tovarine-ostrevane.pc in the package: $pc"
grep -qxF "libdir=\${prefix}/lib/$multiarch" <<<"$pc" || fail "tovarine-ostrevane.pc in the package: $pc"

# Control fields: versions, the libraries' own dependencies found by
# dpkg-shlibdeps, and the packages' dependencies on each other.
expect_equal "runtime package version" "$(dpkg-deb -f "$runtime" Version)" "$version"
for dependency in libudev1 libssl3 libstdc++6; do
  grep -q "\b$dependency\b" <<<"$(dpkg-deb -f "$runtime" Depends)" || fail "runtime package does not depend on $dependency"
done
grep -qF "libtovarine-ostrevane$major (= $version)" <<<"$(dpkg-deb -f "$development" Depends)" ||
  fail "development package depends on: $(dpkg-deb -f "$development" Depends)"
grep -q '\bumockdev\b' <<<"$(dpkg-deb -f "$virtual_pad" Depends)" ||
  fail "virtual pad package depends on: $(dpkg-deb -f "$virtual_pad" Depends)"

for deb in "$runtime" "$development"; do
  expect_equal "Multi-Arch of $(basename "$deb")" "$(dpkg-deb -f "$deb" Multi-Arch)" same
done
expect_equal "Multi-Arch of $(basename "$virtual_pad")" "$(dpkg-deb -f "$virtual_pad" Multi-Arch)" no
shlibs=$(dpkg-deb -I "$runtime" shlibs)
for library in tovarine-ostrevane tovarine-graphics; do
  grep -qxF "lib$library $major libtovarine-ostrevane$major (>= $version)" <<<"$shlibs" ||
    fail "shlibs of the runtime package: $shlibs"
done
expect_equal "runtime package triggers" "$(dpkg-deb -I "$runtime" triggers)" "activate-noawait ldconfig"
for deb in "$runtime" "$development" "$virtual_pad"; do
  name=$(dpkg-deb -f "$deb" Package)
  expect_files "$deb" "/usr/share/doc/$name/copyright" "/usr/share/doc/$name/changelog.gz"
done
expect_files "$virtual_pad" /usr/share/man/man1/tovarine-virtual-pad.1.gz

echo "== lintian"
# Errors and warnings fail; the info tags that remain are listed in the
# README's packaging notes.
lintian --fail-on error,warning --tag-display-limit 0 "$runtime" "$development" "$virtual_pad" \
  >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian"; }
grep -E '^[EW]: ' "$work/lintian.log" && fail "lintian reports errors or warnings"

echo "== maintainer scripts"
control=$work/control
rm -rf "$control" && dpkg-deb -e "$runtime" "$control"
fake=$work/fake-udevadm
mkdir -p "$fake"
reload=$'control --reload-rules\ntrigger --subsystem-match=hidraw --action=change'
# script, its argument, the fake udevadm's exit status, the udevadm calls expected
while IFS='|' read -r script argument status expected; do
  [ -x "$control/$script" ] || { fail "no executable $script in the runtime package"; continue; }
  printf '#!/bin/sh\necho "$*" >>"%s/calls"\nexit %s\n' "$fake" "$status" >"$fake/udevadm"
  chmod +x "$fake/udevadm"
  rm -f "$fake/calls"
  PATH=$fake:$PATH sh "$control/$script" "$argument" || fail "$script $argument failed (udevadm exits $status)"
  calls=$(cat "$fake/calls" 2>/dev/null)
  expect_equal "udevadm calls of $script $argument (udevadm exits $status)" "$calls" "${expected:+$reload}"
done <<'CASES'
postinst|configure|0|reload
postinst|configure|1|reload
postinst|abort-upgrade|0|
postrm|remove|0|reload
postrm|purge|1|reload
postrm|upgrade|0|
CASES
finish
