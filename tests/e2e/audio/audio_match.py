#!/usr/bin/env python3
"""What a phone heard, against the prompt files that should have played.

audio_match.py PACKETS PORT STEP... reads the tshark fields (time, source
port, destination port, UDP payload) of the capture, takes the PCMA or PCMU
RTP that reached PORT in arrival order, decodes it with the G.711 tables of
rtp/rtp_check.py and runs the steps on the decoded stream, in order, each
starting where the previous one ended:

  match:WAV[:WITHIN[:LENGTH]]
                      the file's samples (16-bit PCM WAV; its first LENGTH
                      seconds when given) start within WITHIN seconds
                      (default 3) of the current point: the best alignment
                      by correlation, then RMS of the span above -40 dBFS
                      and SNR against the file at least 30 dB;
  music:WAV           a looping file that fades in: the first loud 10 ms
                      after the current point starts the music; the 2 s
                      from 2.5 s after the start match some point of the
                      looped file with SNR at least 30 dB, and the first
                      0.5 s is heard at least 10 dB softer (against the file
                      at that point) than those 2 s; the current point
                      moves to the end of those 2 s;
  inside:WAV          the whole file (a recording of this stream) fits
                      somewhere in the stream with SNR at least 30 dB; or,
                      as a recorder clocked by its own timer writes on a
                      loaded machine, it does so in pieces: every 10 ms of
                      it above -40 dBFS fits the stream with SNR at least
                      30 dB, later pieces later in the stream, at most 5 %
                      of it silence where the stream was loud;
  at_most:SECONDS     the stream (what was sent: silence is not sent) is
                      no longer than SECONDS;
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
    scored = []
    stream_frames = (len(stream) - start) // 80
    for f in range(0, min(within // 80 + 1, stream_frames - frames + 1)):
        env = envelope(stream, start + 80 * f, frames)
        mean_s = sum(env) / frames
        c = sum((env[k] - mean_s) * ref_env[k] for k in range(frames))
        norm = math.sqrt(sum((e - mean_s) ** 2 for e in env)) or 1.0
        scored.append((c / norm, start + 80 * f))
    scored.sort(reverse=True)
    n = min(len(ref), 4000)
    norm_r = math.sqrt(sum(x * x for x in ref[:n])) or 1.0
    fine, fine_at = None, start
    # The best few frame positions, each searched sample by sample.
    for _, best_at in scored[:5] or [(0, start)]:
        for at in range(max(0, best_at - 80), best_at + 81):
            if at + n > len(stream):
                break
            seg = stream[at:at + n]
            e = math.sqrt(sum(x * x for x in seg)) or 1.0
            c = sum(seg[k] * ref[k] for k in range(n)) / (e * norm_r)
            if fine is None or c > fine:
                fine, fine_at = c, at
    return fine_at


def align_everywhere(stream, ref):
    """The offset where the whole of ref fits best in the stream, tried at
    every sample on the loudest 0.1 s of ref."""
    w = 800
    loud, loud_at = -1.0, 0
    for k in range(0, max(1, len(ref) - w), 80):
        e = sum(x * x for x in ref[k:k + w])
        if e > loud:
            loud, loud_at = e, k
    piece = ref[loud_at:loud_at + w]
    norm = math.sqrt(sum(x * x for x in piece)) or 1.0
    best, best_at = None, 0
    for at in range(0, max(1, len(stream) - len(ref) + 1)):
        seg = stream[at + loud_at:at + loud_at + w]
        if len(seg) < len(piece):
            break
        e = math.sqrt(sum(x * x for x in seg)) or 1.0
        c = sum(seg[k] * piece[k] for k in range(len(piece))) / (e * norm)
        if best is None or c > best:
            best, best_at = c, at
    return best_at


def snr_db(stream, at, ref):
    n = min(len(ref), len(stream) - at)
    s = stream[at:at + n]
    r = ref[:n]
    rr = sum(x * x for x in r) or 1
    g = sum(s[k] * r[k] for k in range(n)) / rr
    noise = sum((s[k] - g * r[k]) ** 2 for k in range(n))
    signal = g * g * rr
    return 10 * math.log10(max(signal, 1e-9) / max(noise, 1e-9)), n


def music(stream, at, ref):
    """The fade-in and the looped file, from the current point."""
    onset = at
    while onset + 80 <= len(stream) and rms_db(stream[onset:onset + 80]) < -50:
        onset += 80
    seg = stream[onset + int(2.5 * RATE):onset + int(4.5 * RATE)]
    if len(seg) < int(2 * RATE):
        print("FAIL music at %.3f s: the stream ends too soon" % (onset / RATE))
        return False, onset
    looped = ref + ref[:len(seg) + 160]
    # Frame energies first, over every 10-ms point of the file ...
    frames = len(seg) // 80
    seg_env = envelope(seg, 0, frames)
    mean_s = sum(seg_env) / frames
    seg_env = [e - mean_s for e in seg_env]
    ref_env = envelope(looped, 0, len(looped) // 80)
    best, best_f = None, 0
    for f in range(0, len(ref) // 80):
        win = ref_env[f:f + frames]
        if len(win) < frames:
            break
        mean_w = sum(win) / frames
        norm = math.sqrt(sum((w - mean_w) ** 2 for w in win)) or 1.0
        c = sum((win[k] - mean_w) * seg_env[k] for k in range(frames)) / norm
        if best is None or c > best:
            best, best_f = c, f
    # ... then sample by sample around the best one.
    n = min(len(seg), 4000)
    fine, pos = None, best_f * 80
    for p in range(max(0, best_f * 80 - 80), best_f * 80 + 81):
        r = looped[p:p + n]
        if len(r) < n:
            break
        e = math.sqrt(sum(x * x for x in r)) or 1.0
        c = sum(seg[k] * r[k] for k in range(n)) / e
        if fine is None or c > fine:
            fine, pos = c, p
    snr, _ = snr_db(looped[pos:pos + len(seg)], 0, seg)
    # The gain of the first half second against the file at that point.
    half = int(0.5 * RATE)
    first = (pos - int(2.5 * RATE)) % len(ref)
    file_start = (ref + ref)[first:first + half]
    early_gain = rms_db(stream[onset:onset + half]) - rms_db(file_start)
    full_gain = rms_db(seg) - rms_db(looped[pos:pos + len(seg)])
    good = snr >= MIN_SNR and full_gain - early_gain >= 10
    print("%s music from %.3f s: gain of the first 0.5 s %.1f dB, from 2.5 s "
          "%.1f dB, file position %.2f s, SNR %.1f dB" %
          ("ok" if good else "FAIL", onset / RATE, early_gain, full_gain,
           pos / RATE, snr))
    return good, onset + int(4.5 * RATE)


PIECE = 80  # 10 ms: the recorder writes in batches of this size


def fits(stream, at, ref):
    """Whether ref is quiet or fits the stream at `at` with SNR >= 30 dB."""
    if rms_db(ref) <= MIN_RMS_DB:
        return True
    if at < 0 or at + len(ref) > len(stream):
        return False
    return snr_db(stream, at, ref)[0] >= MIN_SNR


class piece_walk:
    """The file matched against the stream piece by piece from offset
    `shift` (stream position minus file position), each piece trying the
    current shift first, halves when it fails, a search for 10-ms pieces."""

    def __init__(self, stream, ref, shift):
        self.stream, self.ref, self.shift = stream, ref, shift
        self.jumps, self.gaps, self.last = 0, 0, -1

    def search(self, i0):
        piece = self.ref[i0:i0 + PIECE]
        best, best_shift = None, None
        for shift in range(self.shift - 2 * RATE // 10, self.shift + 2 * RATE // 10 + 1):
            at = i0 + shift
            if at <= self.last or at + PIECE > len(self.stream):
                continue
            snr = snr_db(self.stream, at, piece)[0]
            if best is None or snr > best:
                best, best_shift = snr, shift
        if best is None or best < MIN_SNR:
            return False
        self.shift = best_shift
        self.last = i0 + best_shift
        self.jumps += 1
        return True

    def note(self, i0, n):
        """Counts the quiet pieces of a fit where the stream is loud; the
        last loud piece is where the stream was reached."""
        for k in range(i0, i0 + n, PIECE):
            at = k + self.shift
            if rms_db(self.ref[k:k + PIECE]) > MIN_RMS_DB:
                self.last = at
            elif rms_db(self.stream[at:at + PIECE]) > MIN_RMS_DB:
                self.gaps += 1

    def walk(self, i0, n):
        ref = self.ref[i0:i0 + n]
        if fits(self.stream, i0 + self.shift, ref):
            self.note(i0, n)
            return True
        if n > PIECE:
            half = n // 2
            return self.walk(i0, half) and self.walk(i0 + half, n - half)
        return self.search(i0)


def inside_in_pieces(stream, ref, start):
    """The piece-by-piece match of inside:WAV: (good, jumps, gaps)."""
    w = piece_walk(stream, ref, start)
    chunk = PIECE * 8
    ref = ref[:len(ref) // PIECE * PIECE]
    for i0 in range(0, len(ref), chunk):
        if not w.walk(i0, min(chunk, len(ref) - i0)):
            return False, w.jumps, w.gaps
    return w.gaps <= 0.05 * (len(ref) // PIECE), w.jumps, w.gaps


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
            within, _, length = within.partition(":")
            ref = wav_samples(path)
            if length:
                ref = ref[:int(float(length) * RATE)]
            start = align(stream, ref, at, int(float(within or 3) * RATE))
            snr, n = snr_db(stream, start, ref)
            level = rms_db(stream[start:start + n])
            good = snr >= MIN_SNR and level > MIN_RMS_DB and n >= len(ref) * 0.95
            print("%s %s at %.3f s: %.2f s heard, RMS %.1f dBFS, SNR %.1f dB" %
                  ("ok" if good else "FAIL", os.path.basename(path),
                   start / RATE, n / RATE, level, snr))
            status |= 0 if good else 1
            at = start + n
        elif kind == "music":
            good, at = music(stream, at, wav_samples(rest))
            status |= 0 if good else 1
        elif kind == "inside":
            ref = wav_samples(rest)
            start = align_everywhere(stream, ref)
            snr, n = snr_db(stream, start, ref)
            good = snr >= MIN_SNR and n >= len(ref) * 0.95
            print("%s %s inside the stream at %.3f s: %.2f s, SNR %.1f dB" %
                  ("ok" if good else "no", os.path.basename(rest),
                   start / RATE, n / RATE, snr))
            if not good and n >= len(ref) * 0.95:
                good, jumps, gaps = inside_in_pieces(stream, ref, start)
                print("%s %s in 10-ms pieces: %d jumps, %d silent pieces" %
                      ("ok" if good else "FAIL", os.path.basename(rest),
                       jumps, gaps))
            status |= 0 if good else 1
        elif kind == "at_most":
            good = len(stream) <= float(rest) * RATE
            print("%s %.2f s heard in all, at most %s s" %
                  ("ok" if good else "FAIL", len(stream) / RATE, rest))
            status |= 0 if good else 1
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
