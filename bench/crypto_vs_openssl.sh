#!/usr/bin/env bash
# Our TLS primitives beside openssl speed on this machine, three times over:
# the private RSA operation (2048 and 1024 bits) and DES-CBC, triple DES-CBC
# and RC4 over 16,000-byte records (openssl: 16,384-byte blocks). Prints
# each ratio, ours over openssl (rates: above 1 is faster), with its range.
# Usage: bench/crypto_vs_openssl.sh [build dir]
set -euo pipefail
build=${1:-build}
bench=$build/bench_crypto
[ -x "$bench" ] || { echo "missing $bench: build bench_crypto first"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
legacy=(-provider legacy -provider default)

for round in 1 2 3; do
  "$bench" --benchmark_filter='BM_rsa_private_safe/(1024|2048)$|BM_(des|des3)_cbc_record/16000|BM_rc4_record/16000' \
    --benchmark_format=json >"$work/ours.$round.json" 2>/dev/null
  {
    openssl speed -mr -seconds 3 rsa2048 2>/dev/null
    openssl speed -mr -seconds 3 rsa1024 2>/dev/null
    openssl speed -mr -seconds 3 -bytes 16384 -evp des-ede3-cbc 2>/dev/null
    openssl speed -mr -seconds 3 -bytes 16384 "${legacy[@]}" -evp rc4 2>/dev/null
    openssl speed -mr -seconds 3 -bytes 16384 "${legacy[@]}" -evp des-cbc 2>/dev/null
  } >"$work/openssl.$round.txt"
done

/usr/bin/python3 - "$work" <<'PY'
import json, sys, glob
work = sys.argv[1]
pairs = [
    ("RSA-2048 private (ops/s)", "BM_rsa_private_safe/2048", ("rsa", "2048")),
    ("RSA-1024 private (ops/s)", "BM_rsa_private_safe/1024", ("rsa", "1024")),
    ("3DES-CBC (bytes/s)", "BM_des3_cbc_record/16000", ("evp", "DES-EDE3-CBC")),
    ("DES-CBC (bytes/s)", "BM_des_cbc_record/16000", ("evp", "DES-CBC")),
    ("RC4 (bytes/s)", "BM_rc4_record/16000", ("evp", "RC4")),
]
def ours(round_, name):
    for b in json.load(open(f"{work}/ours.{round_}.json"))["benchmarks"]:
        if b["name"] == name:
            if "bytes_per_second" in b: return b["bytes_per_second"]
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            return 1.0 / (b["real_time"] * scale)
def theirs(round_, kind, key):
    for line in open(f"{work}/openssl.{round_}.txt"):
        f = line.strip().split(":")
        if kind == "rsa" and f[0] == "+F2" and f[2] == key: return float(f[3])
        if kind == "evp" and f[0] == "+F" and f[2].upper() == key: return float(f[-1])
for label, name, (kind, key) in pairs:
    ratios, o_vals, t_vals = [], [], []
    for r in (1, 2, 3):
        o, t = ours(r, name), theirs(r, kind, key)
        if o and t:
            ratios.append(o / t); o_vals.append(o); t_vals.append(t)
    if not ratios:
        print(f"{label}: no figures"); continue
    mid = sorted(ratios)[len(ratios) // 2]
    print(f"{label}: ours {sorted(o_vals)[len(o_vals)//2]:.4g}, openssl {sorted(t_vals)[len(t_vals)//2]:.4g}, "
          f"ratio {mid:.3f} (range {min(ratios):.3f} to {max(ratios):.3f})")
PY
