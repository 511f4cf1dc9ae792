# SPDX-License-Identifier: GPL-2.0-or-later
# A virtual display of a script's own, and a wait for a window on it; sourced (POSIX sh) by the
# scripts and by the window's tests:
#
#   . scripts/lib/virtual-display.sh
#   start_virtual_display || exit 1   # exports DISPLAY; stop_virtual_display ends it
#   wid=$(wait_for_window '^Chirpex$' 600) || exit 1
#
# Xvfb picks a free display number itself and names it once it is ready (-displayfd), so
# displays started side by side never race for the same number.

# Starts Xvfb with a screen of $1 (1600x1000 unless given) and points DISPLAY at it; its process
# is $virtual_display_pid. Fails when no display came within ten seconds.
start_virtual_display() {
  virtual_display_file=$(mktemp)
  Xvfb -displayfd 3 -nolisten tcp -screen 0 "${1:-1600x1000}x24" 3>"$virtual_display_file" \
    >/dev/null 2>&1 &
  virtual_display_pid=$!
  virtual_display_wait=0
  while [ ! -s "$virtual_display_file" ] && [ "$virtual_display_wait" -lt 200 ]; do
    kill -0 "$virtual_display_pid" 2>/dev/null || break
    virtual_display_wait=$((virtual_display_wait + 1))
    sleep 0.05
  done
  if [ ! -s "$virtual_display_file" ]; then
    rm -f "$virtual_display_file"
    stop_virtual_display
    return 1
  fi
  DISPLAY=":$(cat "$virtual_display_file")"
  export DISPLAY
  rm -f "$virtual_display_file"
}

stop_virtual_display() {
  [ -z "${virtual_display_pid:-}" ] || kill "$virtual_display_pid" 2>/dev/null || true
  virtual_display_pid=""
}

# Prints the first visible window whose name matches $1, waited for up to $2 tenths of a second
# (10 s unless given); fails when none came.
wait_for_window() {
  window_wait=0
  while [ "$window_wait" -lt "${2:-100}" ]; do
    window_found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    if [ -n "$window_found" ]; then
      echo "$window_found"
      return 0
    fi
    window_wait=$((window_wait + 1))
    sleep 0.1
  done
  return 1
}
