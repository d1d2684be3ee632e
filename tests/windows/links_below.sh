#!/bin/sh
# Runs the Windows link tests (links_below_test.cpp) under Wine, with the
# links made on the Unix side inside the Wine prefix's drive C. Wine 8 makes
# no link of its own: CreateSymbolicLinkW reports success and makes nothing,
# and FSCTL_SET_REPARSE_POINT (so `mklink /J`) fails with ERROR_NOT_SUPPORTED.
# It shows a Unix symbolic link to the program as a link it resolves: a
# folder link carries FILE_ATTRIBUTE_REPARSE_POINT in its listing (not in its
# handle's information), and the final path of a handle opened through a link
# is where the link leads. DeleteFileW on such a file link removes what it
# leads to, and RemoveDirectoryW on a folder link answers "access denied".
# Each case gets its own tree <use>/<case>/ with "app", "outside" and the
# case's links; the program lays out the files.
set -eu
wine=$1
exe=$2
drive=${WINEPREFIX:?the Wine prefix}/drive_c
root=$(mktemp -d "$drive/zq-links.XXXXXX")
trap 'rm -rf "$root"' EXIT

link() {  # link <use> <case> <path in the case> <where it leads>
  mkdir -p "$(dirname "$root/$1/$2/$3")"
  ln -s "$4" "$root/$1/$2/$3"
}

for use in write unzip; do
  link $use element-outside app/pkg/evil ../../outside
  link $use element-inside app/pkg/alias realdir
  link $use last-file-outside app/pkg/victim.txt ../../outside/victim.txt
  link $use last-dangling app/pkg/new.txt ../../outside/created.txt
  link $use last-folder-outside app/pkg/data ../../outside
  link $use inside-replaced-folder app/pkg/realdir/out ../../../outside/victim.txt
  # Past MAX_PATH, where Wine gives no final path name but a file name.
  deep=app/pkg/$(printf 'a%.0s' $(seq 80))/$(printf 'b%.0s' $(seq 80))/$(printf 'c%.0s' $(seq 80))
  link $use long-element-outside "$deep/evil" ../../../../../outside
  mkdir -p "$root/$use/folder-itself/real-app"
  link $use folder-itself app real-app
  mkdir -p "$root/$use/above-link/real-above/app"
  link $use above-link above real-above
done
# The link rows of the table of replacements (replace_table_test.cpp).
for service in write extract move; do
  link table "$service" app/Alpha/t ../../outside/victim.txt
done
mkdir -p "$root/ops/app/tree/inner" "$root/ops/app/pkg"
link ops . app/tree/inner/file-out ../../../outside/victim.txt
link ops . app/way ../outside
# A page-named path (readDirectory, moveFile) through a link.
mkdir -p "$root/page/outside"
link page . way outside
mkdir -p "$root/handle/app"
link handle . app/way ../outside

ZQ_LINK_ROOT="C:\\$(basename "$root")" "$wine" "$exe"
