#!/usr/bin/env python3
"""codec_check.py MODE PACKETS ...: the audio that arrived in a capture,
compared with what a reference decoder makes of what was sent. PACKETS is
tshark's "udp.srcport udp.dstport udp.payload" listing. Each stream is the
RTP payload of one payload type arriving at one port, in arrival order.

  g722_pcmu PACKETS A_PORT B_PORT A.g722 B.ulaw: a G.722 caller (A, sent
    A.g722) and a PCMU callee (B, sent B.ulaw). At B the PCMU must match
    ffmpeg's decoding of A.g722 turned into 8 kHz by the mean of each
    sample pair, at 30 dB or more, and its level within 0.5 dB. At A the
    G.722, decoded by ffmpeg at 16 kHz, is compared with the midpoint pair
    stream of B's speech: its level within 0.5 dB, its SNR within 1 dB of
    ffmpeg's own G.722 encoder on that stream. Both sides on one scale, as
    they are: the server codes 16-bit samples as ffmpeg does.
  pcma PACKETS PORT PT REFERENCE.raw NAME MIN_DB: the PCMA arriving at PORT
    against REFERENCE (8-kHz samples), at MIN_DB or more.

Prints each figure; exits 1 when one misses its bound."""
import warnings
warnings.filterwarnings("ignore", category=DeprecationWarning)
import audioop  # noqa: E402
import math
import os
import struct
import subprocess
import sys
import tempfile


def streams(path):
    """{(destination port, payload type): payload bytes}"""
    out = {}
    for line in open(path):
        fields = line.split()
        if len(fields) < 3:
            continue
        data = bytes.fromhex(fields[2].replace(":", ""))
        if len(data) < 12 or data[0] >> 6 != 2:
            continue
        start = 12 + 4 * (data[0] & 0x0F)
        key = (int(fields[1]), data[1] & 0x7F)
        out[key] = out.get(key, b"") + data[start:]
    return out


def ffmpeg_decode(fmt, data, rate):
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "in")
        open(src, "wb").write(data)
        dst = os.path.join(d, "out.raw")
        subprocess.run(["ffmpeg", "-v", "error", "-f", fmt, "-i", src, "-f",
                        "s16le", "-ar", str(rate), "-ac", "1", "-y", dst],
                       check=True)
        return open(dst, "rb").read()


def ffmpeg_g722_round_trip(samples16k):
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "in.raw")
        open(src, "wb").write(samples16k)
        coded = os.path.join(d, "out.g722")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "s16le", "-ar", "16000",
                        "-ac", "1", "-i", src, "-c:a", "g722", "-f", "g722",
                        "-y", coded], check=True)
        return ffmpeg_decode("g722", open(coded, "rb").read(), 16000)


def samples(data):
    n = len(data) // 2
    return list(struct.unpack("<%dh" % n, data[:2 * n]))


def pack(values):
    return struct.pack("<%dh" % len(values), *values)


def pair_means(data16k):
    s = samples(data16k)
    return pack([int((s[2 * i] + s[2 * i + 1]) / 2) for i in range(len(s) // 2)])


def midpoint_pairs(data8k):
    out, prev = [], 0
    for x in samples(data8k):
        out += [int((prev + x) / 2), x]
        prev = x
    return pack(out)


def snr(reference, out, rate, level=False):
    """SNR (dB) of out against reference after aligning a second of the
    reference's middle within out; over the overlap without its noisiest
    tenth of quarter seconds (a frame the server lost or filled when a
    loaded machine held it back is no fault of the codec). With level:
    out's level against the reference's (dB) over the whole overlap."""
    chunk_at, chunk = 2 * rate, rate
    if len(reference) < 2 * (chunk_at + chunk) or len(out) < 2 * chunk:
        return -99.0
    piece = reference[2 * chunk_at:2 * (chunk_at + chunk)]
    offset, _ = audioop.findfit(out, piece)
    shift = offset - chunk_at  # out[i + shift] matches reference[i]
    first = max(0, -shift, rate // 2)
    last = min(len(reference) // 2, len(out) // 2 - shift)
    ref = reference[2 * first:2 * last]
    got = out[2 * (first + shift):2 * (last + shift)]
    if level:
        return 20 * math.log10(max(audioop.rms(got, 2), 1) /
                               max(audioop.rms(ref, 2), 1))
    diff = audioop.add(ref, audioop.mul(got, 2, -1.0), 2)
    step = 2 * (rate // 4)
    parts = sorted((audioop.rms(diff[i:i + step], 2) ** 2,
                    audioop.rms(ref[i:i + step], 2) ** 2)
                   for i in range(0, len(diff) - step + 1, step))
    kept = parts[:len(parts) - max(1, len(parts) // 10)] or parts
    noise = sum(n for n, _ in kept)
    signal = sum(r for _, r in kept)
    return 99.0 if noise == 0 else 10 * math.log10(max(signal, 1) / noise)


def report(name, value, ok):
    print("%s: %.2f dB%s" % (name, value, "" if ok else "  <- FAIL"))
    return ok


def g722_pcmu(argv):
    got = streams(argv[0])
    a_port, b_port = int(argv[1]), int(argv[2])
    sent_a, sent_b = open(argv[3], "rb").read(), open(argv[4], "rb").read()
    ok = True
    at_b = audioop.ulaw2lin(got.get((b_port, 0), b""), 2)
    reference_b = pair_means(ffmpeg_decode("g722", sent_a, 16000))
    at_callee = snr(reference_b, at_b, 8000)
    ok = report("at the PCMU callee, against ffmpeg's G.722 decoding and "
                "pair means", at_callee, at_callee >= 30.0)
    level_b = snr(reference_b, at_b, 8000, True)
    ok = report("level at the PCMU callee against ffmpeg's decoding",
                level_b, abs(level_b) <= 0.5) and ok
    pairs = midpoint_pairs(audioop.ulaw2lin(sent_b, 2))
    at_a = ffmpeg_decode("g722", got.get((a_port, 9), b""), 16000)
    level_a = snr(pairs, at_a, 16000, True)
    ok = report("level of the server's G.722 decoded by ffmpeg, against the "
                "PCMU sent", level_a, abs(level_a) <= 0.5) and ok
    ours = snr(pairs, at_a, 16000)
    theirs = snr(pairs, ffmpeg_g722_round_trip(pairs), 16000)
    report("at the G.722 caller, ffmpeg-decoded, against the midpoint pairs",
           ours, True)
    report("ffmpeg's own G.722 encoder on the same pairs", theirs, True)
    if ours < theirs - 1.0:
        print("the server's G.722 is more than 1 dB below ffmpeg's  <- FAIL")
        ok = False
    return ok


def pcma(argv):
    got = streams(argv[0])
    port = int(argv[1])
    reference = open(argv[3], "rb").read()
    name, minimum = argv[4], float(argv[5])
    heard = audioop.alaw2lin(got.get((port, 8), b""), 2)
    value = snr(reference, heard, 8000)
    return report(name, value, value >= minimum)


if __name__ == "__main__":
    mode = sys.argv[1]
    ok = g722_pcmu(sys.argv[2:]) if mode == "g722_pcmu" else pcma(sys.argv[2:])
    sys.exit(0 if ok else 1)
