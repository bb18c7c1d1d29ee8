#!/usr/bin/env bash
# Formats the C and C++ sources by the .clang-format files of the tree.
#
#   bash scripts/format.sh [PATH...]           rewrites the files in place
#   bash scripts/format.sh --check [PATH...]   changes nothing; lists the files
#                                              that are not formatted and fails
#
# Only files git tracks are touched (all of them when no PATH is given, else
# those below each PATH). Generated tables carry a .clang-format of their
# own that switches formatting off.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
command -v clang-format >/dev/null 2>&1 || { echo "format.sh: clang-format is missing (bash scripts/setup.sh installs it)" >&2; exit 2; }

mapfile -t files < <(git ls-files -- "$@" | grep -E '\.(c|cc|cpp|h|hpp)$' || true)
[ ${#files[@]} -gt 0 ] || { echo "format.sh: no C or C++ files under ${*:-.}" >&2; exit 2; }

if [ "$check" -eq 0 ]; then
  clang-format -i --style=file "${files[@]}"
  exit 0
fi

unformatted=0
for f in "${files[@]}"; do
  lines=$(clang-format --style=file --dry-run "$f" 2>&1 | grep -cE "^$f:[0-9]+:[0-9]+: (warning|error)" || true)
  if [ "$lines" -gt 0 ]; then
    echo "not formatted: $f ($lines place(s))"
    unformatted=$((unformatted + 1))
  fi
done
if [ "$unformatted" -gt 0 ]; then
  echo "format.sh: $unformatted of ${#files[@]} files are not formatted; run bash scripts/format.sh"
  exit 1
fi
echo "format.sh: all ${#files[@]} files are formatted"
