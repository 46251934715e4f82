# Signals only processes this shell started. A pid saved when a process
# started may belong to another program once that process has ended and
# been reaped (pids wrap within minutes on a busy machine), so a cleanup
# that signals every saved pid can end another test's server.
# signal_own SIGNAL PID...: sends SIGNAL to each PID whose parent is this
# shell (or the subshell that calls it); others are left alone.
signal_own() {
  local sig=$1 p parent
  shift
  for p in "$@"; do
    parent=$(ps -o ppid= -p "$p" 2>/dev/null | tr -d ' ')
    if [ "$parent" = "$$" ] || [ "$parent" = "$BASHPID" ]; then
      kill "-$sig" "$p" 2>/dev/null
    fi
  done
  return 0
}
