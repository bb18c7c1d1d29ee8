#!/usr/bin/env bash
# The npm package as an application gets it: npm pack, then npm install of
# the tarball into a fresh application directory (from npm's cache when it
# holds the dependencies), which, asked to build from source
# (TOVARINE_BUILD_FROM_SOURCE=1; prebuilt_package.sh tests the prebuilt
# binaries), must build the addon, the libraries and the virtual pad and
# nothing of the tests; the application then loads the
# addon from node_modules, drives a virtual pad with it, and type-checks
# against the package's typings.
source "$(dirname "$0")/common.sh"

rm -rf "$work" && mkdir -p "$app"
echo "== npm pack"
cd "$repo"
npm pack --pack-destination "$work" --json >"$work/pack.json" 2>"$work/pack.log" ||
  { cat "$work/pack.log" >&2; fail "npm pack"; finish; }
tarball=$work/$(node -p "require('$work/pack.json')[0].filename")
tar -tzf "$tarball" | sed 's|^package/||' | sort >"$work/tarball.txt"

# What the install's build needs is shown by the install itself; here: the
# tests, benchmarks, fuzzers and development scripts stay out.
expect_no_line "tarball" "$work/tarball.txt" '^(tests?|bench|fuzz|examples|demo)/'
expect_no_line "tarball" "$work/tarball.txt" '^scripts/(setup|test|demo)\.sh$|^cmake/FolderExecutables\.cmake$|^graphics/tools/'
for file in package.json index.js index.d.ts CMakeLists.txt scripts/build-addon.js udev/70-tovarine-pads.rules \
            tovarine-ostrevane.pc.in tovarine-graphics.pc.in cmake/exports.map cmake/debian/postinst \
            tools/virtual-pad/CMakeLists.txt graphics/licences/UFL-1.0.txt; do
  expect_line "tarball" "$work/tarball.txt" "$file"
done
# Publishable: not private, typings and every bin entry inside the tarball.
node -e "
  const pkg = require('$repo/package.json');
  const listed = new Set(require('fs').readFileSync('$work/tarball.txt', 'utf8').split('\n'));
  const problems = [];
  if (pkg.private) problems.push('the package is private');
  if (!pkg.files) problems.push('no files list');
  if (!listed.has(pkg.types)) problems.push('types ' + pkg.types + ' not in the tarball');
  const bins = typeof pkg.bin === 'string' ? [pkg.bin] : Object.values(pkg.bin || {});
  for (const bin of bins) if (!listed.has(bin.replace(/^\.\//, ''))) problems.push('bin ' + bin + ' not in the tarball');
  // Every file an export names, through its conditions (import, require, types, default) at any depth.
  const targets = (target) => typeof target === 'string' ? [target] : Object.values(target).flatMap(targets);
  for (const [entry, target] of Object.entries(pkg.exports || {})) {
    for (const file of targets(target)) {
      if (!file.includes('*') && !listed.has(file.replace(/^\.\//, ''))) problems.push('export ' + entry + ': ' + file + ' not in the tarball');
    }
  }
  const lock = require('$repo/package-lock.json');
  if (lock.version !== pkg.version || lock.packages[''].version !== pkg.version)
    problems.push('package-lock.json has version ' + lock.version + ', package.json ' + pkg.version);
  for (const problem of problems) console.error(problem);
  process.exit(problems.length ? 1 : 0);
" || fail "package.json is not publishable as packed"

echo "== npm install into a fresh application"
cp "$repo/tests/packaging/app/"* "$app/"
cd "$app"
install_start=$SECONDS
must "npm install of the tarball" quietly "$work/install.log" \
  env -u TOVARINE_DEVELOPMENT -u TOVARINE_ADDON_PATH -u TOVARINE_BUILD_DIR TOVARINE_BUILD_FROM_SOURCE=1 \
  TOVARINE_CMAKE_ARGS=-DCMAKE_INSTALL_PREFIX=/usr CMAKE_BUILD_PARALLEL_LEVEL="$jobs" \
  npm install --prefer-offline --no-audit --no-fund --foreground-scripts "$tarball"
echo "npm install (build from source): $((SECONDS - install_start)) s"

# No test program, benchmark, fuzzer or example is configured or built, and
# neither GoogleTest nor Google Benchmark is looked for.
for dir in tests bench fuzz examples; do
  [ ! -e "$package_build/$dir" ] || fail "the install built $dir/"
done
expect_no_line "package build cache" "$package_build/CMakeCache.txt" '^(GTest|GTEST|benchmark)_'
for target in tovarine-ostrevane.node libtovarine-ostrevane.so graphics/libtovarine-graphics.so \
              tools/virtual-pad/tovarine-virtual-pad; do
  [ -f "$package_build/$target" ] || fail "the install did not build $target"
done

echo "== the application loads the addon and drives a pad"
launcher=$package_build/tools/virtual-pad/tovarine-virtual-pad
env -u TOVARINE_ADDON_PATH TOVARINE_EXPECTED_VERSION="$version" "$launcher" --pads 1 -- node load.js ||
  fail "the application could not use the installed addon"

echo "== the application type-checks against the package's typings"
node "$repo/node_modules/typescript/bin/tsc" -p "$app/tsconfig.json" || fail "tsc refused the application"
finish
