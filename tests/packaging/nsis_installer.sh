#!/bin/sh
# The Windows installer under Wine, silent both ways. Installing puts the
# program under Program Files, a Start-menu shortcut for all users and an
# uninstall entry naming the product, its version and publisher; the
# installed program starts, shows its window and ends when it is closed (the
# smoke test, pointed at the installed copy); uninstalling removes all of it
# and leaves the user's application folder with its files as they were.
# A folder outside Program Files, given with /D= (plainly, or leading out of
# Program Files with ..), is refused with status 2 and nothing installed.
# Without a certificate the packaging says that both files are unsigned.
# The installer itself shows the program's icon and carries its version.
# Run through run-windowed.sh.
# Usage: nsis_installer.sh BUILD VERSION SMOKE PROBE WINDRES
set -u
BUILD=$1
VERSION=$2
SMOKE=$3
PROBE=$4
WINDRES=$5
failures=0
fail() {
  printf "FAILED: %s\n" "$*"
  failures=$((failures + 1))
}
# The uninstaller runs a copy of itself from a temporary folder; before NSIS
# 3.09 (Debian: 3.08-3+deb12u1) that folder could be one that an unelevated
# program of the user had prepared, and the copy ran elevated from there.
nsis_version=$(makensis -VERSION 2>/dev/null | sed 's/^v//')
if [ -z "$nsis_version" ]; then
  fail "no makensis version"
elif ! dpkg --compare-versions "$nsis_version" ge 3.08-3+deb12u1; then
  fail "NSIS $nsis_version makes an uninstaller whose temporary copy another program can replace (3.09, or Debian's 3.08-3+deb12u1, fixes it)"
fi
out=$(mktemp -d "$HOME/installer.XXXXXX") || exit 1
unset ZQ_SIGN_PKCS12 ZQ_SIGN_PASSWORD ZQ_SIGN_PASSWORD_FILE
cpack --config "$BUILD/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; echo "FAILED: cpack"; exit 1; }
installer=$out/zendrik-quarv-$VERSION-win64.exe
[ -f "$installer" ] || { ls "$out"; echo "FAILED: no $installer"; exit 1; }
[ "$(grep -c '^unsigned: ' "$out/cpack.log")" -eq 2 ] ||
  fail "packaging does not say that the program and the installer are unsigned: $(cat "$out/cpack.log")"

# The installer shows the program's icon images and carries the version.
icons() {
  "$WINDRES" -i "$1" -J coff -O rc 2>&1 | awk '/RT_ICON \*\//{on=1; data=""; next}
    on && /^END/{print data; on=0; next} on{data=data $0}' | sort
}
program_icons=$(icons "$BUILD/zendrik-quarv.exe")
[ -n "$program_icons" ] && [ "$(icons "$installer")" = "$program_icons" ] ||
  fail "the installer's icon images are not the program's"
"$WINDRES" -i "$installer" -J coff -O rc 2>&1 | grep -qF "VALUE \"ProductVersion\", \"$VERSION\"" ||
  fail "the installer's version record does not give $VERSION"

