#!/usr/bin/env bash
# cmake --install of the package build into a staging prefix, then C
# programs built against that tree alone: examples/list-pads.c once through
# pkg-config and once through find_package(tovarine-ostrevane), the graphics
# example through each library's own entry, and every public header as
# strict C. The programs run against a virtual pad started by the installed
# launcher.
source "$(dirname "$0")/common.sh"
needs_package_build

rm -rf "$stage" "$work/consumer" && mkdir -p "$work/consumer"
echo "== cmake --install"
must "cmake --install" quietly "$work/install-tree.log" cmake --install "$package_build" --prefix "$stage"
libdir=$stage/$(cache_value CMAKE_INSTALL_LIBDIR)
launcher=$stage/bin/tovarine-virtual-pad
for file in "$libdir/libtovarine-ostrevane.so.$version" "$libdir/libtovarine-graphics.so.$version" \
            "$stage/include/tovarine/ostrevane.h" "$stage/include/tovarine/graphics.h" \
            "$stage/lib/udev/rules.d/70-tovarine-pads.rules" "$launcher"; do
  [ -e "$file" ] || fail "not installed: $file"
done
expect_equal "RUNPATH of libtovarine-ostrevane.so" \
  "$(readelf -d "$libdir/libtovarine-ostrevane.so" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')" '$ORIGIN'
for library in tovarine-ostrevane tovarine-graphics; do
  soname=$(readelf -d "$libdir/lib$library.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  expect_equal "SONAME of lib$library.so" "$soname" "lib$library.so.${version%%.*}"
  [ "$(readlink "$libdir/lib$library.so.${version%%.*}")" = "lib$library.so.$version" ] ||
    fail "lib$library.so.${version%%.*} does not link to lib$library.so.$version"
done

# run_example WHAT PROGRAM: list-pads must find the one virtual pad.
run_example() {
  local output
  output=$("$launcher" --pads 1 -- env LD_LIBRARY_PATH="$libdir" "$2") || { fail "$1 failed"; return; }
  grep -q '^1 pad(s) found$' <<<"$output" && grep -q 'vendor: 0x3a1f' <<<"$output" ||
    fail "$1 printed: $output"
}
# uses_sonames WHAT PROGRAM LIBRARY...: PROGRAM needs each LIBRARY by its SONAME
uses_sonames() {
  local what=$1 program=$2 needed; shift 2
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  for library in "$@"; do
    grep -qxF "lib$library.so.${version%%.*}" <<<"$needed" || fail "$what does not need lib$library.so.${version%%.*}"
  done
}
# draws WHAT PROGRAM: graphics-draw writes a 240 x 64 BMP image
draws() {
  local image=$work/consumer/$1.bmp
  LD_LIBRARY_PATH="$libdir" "$2" "$image" >/dev/null || { fail "$1 failed"; return; }
  [ "$(head -c 2 "$image")" = "BM" ] || fail "$1 wrote no BMP image"
}

echo "== through pkg-config"
export PKG_CONFIG_PATH=$libdir/pkgconfig
expect_equal "pkg-config version" "$(pkg-config --modversion tovarine-ostrevane)" "$version"
expect_equal "pkg-config version" "$(pkg-config --modversion tovarine-graphics)" "$version"
expect_equal "pkg-config prefix" "$(pkg-config --variable=prefix tovarine-ostrevane)" "$stage"
cc -std=c11 -pedantic -Werror -Wall -c "$repo/tests/api/headers.c" -o "$work/consumer/headers.o" \
  $(pkg-config --cflags tovarine-ostrevane) || fail "the installed headers do not compile as strict C"
# shellcheck disable=SC2046  # pkg-config's words are separate arguments
if cc "$repo/examples/list-pads.c" -o "$work/consumer/list-pads-pkgconfig" $(pkg-config --cflags --libs tovarine-ostrevane); then
  uses_sonames "list-pads (pkg-config)" "$work/consumer/list-pads-pkgconfig" tovarine-ostrevane
  run_example "list-pads (pkg-config)" "$work/consumer/list-pads-pkgconfig"
else
  fail "list-pads.c does not build through pkg-config tovarine-ostrevane"
fi
if cc "$repo/examples/graphics-draw.c" -o "$work/consumer/graphics-draw-pkgconfig" $(pkg-config --cflags --libs tovarine-graphics); then
  draws "graphics-draw (pkg-config)" "$work/consumer/graphics-draw-pkgconfig"
else
  fail "graphics-draw.c does not build through pkg-config tovarine-graphics"
fi
unset PKG_CONFIG_PATH

echo "== through find_package"
if quietly "$work/consumer.log" cmake -S "$repo/tests/packaging/consumer" -B "$work/consumer/cmake" \
     -DCMAKE_PREFIX_PATH="$stage" -DEXAMPLES="$repo/examples" &&
   quietly "$work/consumer.log" cmake --build "$work/consumer/cmake"; then
  expect_equal "package found at" "$(sed -n 's/^tovarine-ostrevane_DIR:PATH=//p' "$work/consumer/cmake/CMakeCache.txt")" \
    "$libdir/cmake/tovarine-ostrevane"
  uses_sonames "list-pads (find_package)" "$work/consumer/cmake/list-pads" tovarine-ostrevane
  uses_sonames "graphics-draw (find_package)" "$work/consumer/cmake/graphics-draw" tovarine-graphics
  run_example "list-pads (find_package)" "$work/consumer/cmake/list-pads"
  # The program's RUNPATH names the device library's folder only: the device
  # library finds its graphics sibling through its own RUNPATH ($ORIGIN).
  output=$("$launcher" --pads 1 -- env -u LD_LIBRARY_PATH "$work/consumer/cmake/list-pads") ||
    fail "list-pads (find_package) does not run without LD_LIBRARY_PATH: $output"
  draws "graphics-draw (find_package)" "$work/consumer/cmake/graphics-draw"
else
  fail "the examples do not build through find_package(tovarine-ostrevane)"
fi
finish
