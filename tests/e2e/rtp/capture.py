#!/usr/bin/env python3
"""capture.py FILE SSRC SEQ TIMESTAMP [PACKETS]: a capture of one 20-ms
PCMA stream of a 1-kHz tone (default 50 packets), for SIPp's
play_pcap_audio. SSRC in hex; the addresses and ports are SIPp's to
replace."""
import math
import struct
import sys

path, ssrc = sys.argv[1], int(sys.argv[2], 16)
seq, timestamp = int(sys.argv[3]), int(sys.argv[4])
count = int(sys.argv[5]) if len(sys.argv) > 5 else 50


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


payload = bytes(alaw(int(8000 * math.sin(2 * math.pi * i / 8)))
                for i in range(160))
with open(path, "wb") as out:
    out.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1))
    for k in range(count):
        rtp = struct.pack("!BBHII", 0x80, 0x88 if k == 0 else 0x08,
                          (seq + k) & 0xFFFF, (timestamp + 160 * k) & 0xFFFFFFFF,
                          ssrc) + payload
        udp = struct.pack("!HHHH", 40000, 40002, 8 + len(rtp), 0) + rtp
        ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), k, 0, 64,
                         17, 0, bytes([127, 0, 0, 1]), bytes([127, 0, 0, 1]))
        frame = b"\0" * 12 + b"\x08\x00" + ip + udp
        usec = k * 20000
        out.write(struct.pack("<IIII", usec // 1000000, usec % 1000000,
                              len(frame), len(frame)))
        out.write(frame)
