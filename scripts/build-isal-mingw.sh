#!/usr/bin/env bash
# Builds ISA-L (inflate and CRC-32) as a static library for the Windows
# cross-build from Debian's own source package, once, and keeps it:
#   OUT/lib/libisal.a and OUT/include/isa-l/*.h
# The source package comes through apt's ordinary client with a private list
# file and private state and cache folders under OUT, so the machine's apt
# configuration is read for its Debian mirror and suite only, never changed.
# Usage: build-isal-mingw.sh OUT [C_COMPILER]
set -euo pipefail

out=${1:?usage: build-isal-mingw.sh OUT [C_COMPILER]}
cc=${2:-x86_64-w64-mingw32-gcc-posix}
package=libisal

if [ -f "$out/lib/libisal.a" ] && [ -f "$out/include/isa-l/igzip_lib.h" ]; then
  exit 0
fi

for tool in apt-get dpkg-source make nasm "$cc"; do
  command -v "$tool" >/dev/null || {
    echo "build-isal-mingw: $tool is missing (run scripts/install-deps.sh)" >&2
    exit 1
  }
done

mkdir -p "$out"
out=$(cd "$out" && pwd)
work="$out/work"
rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/parts" \
  "$work/src" "$work/stage/lib" "$work/stage/include/isa-l"

# The machine's Debian archive: the first binary index of a main component
# whose suite is a release itself (not -updates or -security).
target=$(apt-get indextargets --no-release-info \
  --format '$(TARGET_OF)|$(IDENTIFIER)|$(COMPONENT)|$(REPO_URI)|$(RELEASE)|$(SOURCESENTRY)' |
  awk -F'|' '!found && $1 == "deb" && $2 == "Packages" && $3 == "main" && $5 !~ /-/ { print; found = 1 }')
if [ -z "$target" ]; then
  echo "build-isal-mingw: no Debian archive with a main component in the apt sources" >&2
  exit 1
fi
IFS='|' read -r _ _ _ uri suite entry <<<"$target"

# The keyring that entry names, so the source index is checked like the rest.
keyring=
entry_file=${entry%:*}
entry_no=${entry##*:}
case "$entry_file" in
  *.sources)
    keyring=$(awk -v n="$entry_no" '
      /^[ \t]*$/ { if (seen) { stanza++; seen = 0 } next }
      { seen = 1 }
      stanza + 1 == n && tolower($1) == "signed-by:" && $2 ~ /^\// { print $2; exit }' "$entry_file")
    ;;
  *)
    keyring=$(sed -n "${entry_no}p" "$entry_file" | grep -o 'signed-by=[^] ]*' | head -1 | cut -d= -f2)
    ;;
esac
options=
if [ -n "$keyring" ] && [ -r "$keyring" ]; then options="[signed-by=$keyring] "; fi
echo "deb-src ${options}${uri} ${suite} main" >"$work/apt/sources.list"

cd "$work/src"
apt_private=(
  -o "Dir::State=$work/apt"
  -o "Dir::State::Lists=$work/apt/lists"
  -o "Dir::Cache=$work/apt/cache"
  -o "Dir::Etc::SourceList=$work/apt/sources.list"
  -o "Dir::Etc::SourceParts=$work/apt/parts"
)
# Each step's output goes to a log that is shown when the step fails.
log="$work/log"
run() {
  if ! "$@" >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "build-isal-mingw: failed: $*" >&2
    exit 1
  fi
}
echo "build-isal-mingw: fetching the source package $package from ${uri} ${suite}"
run apt-get -q "${apt_private[@]}" update
run apt-get -q "${apt_private[@]}" source --download-only "$package"
dsc=$(ls ./${package}_*.dsc 2>/dev/null | head -1)
[ -n "$dsc" ] || { echo "build-isal-mingw: no $package source package came" >&2; exit 1; }
run dpkg-source -x "$dsc" tree

# Only the inflate and CRC-32 units; the assembler is nasm.
echo "build-isal-mingw: building libisal.a with $cc"
run make -C tree -f Makefile.unx -j2 arch=mingw AS=nasm CC="$cc" \
  AR=x86_64-w64-mingw32-ar units="igzip crc" lib_name=bin/libisal.a lib
cp tree/bin/libisal.a "$work/stage/lib/"
cp tree/include/*.h "$work/stage/include/isa-l/"
basename "$dsc" >"$work/stage/SOURCE"

cd "$out"
# Put into place last, so an interrupted build is never taken for a finished one.
rm -rf "$out/lib" "$out/include" "$out/SOURCE"
mv "$work/stage/lib" "$work/stage/include" "$work/stage/SOURCE" "$out/"
rm -rf "$work"
echo "build-isal-mingw: $out/lib/libisal.a"
