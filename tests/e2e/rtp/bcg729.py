#!/usr/bin/env python3
"""bcg729.py encode IN.raw OUT.g729 | decode IN.g729 OUT.raw: G.729 Annex A
through Debian's bcg729 (the reference peer of the tests): 8-kHz 16-bit
little-endian samples to 10-byte frames and back, whole frames only."""
import ctypes
import sys

lib = ctypes.CDLL("libbcg729.so.0")
lib.initBcg729EncoderChannel.restype = ctypes.c_void_p
lib.initBcg729DecoderChannel.restype = ctypes.c_void_p
lib.bcg729Encoder.argtypes = [ctypes.c_void_p, ctypes.c_void_p,
                              ctypes.c_void_p, ctypes.c_void_p]
lib.bcg729Decoder.argtypes = [ctypes.c_void_p, ctypes.c_void_p,
                              ctypes.c_uint8, ctypes.c_uint8, ctypes.c_uint8,
                              ctypes.c_uint8, ctypes.c_void_p]
mode, src, dst = sys.argv[1], sys.argv[2], sys.argv[3]
data = open(src, "rb").read()
out = bytearray()
if mode == "encode":
    enc = lib.initBcg729EncoderChannel(0)
    frame = (ctypes.c_int16 * 80)()
    bits = (ctypes.c_uint8 * 10)()
    length = ctypes.c_uint8()
    for k in range(len(data) // 160):
        ctypes.memmove(frame, data[k * 160:(k + 1) * 160], 160)
        lib.bcg729Encoder(enc, frame, bits, ctypes.byref(length))
        out += bytes(bits)
else:
    dec = lib.initBcg729DecoderChannel()
    bits = (ctypes.c_uint8 * 10)()
    frame = (ctypes.c_int16 * 80)()
    for k in range(len(data) // 10):
        ctypes.memmove(bits, data[k * 10:(k + 1) * 10], 10)
        lib.bcg729Decoder(dec, bits, 10, 0, 0, 0, frame)
        out += bytes(frame)
open(dst, "wb").write(out)
