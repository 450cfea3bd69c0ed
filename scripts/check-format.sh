#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from the root .clang-format.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.def' 2>/dev/null || find . -name '*.cpp' -o -name '*.h' -o -name '*.def')
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "Files above differ from .clang-format: run clang-format -i on them." >&2
  exit 1
fi
