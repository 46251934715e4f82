# Helpers of the end-to-end scripts that start the server. Source it after
# setting deravud (the program) and dir (a scratch directory).

fail() { echo "FAIL: $*"; exit 1; }

# Runs the calling script again inside a network namespace of its own (the
# server's default ports, 80, 443, 161, 69 and 5060, then clash with nothing),
# with loopback up. Call first, with the script's arguments.
enter_netns() {
  if [ -z "${DERAVUD_NETNS:-}" ]; then
    exec unshare -n -- env DERAVUD_NETNS=1 bash "$0" "$@"
  fi
  ip link set lo up
}

# Waits up to $2 seconds (default 10) for the file $1 to hold the text $3.
wait_for_text() {
  local file=$1 limit=${2:-10} text=$3 i
  for ((i = 0; i < limit * 20; i++)); do
    grep -q -- "$text" "$file" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# Starts the server in the foreground in the background: start_server WORKDIR
# [options]. Its error stream goes to WORKDIR/stderr.txt; returns once it has
# logged "Starting threads" (at --log 5 or more) or after 60 s. Sets
# server_pid.
start_server() {
  local work=$1
  shift
  # Emptied first: the wait must not find the line of an earlier run.
  : >"$work/stderr.txt"
  "$deravud" --no-daemon --dir "$work" "$@" 2>"$work/stderr.txt" >/dev/null &
  server_pid=$!
  wait_for_text "$work/stderr.txt" 60 "Starting threads" \
    || fail "no start in $work: $(cat "$work/stderr.txt")"
}

# Ends the server with SIGTERM (there is no other way) and waits for it.
stop_server() {
  if [ -n "${server_pid:-}" ]; then
    kill -TERM "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
}

# Whether the process is still alive.
alive() { kill -0 "$1" 2>/dev/null; }
