#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows program's window under wine on a virtual display, driven with xdotool: it opens,
# the demo encodes, Save through the shell's save dialog writes the WAV that the command line
# writes for the same message, the dialog asks before replacing it, Alt+F4 ends the program with
# status 0; a window that cannot open says why in a message box. With DIALOG_PROBE (the tests'
# program that shows one dialog alone), the open dialog too: a file named outside ASCII comes back
# as UTF-8, a missing one is refused in the dialog, Escape is a cancel. Screenshots go to SHOT_DIR.
#
#   scripts/check-windows-window.sh WINDOWS_PROGRAM [SHOT_DIR [DIALOG_PROBE]]
#
# What wine cannot show, and so is not checked here: the save dialog's suggested name (wine's
# dialog shows it, then clears it once its folder view has loaded), its refusal of a read-only file (wine's dialog returns one,
# and wine's MoveFileExW replaces it), the icon in a title bar or taskbar (no window manager), the
# per-monitor DPI awareness, and a console that goes away when started from a console.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
program="$(realpath "$1")"
shots="${2:-$(dirname "$program")/window-shots}"
probe="${3:+$(realpath "$3")}"
mkdir -p "$shots"
work="$(mktemp -d)"
run="$here/run-wine.sh"
# A wine prefix of its own: wine's desktop process, started by the first program of a session,
# keeps the display it found then, and the test programs before this ran without one.
export CHIRPEX_WINEPREFIX="$work/wine"

. "$here/lib/virtual-display.sh"
window_pid=""
finish() {
  [ -z "$window_pid" ] || kill "$window_pid" 2>/dev/null || true
  WINEPREFIX="$CHIRPEX_WINEPREFIX" /usr/lib/wine/wineserver -k 2>/dev/null || true
  stop_virtual_display
  rm -rf "$work"
}
trap finish EXIT
start_virtual_display || { echo "window under wine: no virtual display" >&2; exit 1; }

fail() {
  echo "window under wine: $*" >&2
  import -window root "$shots/failure.png" 2>/dev/null || true
  exit 1
}
# A visible window that is none of the given ones nor the desktop's, which fills the screen
# (wine's questions and message boxes have no name).
other_window() {
  local w size
  for _ in $(seq 50); do
    for w in $(xdotool search --onlyvisible --name '^' 2>/dev/null); do
      case " $* " in *" $w "*) continue ;; esac
      size="$(xwininfo -id "$w" 2>/dev/null | sed -n 's/.*-geometry \([0-9]*x[0-9]*\).*/\1/p')"
      case "$size" in "" | 1x1 | 1600x1000) continue ;; esac
      echo "$w"
      return 0
    done
    sleep 0.1
  done
  return 1
}
gone() {  # window id, tenths of a second
  for _ in $(seq "$2"); do
    xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
    xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.1
  done
  return 1
}
# Escape in a dialog, again until it is gone: a key sent just as a box over it closes can reach
# no window, as nothing hands the focus back without a window manager.
cancel() {  # window id
  for _ in $(seq 5); do
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    xdotool key Escape
    gone "$1" 20 && return 0
  done
  return 1
}
# The status of the program started last, waited for up to $1 tenths of a second.
ended() {
  for _ in $(seq "$1"); do
    kill -0 "$window_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$window_pid" 2>/dev/null && return 124
  local status=0
  wait "$window_pid" || status=$?
  window_pid=""
  return "$status"
}
# wine shows a Linux path as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The command line's WAV of the demo's message: what Save must write.
(cd "$work" && "$run" "$program" encode --text 'Hello from Atlanta' -o cli.wav >/dev/null 2>&1) ||
  fail "the command line did not encode"

CHIRPEX_DEMO=1 "$run" "$program" >"$work/window.out" 2>&1 &
window_pid=$!
wid="$(wait_for_window '^Chirpex$' 600)" || fail "no window"
sleep 2  # the demo's two frames

# The points of the window's first layout, which the Linux window's tests click too.
. "$here/../tests/gui/window_points.sh"
# Clicks Save WAV, at its place in the window's first layout, until the save dialog opens (a
# click while the encoding still runs finds the button disabled), and names the dialog's window.
open_save_dialog() {
  local found
  for _ in $(seq 10); do
    xdotool mousemove --window "$wid" $save click 1
    found="$(wait_for_window '^Save$' 30)" && { echo "$found"; return 0; }
  done
  return 1
}
# Replaces the name in the dialog's field with a Linux path, and confirms.
save_as() {
  xdotool windowfocus --sync "$dialog"
  xdotool key ctrl+a
  xdotool type --delay 10 "$(windows_path "$1")"
  xdotool key Return
}

