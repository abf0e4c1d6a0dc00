#!/bin/sh
# manifest_test.sh SOURCE
# The source release is made of the files packaging/MANIFEST lists
# (cmake/dist.cmake), which must be every file git tracks, and no other.
# Skipped (77) where SOURCE is not the top of a git work tree, as in an
# unpacked source release.
set -u
command -v git >/dev/null 2>&1 || { echo "git is not installed: skipped"; exit 77; }
top=$(git -C "$1" rev-parse --show-toplevel 2>/dev/null) || top=""
if [ "$top" != "$(cd "$1" && pwd -P)" ]; then
  echo "$1 is not a git work tree of its own: skipped"
  exit 77
fi
tracked=$(mktemp)
trap 'rm -f "$tracked"' EXIT
git -C "$1" ls-files >"$tracked" || exit 1
if ! diff "$tracked" "$1/packaging/MANIFEST"; then
  echo "packaging/MANIFEST is not the list of the files git tracks (<: tracked, >: listed): make it with"
  echo "  git ls-files > packaging/MANIFEST"
  exit 1
fi
