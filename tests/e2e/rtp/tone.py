#!/usr/bin/env python3
"""tone.py FILE ulaw|alaw [SECONDS [HERTZ [AMPLITUDE]]]: a tone (default 1
kHz, amplitude 10000; 0 gives silence) at 8 kHz as raw G.711, for SIPp's rtp_stream (default 2 s; with the default
frequency a whole number of periods, so that it loops without a seam)."""
import math
import sys


def ulaw(x):
    sign = 0x80 if x < 0 else 0
    x = min(abs(x), 32635) + 0x84
    exponent = 7
    while exponent > 0 and not x & (0x4000 >> (7 - exponent)):
        exponent -= 1
    mantissa = (x >> (exponent + 3)) & 0x0F
    return ~(sign | exponent << 4 | mantissa) & 0xFF


def alaw(x):
    sign = 0x80 if x >= 0 else 0
    x = min(-x - 1 if x < 0 else x, 32767)
    if x < 256:
        exponent, mantissa = 0, (x >> 4) & 0x0F
    else:
        exponent = 7
        while exponent > 1 and not x & (1 << (exponent + 7)):
            exponent -= 1
        mantissa = (x >> (exponent + 3)) & 0x0F
    return (sign | exponent << 4 | mantissa) ^ 0x55


path, law = sys.argv[1], sys.argv[2]
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 2.0
hertz = float(sys.argv[4]) if len(sys.argv) > 4 else 1000.0
amplitude = float(sys.argv[5]) if len(sys.argv) > 5 else 10000.0
encode = ulaw if law == "ulaw" else alaw
samples = [int(amplitude * math.sin(2 * math.pi * hertz * i / 8000 + 0.3))
           for i in range(int(8000 * seconds))]
with open(path, "wb") as out:
    out.write(bytes(encode(v) for v in samples))
