#!/usr/bin/env bash
# Signing at packaging time with a throw-away certificate made here: a CA and
# a code-signing certificate that it issued, in a PKCS#12 file with a
# password. The program inside the installer and the installer itself verify
# against that CA; one changed byte in either fails verification. The
# password is never printed, a wrong one stops the packaging before any
# installer is made, and a time-stamp server that is given is used.
# Usage: signing.sh BUILD VERSION
set -uo pipefail
build=$(cd "${1:?build folder}" && pwd) || exit 1
version=${2:?version}
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zq-sign.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
unset ZQ_SIGN_PKCS12 ZQ_SIGN_PASSWORD ZQ_SIGN_PASSWORD_FILE ZQ_SIGN_TIMESTAMP_URL

password="throw-away-$RANDOM$RANDOM"
quiet() { "$@" >>openssl.log 2>&1 || { cat openssl.log; echo "FAILED: $*"; exit 1; }; }
quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
  -subj "/CN=Throw-away test CA" -addext basicConstraints=critical,CA:TRUE \
  -addext keyUsage=critical,keyCertSign,cRLSign
quiet openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr \
  -subj "/CN=Throw-away test publisher"
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
  >signer.ext
quiet openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile signer.ext -out signer.pem
quiet openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.p12 \
  -passout "pass:$password"
printf '%s' "$password" >password.txt

# Packs into OUT with the signing settings given as NAME=VALUE words.
package() {
  local out=$1
  shift
  env "$@" cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1
}
verify() { osslsigncode verify -CAfile ca.pem -in "$1" >verify.log 2>&1; }
installer_in() { echo "$1/zendrik-quarv-$version-win64.exe"; }

# Password in the environment and in a file: both sign.
for how in ZQ_SIGN_PASSWORD="$password" ZQ_SIGN_PASSWORD_FILE="$scratch/password.txt"; do
  out=$scratch/out-${how%%=*}
  package "$out" ZQ_SIGN_PKCS12="$scratch/signer.p12" "$how" ||
    { fail "${how%%=*}: cpack: $(cat "$out.log")"; continue; }
  grep -qF "$password" "$out.log" && fail "${how%%=*}: the packaging printed the password"
  grep -q '^unsigned: ' "$out.log" && fail "${how%%=*}: the packaging says unsigned: $(cat "$out.log")"
  installer=$(installer_in "$out")
  verify "$installer" || fail "${how%%=*}: the installer does not verify: $(cat verify.log)"
  # The program as the installer carries it.
  rm -rf unpacked && 7zz x -ounpacked "$installer" zendrik-quarv.exe >/dev/null 2>&1
  verify unpacked/zendrik-quarv.exe || fail "${how%%=*}: the installed program does not verify: $(cat verify.log)"
done

# One changed byte in the middle of each signed file fails verification.
out=$scratch/out-ZQ_SIGN_PASSWORD
for signed in "$(installer_in "$out")" unpacked/zendrik-quarv.exe; do
  [ -f "$signed" ] || continue
  cp "$signed" tampered.exe
  offset=$(($(stat -c %s tampered.exe) / 2))
  byte=$(od -An -tu1 -j "$offset" -N1 tampered.exe | tr -d ' ')
  printf "\\$(printf '%03o' $(((byte + 1) % 256)))" |
    dd of=tampered.exe bs=1 seek="$offset" conv=notrunc status=none
  cmp -s "$signed" tampered.exe && fail "the byte at $offset of $signed did not change"
  verify tampered.exe && fail "$signed verifies after a byte was changed"
done

# Refusals: a wrong password, a missing password, an unreachable time-stamp
# server. Each stops before an installer is made and says why.
while IFS='|' read -r name settings expected; do
  out=$scratch/out-$name
  # shellcheck disable=SC2086
  if package "$out" ZQ_SIGN_PKCS12="$scratch/signer.p12" $settings; then
    fail "$name: cpack succeeded"
  fi
  [ ! -e "$(installer_in "$out")" ] || fail "$name: an installer was made"
  grep -qF "$expected" "$out.log" || fail "$name: the packaging does not say \"$expected\": $(cat "$out.log")"
  grep -qF "$password" "$out.log" && fail "$name: the packaging printed the password"
done <<EOF_CASES
wrong-password|ZQ_SIGN_PASSWORD=not-$password|signing
no-password||no password
timestamp|ZQ_SIGN_PASSWORD=$password ZQ_SIGN_TIMESTAMP_URL=http://127.0.0.1:9/|signing
EOF_CASES

[ "$failures" -eq 0 ] && echo "signed files verify; changed ones and bad settings fail"
exit "$failures"
