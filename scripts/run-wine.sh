#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs a Windows program under wine in the project's own wine prefix, made fresh when absent.
# The 64-bit loader is called directly: Debian's wrapper complains about a missing 32-bit wine
# on standard error at every start, which would spoil every comparison of error output.
set -euo pipefail
: "${CHIRPEX_WINEPREFIX:=${TMPDIR:-/tmp}/chirpex-wine-$(id -u)}"
export WINEPREFIX="$CHIRPEX_WINEPREFIX"
export WINEDEBUG=-all
# The first start would otherwise ask to install Mono and Gecko; an installer's shortcut would
# become a menu entry of this machine's desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Two first runs at once would both make the prefix.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 </dev/null
      /usr/lib/wine/wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec /usr/lib/wine/wine64 "$@"
