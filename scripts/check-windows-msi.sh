#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The installer under wine, in a wine prefix of its own: it installs silently, puts the zip's
# files (chirpex.exe byte for byte) into Program Files\chirpex, a Start-menu shortcut to the
# program and an entry in the installed programs; the installed program encodes and decodes; a
# package one version higher (packed here from the zip's folder) replaces it in place; this one
# over that one is refused; an uninstall leaves no file and no registry key behind.
#   scripts/check-windows-msi.sh MSI ZIP ICON
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
msi="$(realpath "$1")" zip="$(realpath "$2")" icon="$(realpath "$3")"
work="$(mktemp -d)"
export CHIRPEX_WINEPREFIX="$work/wine"
cleanup() {
  WINEPREFIX="$CHIRPEX_WINEPREFIX" /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "windows-msi: $*" >&2
  exit 1
}
wine() { "$root/scripts/run-wine.sh" "$@"; }
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
msiexec() {  # what, package: the status, with the log kept for a failure
  local status=0
  wine msiexec "$1" "$(windows_path "$2")" /qn /l*v "$(windows_path "$work/msiexec.log")" || status=$?
  echo "$status"
}
property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v p="$2" '$1 == p {print $2}'; }
# The registry's packed form of a GUID, as the installer's own keys name products.
packed() {
  python3 -c 'import sys
g = sys.argv[1].strip("{}").replace("-", "")
swap = lambda s: "".join(s[i + 1] + s[i] for i in range(0, len(s), 2))
print(g[7::-1] + g[11:7:-1] + g[15:11:-1] + swap(g[16:]))' "$1"
}
uninstall_key() { echo "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1"; }
value() {  # key, name: empty when either is missing
  { wine reg query "$1" /v "$2" 2>/dev/null || true; } | tr -d '\r' |
    awk -v n="$2" '$1 == n {sub(/^ *[^ ]+ +[^ ]+ +/, ""); print}'
}

unzip -q "$zip" -d "$work/zip"
stage="$(find "$work/zip" -mindepth 1 -maxdepth 1 -type d)"
version="$(property "$msi" ProductVersion)"
code="$(property "$msi" ProductCode)"
upgrade="$(property "$msi" UpgradeCode)"
higher="${version%.*}.$((${version##*.} + 1))"
"$root/packaging/windows/pack.sh" msi "$stage" "$work/higher.msi" "$higher" "$icon"
higher_code="$(property "$work/higher.msi" ProductCode)"
[ "$higher_code" != "$code" ] || fail "the package of version $higher has the same product code"

