#!/bin/sh
# Signs FILE in place with Authenticode (SHA-256) when the maker gives a
# certificate; without one it says that FILE stays unsigned.
#   ZQ_SIGN_PKCS12          the certificate and its key (PKCS#12 file)
#   ZQ_SIGN_PASSWORD        its password, or
#   ZQ_SIGN_PASSWORD_FILE   a file holding it
#   ZQ_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamp server (optional)
# The password reaches the signing tool through a pipe, never its command
# line, and is never printed.
# Usage: sign.sh FILE DESCRIPTION
set -u
file=$1
description=$2
tool=${OSSLSIGNCODE:-osslsigncode}
if [ -z "${ZQ_SIGN_PKCS12:-}" ]; then
  echo "unsigned: $file (no certificate given: set ZQ_SIGN_PKCS12 and ZQ_SIGN_PASSWORD to sign)"
  exit 0
fi
[ -r "$ZQ_SIGN_PKCS12" ] || { echo "cannot read the certificate $ZQ_SIGN_PKCS12" >&2; exit 1; }
if [ -n "${ZQ_SIGN_PASSWORD_FILE:-}" ]; then
  [ -r "$ZQ_SIGN_PASSWORD_FILE" ] || {
    echo "cannot read the password file $ZQ_SIGN_PASSWORD_FILE" >&2
    exit 1
  }
elif [ -z "${ZQ_SIGN_PASSWORD+set}" ]; then
  echo "a certificate was given but no password: set ZQ_SIGN_PASSWORD or ZQ_SIGN_PASSWORD_FILE" >&2
  exit 1
fi
command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing (Debian package osslsigncode)" >&2; exit 1; }

signed="$file.signing"
rm -f "$signed"
set -- sign -pkcs12 "$ZQ_SIGN_PKCS12" -readpass /dev/stdin -h sha256 -n "$description"
[ -n "${ZQ_SIGN_TIMESTAMP_URL:-}" ] && set -- "$@" -ts "$ZQ_SIGN_TIMESTAMP_URL"
if [ -n "${ZQ_SIGN_PASSWORD_FILE:-}" ]; then
  "$tool" "$@" -in "$file" -out "$signed" <"$ZQ_SIGN_PASSWORD_FILE" >"$signed.log" 2>&1
else
  printf '%s' "$ZQ_SIGN_PASSWORD" | "$tool" "$@" -in "$file" -out "$signed" >"$signed.log" 2>&1
fi
status=$?
if [ "$status" -ne 0 ] || [ ! -s "$signed" ]; then
  echo "signing $file failed:" >&2
  cat "$signed.log" >&2
  rm -f "$signed" "$signed.log"
  exit 1
fi
rm -f "$signed.log"
mv -f "$signed" "$file" && echo "signed: $file"
