#!/bin/sh
# Fails when a C++ source of the tree is not formatted as .clang-format says.
set -eu
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "clang-format: every source is formatted"
