#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds each package twice from one tree and fails unless the two are equal byte for byte.
# The second build runs from a copy of the tree's tracked files in another folder, so that a
# path of the first build, a time or an order of the file system cannot pass unseen.
#   scripts/check-reproducible.sh [STAGE...]    stages: deb (all when none is named)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The tracked files as they are now, committed or not, at a path of another length and name.
copy_tree() {
  local into=$1
  mkdir -p "$into"
  git -C "$root" ls-files -z | (cd "$root" && tar --null -T - -cf -) | tar -xf - -C "$into"
}

# Says whether the two files are equal, and where they first differ when they are not.
compare() {
  local first=$1 second=$2
  if cmp -s "$first" "$second"; then
    echo "reproducible: $(basename "$first")"
    return 0
  fi
  echo "not reproducible: $first and $second differ" >&2
  cmp "$first" "$second" >&2 || true
  return 1
}

# The Debian package: the first build is scripts/package.sh's own in build-deb/; the second
# builds only what the package holds (no tests) in the copy, with the first build's time.
deb() {
  local first second copy=$scratch/second-tree-of-chirpex
  first=$("$root/scripts/package.sh")
  copy_tree "$copy"
  second=$(SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct) "$copy/scripts/package.sh")
  compare "$first" "$second" && return 0
  # What differs, for the reader of the log: the members' names, owners and times, then which
  # files' contents.
  diff <(dpkg-deb -c "$first") <(dpkg-deb -c "$second") >&2 || true
  dpkg-deb -R "$first" "$scratch/first"
  dpkg-deb -R "$second" "$scratch/second"
  diff -rq "$scratch/first" "$scratch/second" >&2 || true
  return 1
}

stages=("$@")
((${#stages[@]})) || stages=(deb)
for stage in "${stages[@]}"; do
  case $stage in
    deb) deb ;;
    *) echo "unknown stage '$stage'; stages: deb" >&2; exit 2 ;;
  esac
done
