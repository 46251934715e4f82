#!/usr/bin/env python3
"""dtmf_pcap.py OUT KEY TIMESTAMP: one RFC 4733 key (0-9, star, pound) as an
RTP capture for SIPp's play_pcap_audio, payload type 101: six packets 20 ms
apart with growing durations, the first with the marker bit, then three end
packets. TIMESTAMP (and the sequence numbers drawn from it) tells repeated
keys apart: a receiver takes packets of one timestamp as one event. The
addresses and ports are SIPp's to replace."""
import struct
import sys

out_path, key, stamp = sys.argv[1], sys.argv[2], int(sys.argv[3])
code = {"star": 10, "pound": 11}.get(key)
code = int(key) if code is None else code
packets = []
for k in range(6):
    packets.append((k == 0, False, 160 * (k + 1)))
for k in range(3):
    packets.append((False, True, 960))
with open(out_path, "wb") as out:
    out.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1))
    for k, (marker, end, duration) in enumerate(packets):
        event = struct.pack("!BBH", code, (0x80 if end else 0) | 10, duration)
        rtp = struct.pack("!BBHII", 0x80, (0x80 if marker else 0) | 101,
                          (stamp // 160 + k) & 0xFFFF, stamp & 0xFFFFFFFF,
                          0x0DE7A7D1) + event
        udp = struct.pack("!HHHH", 40000, 40002, 8 + len(rtp), 0) + rtp
        ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), k & 0xFFFF,
                         0, 64, 17, 0, bytes([127, 0, 0, 1]),
                         bytes([127, 0, 0, 1]))
        frame = b"\0" * 12 + b"\x08\x00" + ip + udp
        usec = k * 20000
        out.write(struct.pack("<IIII", usec // 1000000, usec % 1000000,
                              len(frame), len(frame)))
        out.write(frame)
