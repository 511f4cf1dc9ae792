#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package as a user gets it: built (scripts/package.sh), linted, unpacked into a
# scratch root, and run from there, where no build tree is near to lend it files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-deb
deb=$("$root/scripts/package.sh" "$build")
echo "package: $deb"

# Every tag down to the pedantic ones fails the check; those that lintian raises by mistake are
# overridden in the package (packaging/debian/lintian-overrides.in says why). An override that
# a change of the machine code leaves unused is no fault of the package, and is not reported.
lintian --info --pedantic --fail-on error,warning,info,pedantic --suppress-tags unused-override \
  "$deb"

tmp=$(mktemp -d)
. "$root/scripts/lib/virtual-display.sh"
trap 'stop_virtual_display; rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp/root"
usr=$tmp/root/usr
bin=$usr/bin/chirpex
fail() { echo "package check failed: $*" >&2; exit 1; }

# The command line from the unpacked tree: help, a text through standard output and a file's
# bytes through -o, with settings that only the WAV carries back.
run() { "$bin" "$@" 2>"$tmp/stderr" || fail "chirpex $*: $(cat "$tmp/stderr")"; }
run help >"$tmp/help"
[ "$(head -n 1 "$tmp/help")" = "chirpex: binary to audio and back, through a lookup table" ] ||
  fail "help printed $(head -n 1 "$tmp/help")"
text='héllo, wörld ✓'
run encode --text "$text" -o "$tmp/text.wav"
[ "$(run decode "$tmp/text.wav")" = "$text" ] || fail "text round trip"
head -c 300 /dev/urandom >"$tmp/bytes"
run encode --file "$tmp/bytes" -o "$tmp/bytes.wav" --stereo --lut spread --digits 4
run decode "$tmp/bytes.wav" -o "$tmp/bytes-again"
cmp "$tmp/bytes" "$tmp/bytes-again" || fail "file round trip"

. "$build/chirpex-modules"
[ -f "$usr/$dialogs_module" ] || fail "the dialogs' module is missing"

# The window from the unpacked tree: it must open, with the module of this tree loaded, and end
# with status 0 on SIGTERM.
cat >"$tmp/window.sh" <<'EOF'
. "$root/scripts/lib/virtual-display.sh"
"$bin" >"$tmp/window.log" 2>&1 &
pid=$!
wid=$(wait_for_window '^Chirpex$' 200)
grep -F "$usr/$window_module" "/proc/$pid/maps" >/dev/null && echo loaded
kill -TERM "$pid"
wait "$pid"
echo "window ${wid:-none} status $?"
EOF
# GTK stalls or complains without these.
start_virtual_display || fail "no virtual display"
env root="$root" bin="$bin" usr="$usr" tmp="$tmp" window_module="$window_module" HOME="$tmp" \
  NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory timeout 60 sh "$tmp/window.sh" >"$tmp/window.out" 2>&1 ||
  true
stop_virtual_display
{ grep -qx loaded "$tmp/window.out" && grep -Eqx 'window [0-9]+ status 0' "$tmp/window.out"; } ||
  fail "window: $(cat "$tmp/window.out" "$tmp/window.log" 2>/dev/null)"

# What a desktop and man read.
desktop-file-validate "$usr/share/applications/chirpex.desktop"
appstreamcli validate --no-net --pedantic "$usr"/share/metainfo/*.metainfo.xml
[ -s "$usr/share/bash-completion/completions/chirpex" ] || fail "no bash completion"
for size in 48 256; do
  [ "$(identify -format '%wx%h' "$usr/share/icons/hicolor/${size}x${size}/apps/chirpex.png")" = \
    "${size}x${size}" ] || fail "icon of $size px"
done
[ -s "$usr/share/icons/hicolor/scalable/apps/chirpex.svg" ] || fail "no scalable icon"
MANWIDTH=80 man --warnings -l "$usr/share/man/man1/chirpex.1.gz" 2>"$tmp/man.err" >/dev/null
[ ! -s "$tmp/man.err" ] || fail "man: $(cat "$tmp/man.err")"
for doc in README.md copyright changelog.gz; do
  [ -s "$usr/share/doc/chirpex/$doc" ] || fail "no $doc"
done
echo "package checks passed"
