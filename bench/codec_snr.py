#!/usr/bin/env python3
"""codec_snr.py BUILD_DIR: the cross-check table of the codecs G.726-32,
G.722 and G.729 Annex A against their reference implementations, in one
run, on espeak-ng speech and a sox sweep made here (never kept).

For each codec and signal: SNR of our encoder into the reference decoder,
the reference encoder into our decoder, our round trip and the
reference's, after aligning by the best lag of 0 to 64 samples. Ours run
through "mediaprobe encode|decode" (the transcoder in 10-ms pieces), the
references through ctypes (spandsp, bcg729) and the ffmpeg command.

G.722 runs at 8 kHz as the system codes it: the reference codes the
midpoint pair stream (the 8-kHz wrapper's up-sampling) and its 16-kHz
output is turned back into 8 kHz by pair means. The wrapper codes 16-bit
samples halved, the scale in which ffmpeg and spandsp read and write them,
so both sides compare as they are."""
import audioop  # deprecated, still in Debian's Python 3.11
import ctypes
import math
import os
import struct
import subprocess
import sys
import tempfile

build = sys.argv[1] if len(sys.argv) > 1 else "build"
probe = os.path.join(build, "mediaprobe")
work = tempfile.mkdtemp()
spandsp = ctypes.CDLL("libspandsp.so.2")
bcg = ctypes.CDLL("libbcg729.so.0")
for f in ("g726_init", "g722_encode_init", "g722_decode_init"):
    getattr(spandsp, f).restype = ctypes.c_void_p
bcg.initBcg729EncoderChannel.restype = ctypes.c_void_p
bcg.initBcg729DecoderChannel.restype = ctypes.c_void_p


def run(*args):
    subprocess.run(args, check=True)


