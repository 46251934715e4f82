#!/usr/bin/env bash
# The TFTP server beside Debian's tftpd-hpa in one network namespace: 200
# fetches with tftp-hpa's client, 8 at a time (the server's transfers per
# peer address: all clients here share 127.0.0.1), of a 64 KB and then a 1 MB
# plain file from each server in turn; files per second and the ratio (ours
# over tftpd-hpa), three runs. Every fetched file is compared with its
# original. Usage: bench/tftp_vs_tftpd.sh [build dir]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${TFTP_BENCH_NETNS:-}" ]; then
  exec unshare -n -- env TFTP_BENCH_NETNS=1 bash "$0" "$@"
fi
ip link set lo up
# in.tftpd resolves its address only with a non-loopback address present.
ip link add tb0 type veth peer name tb1
ip addr add 10.99.0.1/24 dev tb0
ip link set tb0 up
ip link set tb1 up
for tool in tftp /usr/sbin/in.tftpd; do
  command -v $tool >/dev/null || { echo "missing $tool"; exit 1; }
done
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
mkdir -p "$work/run/tftp" "$work/out"
head -c 65536 /dev/urandom >"$work/run/tftp/f64k.bin"
head -c 1048576 /dev/urandom >"$work/run/tftp/f1m.bin"
"$build/deravud" --no-daemon --dir "$work/run" --http-port 0 --https-port 0 \
  --log 0 >/dev/null 2>&1 &
pids+=($!)
/usr/sbin/in.tftpd --foreground --listen --address 127.0.0.1:6969 --secure "$work/run/tftp" &
pids+=($!)
for _ in $(seq 100); do
  ss -Huln | grep -q ':69 ' && ss -Huln | grep -q ':6969 ' && break
  sleep 0.1
done

fetch_all() {  # fetch_all PORT FILE: 200 fetches, 8 at a time; seconds
  local port=$1 file=$2 start end i j
  start=$(date +%s.%N)
  for ((i = 0; i < 200; i += 8)); do
    for ((j = i; j < i + 8 && j < 200; j++)); do
      timeout 60 tftp -m octet 127.0.0.1 "$port" -c get "$file" "$work/out/$j" &
    done
    wait
  done
  end=$(date +%s.%N)
  for ((j = 0; j < 200; j++)); do
    cmp -s "$work/run/tftp/$file" "$work/out/$j" || { echo "fetch $j of $file from $port differs"; exit 1; }
  done
  rm -f "$work/out"/*
  python3 -c "import sys; print('%.3f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$start" "$end"
}

for file in f64k.bin f1m.bin; do
  for round in 1 2 3; do
    ours=$(fetch_all 69 "$file")
    theirs=$(fetch_all 6969 "$file")
    python3 -c "import sys; o, t = map(float, sys.argv[2:4]); print('%s run %s: deravud %.1f files/s, tftpd-hpa %.1f files/s, ratio %.2f' % (sys.argv[1], sys.argv[4], 200 / o, 200 / t, t / o))" "$file" "$ours" "$theirs" "$round"
  done
done
