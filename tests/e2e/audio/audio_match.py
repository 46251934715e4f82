#!/usr/bin/env python3
"""What a phone heard, against the prompt files that should have played.

audio_match.py PACKETS PORT STEP... reads the tshark fields (time, source
port, destination port, UDP payload) of the capture, takes the PCMA or PCMU
RTP that reached PORT in arrival order, decodes it with the G.711 tables of
rtp/rtp_check.py and runs the steps on the decoded stream, in order, each
starting where the previous one ended:

  match:WAV[:WITHIN]  the file's samples (16-bit PCM WAV, or the first part
                      of it up to the file's end) start within WITHIN
                      seconds (default 3) of the current point: the best
                      alignment by correlation, then RMS of the span above
                      -40 dBFS and SNR against the file at least 30 dB;
  quiet:SECONDS       the next SECONDS hold near silence (below -50 dBFS);
  silent:SECONDS      the same, for a file that plays as silence.
Prints one line per step; exit status 1 when one fails.
"""
import math
import os
import struct
import sys
import wave

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "rtp"))
from rtp_check import alaw_sample, ulaw_sample  # noqa: E402

RATE = 8000
MIN_SNR = 30.0
MIN_RMS_DB = -40.0
QUIET_DB = -50.0


def heard(path, port):
    alaw = [alaw_sample(a) for a in range(256)]
    ulaw = [ulaw_sample(u) for u in range(256)]
    out = []
    for line in open(path):
        f = line.rstrip("\n").split("\t")
        if len(f) < 4 or not f[3] or int(f[2]) != port:
            continue
        d = bytes.fromhex(f[3].replace(":", ""))
        if len(d) < 12 or d[0] >> 6 != 2:
            continue
        pt = d[1] & 0x7F
        body = d[12 + 4 * (d[0] & 0x0F):]
        table = alaw if pt == 8 else ulaw if pt == 0 else None
        if table:
            out.extend(table[b] for b in body)
    return out


def wav_samples(path):
    w = wave.open(path, "rb")
    frames = w.readframes(w.getnframes())
    return list(struct.unpack("<%dh" % (len(frames) // 2), frames))


def rms_db(s):
    if not s:
        return -200.0
    e = sum(x * x for x in s) / len(s)
    return 10 * math.log10(max(e, 1e-9) / (32768.0 * 32768.0))


def envelope(s, start, frames):
    """Energy of each 10-ms frame of s from start."""
    out = []
    for f in range(frames):
        seg = s[start + 80 * f:start + 80 * (f + 1)]
        out.append(math.sqrt(sum(x * x for x in seg) / max(len(seg), 1)))
    return out


def align(stream, ref, start, within):
    """The offset in [start, start + within] where ref fits best: the
    frame energies first, then sample by sample around the best frame."""
    frames = min(len(ref) // 80, 200)
    ref_env = envelope(ref, 0, frames)
    mean_r = sum(ref_env) / frames
    ref_env = [e - mean_r for e in ref_env]
    best, best_at = None, start
    stream_frames = (len(stream) - start) // 80
    for f in range(0, min(within // 80 + 1, stream_frames - frames + 1)):
        env = envelope(stream, start + 80 * f, frames)
        mean_s = sum(env) / frames
        c = sum((env[k] - mean_s) * ref_env[k] for k in range(frames))
        norm = math.sqrt(sum((e - mean_s) ** 2 for e in env)) or 1.0
        c /= norm
        if best is None or c > best:
            best, best_at = c, start + 80 * f
    n = min(len(ref), 4000)
    norm_r = math.sqrt(sum(x * x for x in ref[:n])) or 1.0
    fine, fine_at = None, best_at
    for at in range(max(0, best_at - 80), best_at + 81):
        if at + n > len(stream):
            break
        seg = stream[at:at + n]
        e = math.sqrt(sum(x * x for x in seg)) or 1.0
        c = sum(seg[k] * ref[k] for k in range(n)) / (e * norm_r)
        if fine is None or c > fine:
            fine, fine_at = c, at
    return fine_at


def snr_db(stream, at, ref):
    n = min(len(ref), len(stream) - at)
    s = stream[at:at + n]
    r = ref[:n]
    rr = sum(x * x for x in r) or 1
    g = sum(s[k] * r[k] for k in range(n)) / rr
    noise = sum((s[k] - g * r[k]) ** 2 for k in range(n))
    signal = g * g * rr
    return 10 * math.log10(max(signal, 1e-9) / max(noise, 1e-9)), n


def main():
    packets, port = sys.argv[1], int(sys.argv[2])
    stream = heard(packets, port)
    print("heard %.2f s on port %d" % (len(stream) / RATE, port))
    at = 0
    status = 0
    for step in sys.argv[3:]:
        kind, _, rest = step.partition(":")
        if kind == "match":
            path, _, within = rest.partition(":")
            ref = wav_samples(path)
            start = align(stream, ref, at, int(float(within or 3) * RATE))
            snr, n = snr_db(stream, start, ref)
            level = rms_db(stream[start:start + n])
            good = snr >= MIN_SNR and level > MIN_RMS_DB and n >= len(ref) * 0.95
            print("%s %s at %.3f s: %.2f s heard, RMS %.1f dBFS, SNR %.1f dB" %
                  ("ok" if good else "FAIL", os.path.basename(path),
                   start / RATE, n / RATE, level, snr))
            status |= 0 if good else 1
            at = start + n
        elif kind in ("quiet", "silent"):
            n = int(float(rest) * RATE)
            level = rms_db(stream[at:at + n])
            good = level < QUIET_DB and at + n <= len(stream)
            print("%s %s %.2f s from %.3f s: RMS %.1f dBFS" %
                  ("ok" if good else "FAIL", kind, n / RATE, at / RATE, level))
            status |= 0 if good else 1
            at += n
    sys.exit(status)


if __name__ == "__main__":
    main()
