# Sourced by the end-to-end scripts that need the two loopback origins of
# server.py. Expects $here (tests/e2e) and $scratch; the script's cleanup
# stops the server through $server_pid.
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# serve_origins LOG: starts the server, logging its requests to LOG, and sets
# start_port and other_port once it listens.
serve_origins() {
  python3 "$here/origins/server.py" "$scratch/ports" "$1" &
  server_pid=$!
  for _ in $(seq 100); do
    [ -f "$scratch/ports" ] && break
    sleep 0.1
  done
  read -r start_port other_port <"$scratch/ports" || {
    echo "FAIL the test server did not start"
    exit 1
  }
}