drive_c=$WINEPREFIX/drive_c
program_dir="$drive_c/Program Files/Zendrik Quarv"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Zendrik Quarv.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\zendrik-quarv'
# A user's application folder holding a page's file from before.
user_dir=$(find "$drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)
app_dir="$user_dir/AppData/Local/ZendrikQuarv"
mkdir -p "$app_dir/saved"
printf 'the page wrote this\n' >"$app_dir/saved/notes é.txt"
snapshot() { (cd "$app_dir" && find . -exec ls -ld --time-style=+%s {} + | sort -k7); }

# Refused folders: the elevated program must not land where users can write.
installer_win=$(printf 'Z:%s' "$installer" | tr '/' '\\\\')
for folder in 'C:\users\Public\Zendrik Quarv' 'C:\Program Files\Zendrik Quarv\..\..\zq-escape' \
  'C:\Program Files/../zq-escape' 'C:\Program Files' 'C:\Zendrik Quarv'; do
  # /D= takes the rest of the command line unquoted, so the command line is
  # written whole and handed to the command interpreter.
  "$WINE" cmd /c "$installer_win /S /D=$folder"
  status=$?
  [ "$status" -eq 2 ] || fail "the install into $folder ended with status $status, not 2"
done
[ ! -e "$drive_c/users/Public/Zendrik Quarv" ] && [ ! -e "$drive_c/zq-escape" ] &&
  [ ! -e "$drive_c/Zendrik Quarv" ] ||
  fail "a refused install left files"
[ ! -e "$program_dir" ] || fail "a refused install put the program under Program Files"
"$WINE" reg query "$key" >/dev/null 2>&1 && fail "a refused install wrote the uninstall entry"

"$WINE" "$installer" /S || fail "the silent install ended with status $?"
[ -f "$program_dir/zendrik-quarv.exe" ] || fail "no program under Program Files"
cmp -s "$program_dir/zendrik-quarv.exe" "$out/_CPack_Packages/win64/NSIS/zendrik-quarv-$VERSION-win64/zendrik-quarv.exe" ||
  fail "the installed program is not the packed one"
[ -f "$program_dir/uninstall.exe" ] || fail "no uninstaller beside the program"
[ -f "$shortcut" ] || fail "no Start-menu shortcut: $(find "$drive_c/ProgramData" -name '*.lnk')"
entry=$("$WINE" reg query "$key" 2>&1 | tr -d '\r')
for line in "DisplayName	REG_SZ	Zendrik Quarv" "DisplayVersion	REG_SZ	$VERSION" \
  "Publisher	REG_SZ	Zendrik Quarv" \
  "DisplayIcon	REG_SZ	C:\\Program Files\\Zendrik Quarv\\zendrik-quarv.exe,0" \
  "UninstallString	REG_SZ	\"C:\\Program Files\\Zendrik Quarv\\uninstall.exe\""; do
  printf '%s\n' "$entry" | tr -s ' \t' '\t' | grep -qF "$(printf '%s' "$line" | tr -s ' \t' '\t')" ||
    fail "the uninstall entry lacks $line: $entry"
done
size=$(printf '%s\n' "$entry" | sed -n 's/.*EstimatedSize[[:space:]]*REG_DWORD[[:space:]]*0x\([0-9a-f]*\).*/\1/p')
[ -n "$size" ] && [ $((0x$size)) -gt 0 ] || fail "no size in the uninstall entry: $entry"

# The installed copy, started where it was installed, and the smoke test.
"$WINE" "C:\\Program Files\\Zendrik Quarv\\zendrik-quarv.exe" >"$out/run.log" 2>&1 &
pid=$!
"$WINE" "$PROBE" 60 || fail "the installed program shows no window"
wait "$pid" || fail "the installed program ended with status $? after its window was closed"
sh "$SMOKE" "$program_dir/zendrik-quarv.exe" "$PROBE" || fail "the smoke test of the installed copy"

before=$(snapshot)
"$WINE" "C:\\Program Files\\Zendrik Quarv\\uninstall.exe" /S || fail "the silent uninstall: status $?"
# The uninstaller works from a copy of itself and returns at once.
i=0
while [ -e "$program_dir" ] && [ $i -lt 300 ]; do
  sleep 0.1
  i=$((i + 1))
done
[ ! -e "$program_dir" ] || fail "left under Program Files: $(ls -A "$program_dir")"
[ ! -e "$shortcut" ] || fail "the shortcut is left"
"$WINE" reg query "$key" >/dev/null 2>&1 && fail "the uninstall entry is left"
[ "$(snapshot)" = "$before" ] || fail "the application folder changed: $(snapshot)"
[ "$(cat "$app_dir/saved/notes é.txt" 2>&1)" = "the page wrote this" ] ||
  fail "the page's file is gone or changed"

[ "$failures" -eq 0 ] && echo "the installer installs, runs and uninstalls as expected"
exit "$failures"