dialog="$(open_save_dialog)" || fail "no save dialog"
import -window root "$shots/save-dialog.png"
# Typed without an extension: the dialog's default extension adds ".wav".
save_as "$work/demo"
gone "$dialog" 100 || fail "the save dialog stayed"
for _ in $(seq 100); do
  [ -f "$work/demo.wav" ] && cmp -s "$work/cli.wav" "$work/demo.wav" && break
  sleep 0.1
done
cmp "$work/cli.wav" "$work/demo.wav" || fail "the saved WAV differs from the command line's"
import -window root "$shots/window.png"

# The same name again: the dialog asks before replacing, and No leaves the file as it is.
before="$(stat -c %Y.%s "$work/demo.wav")"
sleep 1.1  # a replaced file would show a later time
dialog="$(open_save_dialog)" || fail "no second save dialog"
save_as "$work/demo.wav"
prompt="$(other_window "$wid" "$dialog")" || fail "no question before replacing demo.wav"
sleep 0.5
import -window root "$shots/replace-prompt.png"
xdotool windowfocus --sync "$prompt"
xdotool key n
gone "$prompt" 50 || fail "the question stayed after No"
cancel "$dialog" || fail "the save dialog stayed after Escape"
[ "$(stat -c %Y.%s "$work/demo.wav")" = "$before" ] || fail "No replaced demo.wav"

# Alt+F4 is the window's close, as Windows gives it.
xdotool windowfocus --sync "$wid"
xdotool key alt+F4
status=0
ended 100 || status=$?
[ "$status" -eq 0 ] || fail "Alt+F4 ended the program with status $status: $(cat "$work/window.out")"

# No video driver SDL knows of: the window cannot open, and a message box says why, since the
# console is gone by then; its OK ends the program with status 1.
SDL_VIDEODRIVER=none "$run" "$program" >"$work/failed.out" 2>&1 &
window_pid=$!
box="$(wait_for_window '^Chirpex$' 300)" || fail "no message box when the window cannot open"
import -window root "$shots/message-box.png"
xdotool windowfocus --sync "$box"
xdotool key Return
status=0
ended 100 || status=$?
[ "$status" -eq 1 ] || fail "a window that cannot open ended with status $status"
grep -q '^cannot open the window' "$work/failed.out" ||
  fail "standard error did not say why: $(cat "$work/failed.out")"

# The open dialog, shown by the probe alone: a name it must refuse, then one outside ASCII.
open_dialog() {
  "$run" "$probe" open "WAV audio" wav >"$work/probe.out" 2>&1 &
  window_pid=$!
  dialog="$(wait_for_window '^Open$' 300)" || fail "no open dialog"
  sleep 1  # mapped is not yet ready for keys
  xdotool windowfocus --sync "$dialog"
  xdotool key ctrl+a
}
probe_said() {
  ended 100 || fail "the probe did not end well: $(cat "$work/probe.out")"
  [ "$(tr -d '\r' <"$work/probe.out")" = "$1" ] || fail "the open dialog gave $(cat "$work/probe.out")"
}
if [ -n "$probe" ]; then
  mkdir -p "$work/open"
  : >"$work/open/é→.wav"

  # A file that is not there is refused in the dialog, which stays; Escape then cancels.
  open_dialog
  xdotool type --delay 10 "$(windows_path "$work/open/missing.wav")"
  xdotool key Return
  refusal="$(other_window "$dialog")" || fail "the open dialog took a file that is not there"
  sleep 0.5
  import -window root "$shots/open-missing.png"
  xdotool windowfocus --sync "$refusal"
  xdotool key Return
  gone "$refusal" 50 || fail "the refusal stayed"
  cancel "$dialog" || fail "the open dialog stayed after Escape"
  probe_said "cancelled"

  # Typed slowly: each character outside the keyboard's map is a new mapping wine must see.
  open_dialog
  xdotool type --delay 120 "$(windows_path "$work/open/é→.wav")"
  xdotool key Return
  probe_said "chosen $(windows_path "$work/open/é→.wav")"
fi

echo "window under wine: opens, saves what the command line writes, asks before replacing," \
  "closes on Alt+F4, reports a failed start in a message box${probe:+; the open dialog gives}" \
  "${probe:+UTF-8, refuses a missing file and cancels on Escape} (screenshots in $shots)"
