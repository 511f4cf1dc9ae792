#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# scripts/install-deps.sh run by a user who is not root, on a PATH without sudo: it must name the
# packages to install and end with status 1, not fail on a missing sudo.
#   install_deps_test.sh INSTALL_DEPS_SCRIPT
set -u
script=$1
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
  echo "becoming another user needs root and setpriv; skipped"
  exit 77
fi
# Only the tools that the script runs, so that a sudo installed here stays out of reach.
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
chmod 755 "$bin"
for tool in bash dpkg-query grep sort id; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
err=$(setpriv --reuid=65534 --regid=65534 --clear-groups \
  env -i PATH="$bin" "$bin/bash" "$script" build chirpex-no-such-package 2>&1 >/dev/null)
status=$?
expected="apt-get install chirpex-no-such-package"
if [ "$status" -ne 1 ] || [[ $err != *"$expected"* ]] || [[ $err == *sudo* ]]; then
  echo "install-deps.sh as a user without sudo: status $status, standard error: $err" >&2
  exit 1
fi
echo "named: $err"