def signal(name):
    raw = os.path.join(work, name + ".raw")
    if name == "speech":
        wav = os.path.join(work, "speech.wav")
        run("espeak-ng", "-v", "en-us", "-w", wav,
            "Welcome to the voice mail system. Please enter your mailbox "
            "number, followed by the pound key. You have three new messages. "
            "To listen to your messages, press one. To record a greeting, "
            "press two. The person you are calling is not available. Please "
            "leave a message after the tone. Goodbye.")
        run("sox", "-D", wav, "-r", "8000", "-c", "1", "-b", "16", "-e",
            "signed-integer", "-t", "raw", raw)
    else:
        run("sox", "-D", "-n", "-r", "8000", "-c", "1", "-b", "16", "-e",
            "signed-integer", "-t", "raw", raw, "synth", "5", "sine",
            "200-3400", "gain", "-6")
    data = open(raw, "rb").read()
    return data[:len(data) // 160 * 160]


def ours(mode, codec, data):
    src, dst = os.path.join(work, "in"), os.path.join(work, "out")
    open(src, "wb").write(data)
    run(probe, mode, codec, src, dst)
    return open(dst, "rb").read()


def ffmpeg(args_in, data, args_out):
    src, dst = os.path.join(work, "ff_in"), os.path.join(work, "ff_out")
    open(src, "wb").write(data)
    run("ffmpeg", "-v", "error", *args_in, "-i", src, *args_out, "-y", dst)
    return open(dst, "rb").read()


def snr(ref, out):
    best = -99.0
    n = min(len(ref), len(out)) // 2
    for lag in range(0, 65):
        m = min(n, len(out) // 2 - lag)
        a, b = ref[:2 * m], out[2 * lag:2 * (lag + m)]
        noise = audioop.rms(audioop.add(a, audioop.mul(b, 2, -1.0), 2), 2)
        value = 99.0 if noise == 0 else 20 * math.log10(audioop.rms(a, 2) / noise)
        best = max(best, value)
    return best


def samples(data):
    return list(struct.unpack("<%dh" % (len(data) // 2), data))


def pack(v):
    return struct.pack("<%dh" % len(v), *[max(-32768, min(32767, x)) for x in v])


def pair_means(data):
    s = samples(data)
    return pack([int((s[2 * i] + s[2 * i + 1]) / 2) for i in range(len(s) // 2)])


# References.
def spandsp_g726(mode, data):
    s = spandsp.g726_init(None, 32000, 0, 2)  # linear, low nibble first
    if mode == "encode":
        out = ctypes.create_string_buffer(len(data) // 4)
        n = spandsp.g726_encode(ctypes.c_void_p(s), out, data, len(data) // 2)
        return out.raw[:n]
    out = ctypes.create_string_buffer(len(data) * 4)
    n = spandsp.g726_decode(ctypes.c_void_p(s), out, data, len(data))
    return out.raw[:2 * n]


def spandsp_g722(mode, data):
    if mode == "encode":
        s = spandsp.g722_encode_init(None, 64000, 0)
        out = ctypes.create_string_buffer(len(data) // 2)
        n = spandsp.g722_encode(ctypes.c_void_p(s), out, data, len(data) // 2)
        return out.raw[:n]
    s = spandsp.g722_decode_init(None, 64000, 0)
    out = ctypes.create_string_buffer(len(data) * 4)
    n = spandsp.g722_decode(ctypes.c_void_p(s), out, data, len(data))
    return out.raw[:2 * n]


def ffmpeg_g726(mode, data):
    if mode == "encode":
        return ffmpeg(["-f", "s16le", "-ar", "8000", "-ac", "1"], data,
                      ["-c:a", "g726le", "-b:a", "32k", "-f", "g726le"])
    return ffmpeg(["-f", "g726le", "-code_size", "4", "-ar", "8000"], data,
                  ["-f", "s16le", "-ar", "8000", "-ac", "1"])


def ffmpeg_g722(mode, data):
    if mode == "encode":
        return ffmpeg(["-f", "s16le", "-ar", "16000", "-ac", "1"], data,
                      ["-c:a", "g722", "-f", "g722"])
    return ffmpeg(["-f", "g722"], data, ["-f", "s16le", "-ar", "16000", "-ac", "1"])


def bcg729(mode, data):
    out = bytearray()
    if mode == "encode":
        e = ctypes.c_void_p(bcg.initBcg729EncoderChannel(0))
        bits, length = ctypes.create_string_buffer(10), ctypes.c_uint8()
        for k in range(len(data) // 160):
            bcg.bcg729Encoder(e, data[160 * k:160 * (k + 1)], bits, ctypes.byref(length))
            out += bits.raw
    else:
        d = ctypes.c_void_p(bcg.initBcg729DecoderChannel())
        pcm = ctypes.create_string_buffer(160)
        for k in range(len(data) // 10):
            bcg.bcg729Decoder(d, data[10 * k:10 * (k + 1)], 10, 0, 0, 0, pcm)
            out += pcm.raw
    return bytes(out)


def ffmpeg_g729_decode(data):
    return ffmpeg(["-f", "g729"], data, ["-f", "s16le", "-ar", "8000", "-ac", "1"])


def wrapper_pairs(data):
    """The 8-kHz wrapper's coder input (the sample halved, after the
    midpoint of it and the previous one), in the references' 16-bit scale
    (the coder's sample doubled)."""
    out, prev = [], 0
    for x in samples(data):
        c = int(x / 2)
        out += [2 * int((prev + c) / 2), 2 * c]
        prev = c
    return pack(out)


# The references' G.722 at 8 kHz: the wrapper's pairs in, pair means out.
def g722_8k(coder, mode, data):
    if mode == "encode":
        return coder("encode", wrapper_pairs(data))
    return pair_means(coder("decode", data))


rows = []
for name in ("speech", "sweep"):
    x = signal(name)
    seconds = len(x) / 16000
    ours726, ours722, ours729 = (ours("encode", c, x) for c in ("g726-32", "g722", "g729"))
    for label, codec, coder in (("G.726 spandsp", "g726-32", spandsp_g726),
                                ("G.726 ffmpeg", "g726-32", ffmpeg_g726)):
        theirs = coder("encode", x)
        rows.append((name, seconds, label, snr(x, coder("decode", ours726)),
                     snr(x, ours("decode", codec, theirs)),
                     snr(x, ours("decode", codec, ours726)),
                     snr(x, coder("decode", theirs)),
                     "bytes equal" if theirs == ours726 else "bytes differ"))
    for label, coder in (("G.722 spandsp (8 kHz)", spandsp_g722),
                         ("G.722 ffmpeg (8 kHz)", ffmpeg_g722)):
        theirs = g722_8k(coder, "encode", x)
        rows.append((name, seconds, label, snr(x, g722_8k(coder, "decode", ours722)),
                     snr(x, ours("decode", "g722", theirs)),
                     snr(x, ours("decode", "g722", ours722)),
                     snr(x, g722_8k(coder, "decode", theirs)),
                     "bytes equal" if theirs == ours722 else "bytes differ"))
    theirs = bcg729("encode", x)
    differ = sum(ours729[i:i + 10] != theirs[i:i + 10] for i in range(0, len(theirs), 10))
    rows.append((name, seconds, "G.729A bcg729", snr(x, bcg729("decode", ours729)),
                 snr(x, ours("decode", "g729", theirs)),
                 snr(x, ours("decode", "g729", ours729)),
                 snr(x, bcg729("decode", theirs)),
                 "%d of %d frames differ" % (differ, len(theirs) // 10)))
    rows.append((name, seconds, "G.729A ffmpeg decoder",
                 snr(x, ffmpeg_g729_decode(ours729)), float("nan"), float("nan"),
                 snr(x, ffmpeg_g729_decode(theirs)), "reference = bcg729 -> ffmpeg"))

print("| signal | pair | ours -> ref | ref -> ours | ours -> ours | ref -> ref | |")
print("|---|---|---|---|---|---|---|")
for r in rows:
    print("| %s (%.1f s) | %s | %.2f | %.2f | %.2f | %.2f | %s |" % r)
