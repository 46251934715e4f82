#!/usr/bin/env python3
"""payload_pcap.py OUT PT OCTETS TIMESTAMP_STEP PAYLOAD_FILE: a capture of one
RTP stream for SIPp's play_pcap_audio, cut from a file of codec octets: one
20-ms packet every OCTETS octets (the rest dropped), payload type PT, the
timestamp advancing by TIMESTAMP_STEP per packet. The addresses and ports
are SIPp's to replace."""
import struct
import sys

out_path, pt = sys.argv[1], int(sys.argv[2])
octets, step = int(sys.argv[3]), int(sys.argv[4])
data = open(sys.argv[5], "rb").read()
with open(out_path, "wb") as out:
    out.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1))
    for k in range(len(data) // octets):
        payload = data[k * octets:(k + 1) * octets]
        rtp = struct.pack("!BBHII", 0x80, (0x80 if k == 0 else 0) | pt,
                          (100 + k) & 0xFFFF, (1000 + step * k) & 0xFFFFFFFF,
                          0x0DE7A7D0) + payload
        udp = struct.pack("!HHHH", 40000, 40002, 8 + len(rtp), 0) + rtp
        ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), k & 0xFFFF,
                         0, 64, 17, 0, bytes([127, 0, 0, 1]),
                         bytes([127, 0, 0, 1]))
        frame = b"\0" * 12 + b"\x08\x00" + ip + udp
        usec = k * 20000
        out.write(struct.pack("<IIII", usec // 1000000, usec % 1000000,
                              len(frame), len(frame)))
        out.write(frame)
