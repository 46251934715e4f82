# A second network namespace joined to the calling one by a veth pair: the
# "phone" side. Source it inside the test's own namespace (enter_netns).
# veth_phone NAME HOST_ADDR PHONE_ADDR MAC: the pair NAME-h (here, with
# HOST_ADDR/24) and NAME-p (in a new namespace with PHONE_ADDR/24 and the
# MAC); sets phone_pid, the namespace's holder, for in_phone. Call
# veth_cleanup at the end (the trap of the script).
veth_pids=()
veth_phone() {
  local name=$1 host=$2 phone=$3 mac=$4
  unshare -n sleep 100000 &
  phone_pid=$!
  veth_pids+=("$phone_pid")
  # The holder's namespace exists once unshare has run.
  for _ in $(seq 100); do
    [ "$(readlink /proc/$phone_pid/ns/net)" != "$(readlink /proc/$$/ns/net)" ] && break
    sleep 0.05
  done
  ip link add "$name-h" type veth peer name "$name-p"
  ip link set "$name-p" netns "$phone_pid"
  ip addr add "$host/24" dev "$name-h"
  ip link set "$name-h" up
  nsenter -t "$phone_pid" -n ip link set lo up
  nsenter -t "$phone_pid" -n ip link set "$name-p" address "$mac"
  nsenter -t "$phone_pid" -n ip addr add "$phone/24" dev "$name-p"
  nsenter -t "$phone_pid" -n ip link set "$name-p" up
}
# in_phone PID COMMAND...: runs the command in that phone namespace.
in_phone() {
  local pid=$1
  shift
  nsenter -t "$pid" -n "$@"
}
veth_cleanup() {
  local p
  for p in "${veth_pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
