#!/usr/bin/env python3
"""key_check.py MODE FIELDS [ARGS]: checks what tshark decoded from a
capture (FIELDS: one packet per line, tab-separated: frame.time_relative,
udp.srcport, udp.dstport, rtp.p_type, rtp.seq, rtp.timestamp, rtp.marker,
rtp.payload as hex). Prints "ok ..." or "FAIL ..." and exits 1 on failure.
  events PORT KEYS   the RFC 4733 events (payload type 101) sent to PORT:
                     one event per key in order, each with one timestamp,
                     durations never falling, an end packet, and the marker
                     on its first packet only
  payload PORT OUT   writes the payloads of payload type 0 sent to PORT in
                     sequence order to OUT (for the reference receiver)"""
import sys

CODES = "0123456789*#ABCD"


def packets(path):
    out = []
    for line in open(path):
        f = line.rstrip("\n").split("\t")
        if len(f) < 8 or not f[3]:
            continue
        out.append({"time": float(f[0]), "src": int(f[1]), "dst": int(f[2]),
                    "pt": int(f[3]), "seq": int(f[4]), "ts": int(f[5]),
                    "marker": f[6] in ("1", "True"),
                    "payload": bytes.fromhex(f[7].replace(":", ""))})
    return out


def check_events(path, port, keys):
    events = []
    for p in packets(path):
        if p["dst"] != port or p["pt"] != 101 or len(p["payload"]) < 4:
            continue
        if not events or events[-1]["ts"] != p["ts"]:
            events.append({"ts": p["ts"], "packets": []})
        events[-1]["packets"].append(p)
    got = ""
    for e in events:
        ps = e["packets"]
        codes = {p["payload"][0] for p in ps}
        if len(codes) != 1:
            return "event at %d changes its code" % e["ts"]
        got += CODES[ps[0]["payload"][0] & 15]
        if not ps[0]["marker"] or any(p["marker"] for p in ps[1:]):
            return "event at %d: marker not on its first packet alone" % e["ts"]
        durations = [int.from_bytes(p["payload"][2:4], "big") for p in ps]
        if durations != sorted(durations):
            return "event at %d: durations fall %s" % (e["ts"], durations)
        if not any(p["payload"][1] & 0x80 for p in ps):
            return "event at %d has no end packet" % e["ts"]
    if got != keys:
        return "events %r, wanted %r" % (got, keys)
    return None


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "events":
        error = check_events(path, int(sys.argv[3]), sys.argv[4])
        if error:
            print("FAIL " + error)
            sys.exit(1)
        print("ok events")
    elif mode == "payload":
        port = int(sys.argv[3])
        audio = sorted((p for p in packets(path)
                        if p["dst"] == port and p["pt"] == 0),
                       key=lambda p: p["time"])
        with open(sys.argv[4], "wb") as out:
            for p in audio:
                out.write(p["payload"])
        print("ok %d packets" % len(audio))
    else:
        sys.exit("unknown mode " + mode)


main()
