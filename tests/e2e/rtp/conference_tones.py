#!/usr/bin/env python3
"""conference_tones.py PCAP T0 CHECK...: what the server sent to the
callers' media ports, from a libpcap capture on loopback. Each CHECK is
PORT:FROM:TO:HEARD:ABSENT[:PACKETS], the window FROM to TO in seconds after
the epoch time T0, HEARD and ABSENT tone frequencies joined by "+" (or
empty), PACKETS the fewest packets the window must hold. The payloads
(PCMU or PCMA) are decoded, Hann-windowed and transformed (numpy's rfft); a tone
is heard when the power within 10 Hz of it is at least 20 dB above the
median bin and above the power around every absent tone; an absent tone
lies at least 20 dB below the weakest heard one (or, with none heard,
less than 20 dB above the median). Prints one line
per check; exits 1 when any fails."""
import struct
import sys

import numpy

ULAW = []
for code in range(256):
    u = ~code & 0xFF
    t = ((u & 0x0F) << 3) + 0x84
    t <<= (u & 0x70) >> 4
    ULAW.append((0x84 - t) if u & 0x80 else (t - 0x84))
ALAW = []
for code in range(256):
    a = code ^ 0x55
    t = (a & 0x0F) << 4
    segment = (a & 0x70) >> 4
    t = t + 8 if segment == 0 else (t + 0x108) << max(segment - 1, 0)
    ALAW.append(t if a & 0x80 else -t)


def packets(path):
    data = open(path, "rb").read()
    magic = struct.unpack("<I", data[:4])[0]
    if magic != 0xA1B2C3D4:
        sys.exit("not a libpcap file")
    link = struct.unpack("<I", data[20:24])[0]
    at = 24
    while at + 16 <= len(data):
        sec, usec, caplen, _ = struct.unpack("<IIII", data[at:at + 16])
        frame = data[at + 16:at + 16 + caplen]
        at += 16 + caplen
        ip = frame[14:] if link == 1 else frame[16:] if link == 113 else frame[4:]
        if len(ip) < 28 or ip[0] >> 4 != 4 or ip[9] != 17:
            continue
        ihl = (ip[0] & 0x0F) * 4
        udp = ip[ihl:]
        sport, dport = struct.unpack("!HH", udp[:4])
        yield sec + usec / 1e6, sport, dport, udp[8:]


def rtp_samples(d):
    """The decoded samples of a PCMU or PCMA packet, else None."""
    if len(d) < 12 or d[0] >> 6 != 2 or (d[1] & 0x7F) not in (0, 8):
        return None
    table = ULAW if (d[1] & 0x7F) == 0 else ALAW
    n = 12 + 4 * (d[0] & 0x0F)
    if d[0] & 0x10:
        n += 4 + 4 * struct.unpack("!H", d[n + 2:n + 4])[0]
    return [table[b] for b in d[n:]]


def band(freqs, spectrum, f):
    return spectrum[(freqs >= f - 10) & (freqs <= f + 10)].sum()


def db(x):
    # Integer samples: a power below 1 is silence.
    return 10 * numpy.log10(max(x, 1.0))


pcap, t0 = sys.argv[1], float(sys.argv[2])
checks = [c.split(":") for c in sys.argv[3:]]
wanted = {int(c[0]) for c in checks}
streams = {p: [] for p in wanted}
for when, sport, dport, payload in packets(pcap):
    if dport in wanted:
        p = rtp_samples(payload)
        if p is not None:
            streams[dport].append((when - t0, p))
failed = False
for c in checks:
    port, start, end = int(c[0]), float(c[1]), float(c[2])
    heard = [float(f) for f in c[3].split("+") if f]
    absent = [float(f) for f in c[4].split("+") if f]
    least = int(c[5]) if len(c) > 5 else 0
    chosen = [p for t, p in streams[port] if start <= t < end]
    samples = numpy.array([v for p in chosen for v in p], dtype=float)
    ok = len(chosen) >= least and len(samples) >= 800
    text = "port %d, %.1f-%.1f s: %d packets" % (port, start, end, len(chosen))
    if len(samples) >= 800:
        spectrum = numpy.abs(numpy.fft.rfft(samples * numpy.hanning(len(samples)))) ** 2
        freqs = numpy.fft.rfftfreq(len(samples), 1 / 8000)
        median = db(numpy.median(spectrum))
        for f in heard:
            p = db(band(freqs, spectrum, f))
            good = p - median >= 20 and all(p - db(band(freqs, spectrum, a)) >= 20 for a in absent)
            text += ", %g Hz heard %.1f dB over the median" % (f, p - median) + ("" if good else " (NOT HEARD)")
            ok = ok and good
        weakest = min([db(band(freqs, spectrum, f)) for f in heard], default=None)
        for f in absent:
            p = db(band(freqs, spectrum, f))
            good = p - median < 20 if weakest is None else p <= weakest - 20
            text += ", %g Hz %.1f dB" % (f, p - median) + ("" if good else " (HEARD)")
            ok = ok and good
    print(("ok   " if ok else "FAIL ") + text)
    failed = failed or not ok
sys.exit(1 if failed else 0)
