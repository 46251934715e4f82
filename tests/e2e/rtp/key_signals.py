#!/usr/bin/env python3
"""key_signals.py MODE OUT [ARGS]: the signals of the digit tests.
  inband OUT ulaw|alaw [KEYS]
                         the keys (default 1-9, 0, star and pound) as tones
                         (100 ms on, 100 ms off, -10 dBFS per tone) in G.711
                         octets
  events OUT [silent]    a capture for SIPp's play_pcap_audio: the same keys
                         as tones in PCMU (payload type 0; silence instead
                         with "silent") and, in the same stream, as RFC 4733
                         events (payload type 101, growing durations, three
                         end packets)
  busy OUT SPEECH [DBFS [LEAD]]
                         PCMU octets: the mu-law file SPEECH, LEAD samples of
                         silence (default 0), then a busy tone (480 + 620 Hz
                         at DBFS each, default -20, 0.5 s on, 0.5 s off) for
                         12 s"""
import math
import struct
import sys

KEYS = "1234567890*#"
ROWS = {"1": 697, "2": 697, "3": 697, "4": 770, "5": 770, "6": 770,
        "7": 852, "8": 852, "9": 852, "*": 941, "0": 941, "#": 941,
        "A": 697, "B": 770, "C": 852, "D": 941}
COLS = {"1": 1209, "4": 1209, "7": 1209, "*": 1209, "2": 1336, "5": 1336,
        "8": 1336, "0": 1336, "3": 1477, "6": 1477, "9": 1477, "#": 1477,
        "A": 1633, "B": 1633, "C": 1633, "D": 1633}
CODES = {"*": 10, "#": 11}


def ulaw(s):
    sign = 0x80 if s < 0 else 0
    s = min(abs(s), 32635) + 0x84
    exp = max(0, s.bit_length() - 8)
    return ~(sign | (exp << 4) | ((s >> (exp + 3)) & 0x0F)) & 0xFF


def alaw(s):
    sign = 0x80 if s >= 0 else 0
    s = min(abs(s), 32767) >> 3
    if s < 32:
        v = s >> 1
    else:
        exp = s.bit_length() - 5
        v = (exp << 4) | ((s >> exp) & 0x0F)
    return (v | sign) ^ 0x55


def pair(f1, f2, n, start, dbfs):
    amp = 32767 * 10 ** (dbfs / 20)
    return [int(amp * (math.sin(2 * math.pi * f1 * (start + i) / 8000) +
                       math.sin(2 * math.pi * f2 * (start + i) / 8000)))
            for i in range(n)]


def key_samples(keys=KEYS):
    """The samples and, per key, (key, first sample, sample count)."""
    samples = [0] * 1600
    spans = []
    for k in keys:
        spans.append((k, len(samples), 800))
        samples += pair(ROWS[k], COLS[k], 800, len(samples), -10)
        samples += [0] * 800
    return samples + [0] * 1600, spans


def pcap_writer(out):
    out.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1))
    count = [0]

    def write(usec, rtp):
        udp = struct.pack("!HHHH", 40000, 40002, 8 + len(rtp), 0) + rtp
        ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp),
                         count[0] & 0xFFFF, 0, 64, 17, 0,
                         bytes([127, 0, 0, 1]), bytes([127, 0, 0, 1]))
        frame = b"\0" * 12 + b"\x08\x00" + ip + udp
        out.write(struct.pack("<IIII", usec // 1000000, usec % 1000000,
                              len(frame), len(frame)))
        out.write(frame)
        count[0] += 1
    return write


def events(path, silent):
    samples, spans = key_samples()
    if silent:
        samples = [0] * len(samples)
    seq = 100
    with open(path, "wb") as out:
        write = pcap_writer(out)
        for p in range(len(samples) // 160):
            at = p * 160
            payload = bytes(ulaw(s) for s in samples[at:at + 160])
            rtp = struct.pack("!BBHII", 0x80, 0, seq & 0xFFFF, 1000 + at,
                              0x0DE7A7D2) + payload
            write(p * 20000, rtp)
            seq += 1
            for key, first, count in spans:
                if not first <= at < first + count:
                    continue
                code = CODES.get(key, None)
                code = int(key) if code is None else code
                duration = at + 160 - first
                last = at + 160 >= first + count
                for repeat in range(3 if last else 1):
                    event = struct.pack("!BBH", code,
                                        (0x80 if last else 0) | 10, duration)
                    rtp = struct.pack("!BBHII", 0x80,
                                      (0x80 if at == first else 0) | 101,
                                      seq & 0xFFFF, 1000 + first,
                                      0x0DE7A7D2) + event
                    write(p * 20000 + 1000 + repeat * 100, rtp)
                    seq += 1


def busy(path, speech_path, dbfs, lead):
    data = bytearray(open(speech_path, "rb").read())
    data += bytes([ulaw(0)]) * lead
    n = 0
    for cycle in range(12):
        data += bytes(ulaw(s) for s in pair(480, 620, 4000, n, dbfs))
        data += bytes([ulaw(0)]) * 4000
        n += 8000
    open(path, "wb").write(bytes(data))


def main():
    mode, out = sys.argv[1], sys.argv[2]
    if mode == "inband":
        code = ulaw if sys.argv[3] == "ulaw" else alaw
        samples, _ = key_samples(sys.argv[4] if len(sys.argv) > 4 else KEYS)
        open(out, "wb").write(bytes(code(s) for s in samples))
    elif mode == "events":
        events(out, len(sys.argv) > 3 and sys.argv[3] == "silent")
    elif mode == "busy":
        busy(out, sys.argv[3],
             float(sys.argv[4]) if len(sys.argv) > 4 else -20,
             int(sys.argv[5]) if len(sys.argv) > 5 else 0)
    else:
        sys.exit("unknown mode " + mode)


main()
