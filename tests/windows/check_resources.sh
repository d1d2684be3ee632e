#!/bin/sh
# Reads the resources back from the built executable: the manifest, the
# version record and the icon group, and nothing else.
# Usage: check_resources.sh EXE WINDRES MANIFEST
set -u
EXE=$1
WINDRES=$2
MANIFEST=$3
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
dump=$(mktemp) || exit 1
trap 'rm -f "$dump" "$dump.manifest"' EXIT
"$WINDRES" -i "$EXE" -J coff -O rc >"$dump" || { echo "FAILED: windres cannot read $EXE"; exit 1; }

# Resource types present, each with its count.
types=$(grep -o '/\* RT_[A-Z_]* \*/\|^1 VERSIONINFO' "$dump" | sort | uniq -c | tr -s ' ' | tr '\n' ';')
expected=' 1 /* RT_GROUP_ICON */; 6 /* RT_ICON */; 1 /* RT_MANIFEST */; 1 1 VERSIONINFO;'
[ "$types" = "$expected" ] || fail "resources: $types (expected$expected)"

# The manifest, exactly as kept in packaging/windows.
sed -n '/RT_MANIFEST/,/^END/p' "$dump" | sed -n 's/^  "\(.*\)\\n"$/\1/p' | sed 's/""/"/g' \
  >"$dump.manifest"
diff -u "$MANIFEST" "$dump.manifest" || fail "the embedded manifest differs"
for required in '<assemblyIdentity version="6.0.0.0" name="zendrik-quarv.exe" type="win32"/>' \
  '<description>Zendrik Quarv</description>' \
  '<requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>'; do
  grep -qF "$required" "$dump.manifest" || fail "manifest lacks $required"
done
for forbidden in dpiAware dpiAwareness dependency compatibility supportedOS; do
  ! grep -q "$forbidden" "$dump.manifest" || fail "manifest declares $forbidden"
done

# The version record.
version=$(sed -n '/VERSIONINFO/,/^END/p' "$dump")
for line in 'FILEVERSION 1, 0, 0, 0' 'PRODUCTVERSION 1, 0, 0, 0' 'FILETYPE 0x1' \
  'BLOCK "040904B0"' 'VALUE "ProductVersion", "v1.0.0"' 'VALUE "FileVersion", "1.0.0.0"' \
  'VALUE "Translation", 0x409, 1200'; do
  echo "$version" | grep -qF "$line" || fail "version record lacks $line"
done

# The icon group: 256 (stored as 0), 128, 64, 48, 32 and 16 pixels, one
# plane, 32 bits per pixel each.
group=$(sed -n '/RT_GROUP_ICON/,/^END/p' "$dump" | sed -n 's/^ *"\(\\[0-9]*\)\(\\[0-9]*\)\\000\\000", 1, \([0-9]*\),.*/\1\2 \3/p' | tr '\n' ';')
expected_group='\000\000 32;\200\200 32;\100\100 32;\060\060 32;\040\040 32;\020\020 32;'
[ "$group" = "$expected_group" ] || fail "icon group: $group (expected $expected_group)"
# The images themselves: the 256-pixel one is a PNG of 256 pixels with 8-bit
# RGBA (bytes 24-25: 08 06); the others are bitmaps with a 40-byte header, the
# doubled height, one plane and 32 bits per pixel (0x200001).
first_words=$(awk '/RT_ICON \*\//{getline; getline; gsub(/[ L]/, ""); split($0, w, ",");
  if (w[1] == "0x474e5089") print "png", w[5], w[7]; else print "bmp", w[1], w[2], w[3], w[4]}' \
  "$dump" | tr '\n' ';')
expected_words='png 0x10000 0x608;bmp 0x28 0x80 0x100 0x200001;bmp 0x28 0x40 0x80 0x200001;bmp 0x28 0x30 0x60 0x200001;bmp 0x28 0x20 0x40 0x200001;bmp 0x28 0x10 0x20 0x200001;'
[ "$first_words" = "$expected_words" ] || fail "icon images: $first_words"

[ "$failures" -eq 0 ] && echo "resources as expected"
exit "$failures"
