#!/usr/bin/env bash
# The Debian package of the Linux build: made by CPack from the build folder,
# it carries the project's version, dependencies computed from the shared
# libraries, the host with its page extension, a valid desktop entry whose
# StartupWMClass is the class of the window that the host opens, and the
# icon at the theme's usual sizes; lintian finds no error. As root (or with
# sudo that asks no password) it is installed with apt-get, checked in place
# and removed again, leaving nothing behind.
# Usage: deb_package.sh BUILD VERSION
set -uo pipefail
build=${1:?build folder}
version=${2:?version}
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zq-deb.XXXXXX") || exit 1
chmod 755 "$scratch"  # apt's sandbox user reads the package from here
host_pid=
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAILED: cpack"; exit 1; }
deb=$scratch/out/zendrik-quarv_${version}_amd64.deb
[ -f "$deb" ] || { ls "$scratch/out"; echo "FAILED: no $deb"; exit 1; }

# Control fields.
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libwebkit2gtk-4.1-0 libgtk-3-0 libc6; do
  [[ $depends == *"$lib "* || $depends == *"$lib," || $depends == *"$lib" ]] ||
    fail "Depends lacks $lib: $depends"
done

# Contents, unpacked as they would be installed.
root=$scratch/root
dpkg-deb -x "$deb" "$root"
icons=()
for size in 16 24 32 48 64 128 256; do
  icons+=("usr/share/icons/hicolor/${size}x${size}/apps/zendrik-quarv.png")
done
files=(usr/lib/zendrik-quarv/zendrik-quarv usr/lib/zendrik-quarv/zendrik-quarv-web/libzq_web_extension.so
  usr/share/applications/zendrik-quarv.desktop usr/share/doc/zendrik-quarv/copyright
  usr/share/doc/zendrik-quarv/changelog.gz "${icons[@]}")
for f in "${files[@]}"; do
  [ -f "$root/$f" ] || fail "the package lacks /$f"
done
[ "$(readlink "$root/usr/bin/zendrik-quarv")" = ../lib/zendrik-quarv/zendrik-quarv ] ||
  fail "/usr/bin/zendrik-quarv is not a link to the host"
for icon in "${icons[@]}"; do
  size=${icon#usr/share/icons/hicolor/}
  size=${size%%/*}
  got=$(identify -format '%wx%h' "$root/$icon" 2>&1)
  [ "$got" = "$size" ] || fail "$icon is $got"
done
zcat "$root/usr/share/doc/zendrik-quarv/changelog.gz" | head -1 | grep -qF "zendrik-quarv ($version)" ||
  fail "the change log's newest entry is not $version"
entry=$root/usr/share/applications/zendrik-quarv.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the desktop entry"

# lintian: warnings are shown, errors fail.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

# The window that the packaged host opens has the entry's class.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
mkdir -p "$scratch/home"
check_window_class() {
  local program=$1
  HOME=$scratch/home xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    "$1" >"$2" 2>&1 &
    pid=$!
    wid=$(timeout 60 xdotool search --sync --name "^Zendrik Quarv$" | head -1)
    [ -n "$wid" ] && xprop -id "$wid" WM_CLASS
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    true' _ "$program" "$scratch/host.log" >"$scratch/class" 2>&1
  grep -qF "\"$wm_class\"" "$scratch/class" ||
    fail "$program opens no window of class $wm_class: $(cat "$scratch/class" "$scratch/host.log")"
}
check_window_class "$root/usr/bin/zendrik-quarv"

# Install, check and remove with the system's own tools.
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  echo "skipped: installing the package needs root or sudo without a password"
  [ "$failures" -eq 0 ] || exit 1
  exit 77
fi
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q)
"${apt[@]}" install "$deb" >"$scratch/apt.log" 2>&1 ||
  { cat "$scratch/apt.log"; fail "apt-get install"; }
dpkg-query -W -f='${Status} ${Version}\n' zendrik-quarv 2>&1 | grep -qx "install ok installed $version" ||
  fail "dpkg does not list zendrik-quarv $version as installed"
for f in "${files[@]}"; do
  [ -f "/$f" ] || fail "/$f is not installed"
done
desktop-file-validate /usr/share/applications/zendrik-quarv.desktop || fail "installed desktop entry"
check_window_class /usr/bin/zendrik-quarv
"${apt[@]}" purge zendrik-quarv >"$scratch/apt.log" 2>&1 ||
  { cat "$scratch/apt.log"; fail "apt-get purge"; }
! dpkg-query -W -f='${Status}\n' zendrik-quarv 2>/dev/null | grep -q installed ||
  fail "zendrik-quarv is still installed"
for f in "${files[@]}" usr/bin/zendrik-quarv usr/lib/zendrik-quarv; do
  [ ! -e "/$f" ] && [ ! -L "/$f" ] || fail "/$f is left after removal"
done

[ "$failures" -eq 0 ] && echo "the Debian package builds, installs, validates and goes cleanly"
exit "$failures"
