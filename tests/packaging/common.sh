# Shared by the packaging tests, which run one after the other on one build:
# npm_package.sh packs the npm package and installs it into a fresh
# application, whose build (configured for the /usr prefix) then serves
# installed_tree.sh (cmake --install) and debian_packages.sh (cpack).
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$repo/build-package
app=$work/app
package_build=$app/node_modules/tovarine-ostrevane/build
stage=$work/stage
version=$(node -p "require('$repo/package.json').version")
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
finish() {  # the script's status: 0 when every check passed
  [ "$failures" -eq 0 ] && { echo "all checks passed"; exit 0; }
  echo "$failures check(s) failed" >&2
  exit 1
}
must() {  # must DESCRIPTION COMMAND...: a step the later checks need; stops the script when it fails
  local what=$1; shift
  "$@" || { fail "$what"; finish; }
}
quietly() {  # quietly LOG COMMAND...: output to LOG, shown only when it fails
  local log=$1; shift
  "$@" >"$log" 2>&1 || { tail -n 60 "$log" >&2; return 1; }
}
expect_equal() {  # expect_equal WHAT ACTUAL EXPECTED
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}
expect_line() {  # expect_line WHAT FILE LINE: FILE holds LINE exactly
  grep -qxF -- "$3" "$2" || fail "$1: no line '$3' in $2"
}
expect_no_line() {  # expect_no_line WHAT FILE REGEX: no line of FILE matches REGEX
  local hit
  hit=$(grep -E -m 1 -- "$3" "$2") && fail "$1: '$hit' in $2"
}
needs_package_build() {
  [ -f "$package_build/CMakeCache.txt" ] || { fail "no package build in $package_build: run npm_package.sh first"; finish; }
}
cache_value() {  # cache_value NAME: a variable of the package build's CMake cache
  sed -n "s/^$1:[A-Z]*=//p" "$package_build/CMakeCache.txt"
}