wine cmd /c exit 0
WINEPREFIX="$CHIRPEX_WINEPREFIX" /usr/lib/wine/wineserver -p 2>/dev/null || true
drive="$CHIRPEX_WINEPREFIX/drive_c"
installed="$drive/Program Files/chirpex"
# Everything an installation could leave: the files outside the system folder and the folder
# where the installer keeps each product's icons and packages.
files() {
  find "$drive" \( -path "$drive/windows" -prune \) -o -print
  find "$drive/windows/Installer" -mindepth 1 -print 2>/dev/null || true
}
# The registry as saved when its server ends; every way a key can name the program.
traces() {
  WINEPREFIX="$CHIRPEX_WINEPREFIX" /usr/lib/wine/wineserver -k 2>/dev/null || true
  WINEPREFIX="$CHIRPEX_WINEPREFIX" /usr/lib/wine/wineserver -w 2>/dev/null || true
  grep -i -h -F -e chirpex -e "${code//[\{\}]/}" -e "$(packed "$code")" -e "${higher_code//[\{\}]/}" \
    -e "$(packed "$higher_code")" -e "${upgrade//[\{\}]/}" -e "$(packed "$upgrade")" \
    "$CHIRPEX_WINEPREFIX"/*.reg || true
}
files | sort >"$work/files-before"
[ -z "$(traces)" ] || fail "a fresh wine prefix already names chirpex"

# The installed state of one version: files, shortcut, entry, icon.
check_installed() {  # version, product code
  local key lnk icon_file
  diff -r "$stage" "$installed" >&2 || fail "$1: Program Files\\chirpex differs from the zip's folder"
  mapfile -t links < <(find "$drive" -name 'chirpex.lnk' -path '*Start Menu/Programs/*')
  [ "${#links[@]}" -eq 1 ] || fail "$1: ${#links[@]} Start-menu shortcuts instead of one"
  lnk="${links[0]}"
  # A shell link keeps its target's path in the code page, its icon's in UTF-16.
  grep -q -x -F 'C:\Program Files\chirpex\chirpex.exe' <<<"$(strings -a "$lnk")" ||
    fail "$1: the shortcut does not name C:\\Program Files\\chirpex\\chirpex.exe"
  grep -q -F "C:\\windows\\Installer\\$2\\chirpex.ico" <<<"$(strings -a -e l "$lnk")" ||
    fail "$1: the shortcut does not show the program's icon"
  key="$(uninstall_key "$2")"
  [ "$(value "$key" DisplayName)" = chirpex ] || fail "$1: no installed-programs entry named chirpex"
  [ "$(value "$key" DisplayVersion)" = "$1" ] || fail "$1: the entry shows version $(value "$key" DisplayVersion)"
  [ "$(value "$key" Publisher)" = chirpex ] || fail "$1: the entry names no publisher"
  [ "$(value "$key" InstallLocation)" = "C:\\Program Files\\chirpex\\" ] ||
    fail "$1: the entry's install location is '$(value "$key" InstallLocation)'"
  # Under wine the size in KB appears as Size; Windows shows it as the program's size.
  local kb=$((($(find "$stage" -type f -printf '%s\n' | awk '{s += $1} END {print s}') + 1023) / 1024))
  [ "$(value "$key" Size)" = "$kb" ] || fail "$1: the entry's size is '$(value "$key" Size)', not $kb KB"
  icon_file="$(value "HKLM\\Software\\Classes\\Installer\\Products\\$(packed "$2")" ProductIcon)"
  [ -n "$icon_file" ] || fail "$1: the product has no icon"
  icon_file="$drive/${icon_file#C:\\}"
  cmp -s "${icon_file//\\//}" "$icon" || fail "$1: the product's icon is not the program's"
  local count
  count="$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | grep -c -E '^ +DisplayName +REG_SZ +chirpex$' || true)"
  [ "$count" -eq 1 ] || fail "$1: $count installed-programs entries for chirpex"
}

status="$(msiexec /i "$msi")"
[ "$status" -eq 0 ] || { cat "$work/msiexec.log" >&2; fail "msiexec /i ended with $status"; }
check_installed "$version" "$code"

# The installed program itself, started as the shortcut starts it.
message="from the installed program"
program='C:\Program Files\chirpex\chirpex.exe'
wine "$program" encode --text "$message" -o "$(windows_path "$work/installed.wav")" ||
  fail "the installed program did not encode"
decoded="$(wine "$program" decode "$(windows_path "$work/installed.wav")" | tr -d '\r')" ||
  fail "the installed program did not decode"
[ "$decoded" = "$message" ] || fail "the installed program decoded '$decoded'"

status="$(msiexec /i "$work/higher.msi")"
[ "$status" -eq 0 ] || { cat "$work/msiexec.log" >&2; fail "the upgrade to $higher ended with $status"; }
check_installed "$higher" "$higher_code"
! wine reg query "$(uninstall_key "$code")" >/dev/null 2>&1 || fail "the upgrade left version $version's entry"

# An older version over a newer one is refused, and says why in the package's own words.
status="$(msiexec /i "$msi")"
[ "$status" -ne 0 ] || fail "version $version installed over $higher"
check_installed "$higher" "$higher_code"
grep -q -F 'A newer version of chirpex is already installed.' <<<"$(msiinfo export "$msi" LaunchCondition)" ||
  fail "the package has no text for a refused downgrade"

status="$(msiexec /x "$work/higher.msi")"
[ "$status" -eq 0 ] || { cat "$work/msiexec.log" >&2; fail "msiexec /x ended with $status"; }
files | sort >"$work/files-after"
diff "$work/files-before" "$work/files-after" >&2 || fail "the uninstall left files behind"
left="$(traces)"
[ -z "$left" ] || { echo "$left" >&2; fail "the uninstall left registry entries behind"; }
echo "windows-msi: $version installs, runs, is upgraded to $higher, refuses the downgrade and uninstalls cleanly"
