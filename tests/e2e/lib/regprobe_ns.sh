# Start of a script that runs regprobe and SIPp in a network namespace of
# its own. Sourced right after the script sets build, src, probe and scen,
# with ns_timeout (seconds) set and the script's two arguments (deravud's
# path, the build dir) as its own: outside the namespace it skips when a
# tool is missing and runs the script again inside one; inside it brings lo
# up, makes tmp, kills the pids listed in pids and removes tmp at exit, sets
# fail to 0 and loads the registration checks.
if [ "${REGPROBE_NS_INNER:-}" != 1 ]; then
  command -v sipp >/dev/null || { echo "sipp not installed: skipped"; exit 0; }
  [ -x "$probe" ] || { echo "regprobe not built: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  REGPROBE_NS_INNER=1 exec timeout "$ns_timeout" unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
pids=""
trap 'for p in $pids; do kill $p 2>/dev/null; done; rm -rf "$tmp"' EXIT
fail=0
. "$src/tests/e2e/lib/register_checks.sh"
