#!/usr/bin/env python3
"""Checks of the media that the system relayed between two SIPp legs.

Reads what tshark decoded from a loopback capture and prints one line per
failed check (exit status 1) or "ok" lines. The legs: caller A on SIP port
5061, callee B on 5072, the system on 5060; the media ports come from the
SDP of the four messages that set the call up.

  rtp_check.py CHECK PACKETS SDP [OPTIONS]
    PACKETS  tshark fields: time, source port, destination port, udp.payload
    SDP      tshark fields: time, source port, destination port, CSeq method,
             status code, media port, Reason
"""
import math
import sys

SIP_A, SIP_B, SIP_SYSTEM = 5061, 5072, 5060
failures = []


def fail(text):
    failures.append(text)


def ok(text, since):
    """Prints text when no check failed after failure count since."""
    if len(failures) == since:
        print("ok " + text)


class packet:
    def __init__(self, time, src, dst, data):
        self.time, self.src, self.dst, self.data = time, src, dst, data
        self.rtp = len(data) >= 12 and data[0] & 0xC0 == 0x80
        if self.rtp:
            self.marker = data[1] >> 7
            self.pt = data[1] & 0x7F
            self.seq = data[2] << 8 | data[3]
            self.ts = int.from_bytes(data[4:8], "big")
            self.ssrc = int.from_bytes(data[8:12], "big")
            header = 12 + 4 * (data[0] & 0x0F)
            self.payload = data[header:]


def read_packets(path):
    out = []
    for line in open(path):
        f = line.rstrip("\n").split("\t")
        if len(f) < 4 or not f[3]:
            continue
        out.append(packet(float(f[0]), int(f[1]), int(f[2]),
                          bytes.fromhex(f[3].replace(":", ""))))
    return out


class call_ports:
    """Media ports of the call: what each side announced in its SDP."""

    def __init__(self, path):
        self.a = self.pa = self.b = self.pb = None
        self.bye_to_b = None
        self.bye_to_a = None
        self.reason_to_b = ""
        for line in open(path):
            f = line.rstrip("\n").split("\t") + [""] * 8
            time, src, dst, method, status, port, reason = (
                float(f[0]), int(f[1]), int(f[2]), f[3], f[4], f[5], f[6])
            port = int(port.split(",")[0]) if port else None
            if method == "BYE" and not status and src == SIP_SYSTEM:
                if dst == SIP_B and self.bye_to_b is None:
                    self.bye_to_b, self.reason_to_b = time, reason
                if dst == SIP_A and self.bye_to_a is None:
                    self.bye_to_a = time
            if method != "INVITE" or port is None:
                continue
            if src == SIP_A and self.a is None:
                self.a = port
            elif dst == SIP_A and status == "200" and self.pa is None:
                self.pa = port
            elif dst == SIP_B and not status and self.pb is None:
                self.pb = port
            elif src == SIP_B and status == "200" and self.b is None:
                self.b = port
        if None in (self.a, self.pa, self.b, self.pb):
            fail("media ports not found in the SDP: A %s, A's port %s, "
                 "B %s, B's port %s" % (self.a, self.pa, self.b, self.pb))


def flow(packets, src, dst=None):
    return [p for p in packets
            if p.src == src and (dst is None or p.dst == dst)]


def rtp_of(packets, pt=None):
    return [p for p in packets if p.rtp and (pt is None or p.pt == pt)]


# ---- G.711 -------------------------------------------------------------


def ulaw_sample(u):
    u = ~u & 0xFF
    t = ((u & 0x0F) << 3) + 0x84
    t <<= (u & 0x70) >> 4
    return (0x84 - t) if u & 0x80 else (t - 0x84)


def alaw_sample(a):
    a ^= 0x55
    t = (a & 0x0F) << 4
    seg = (a & 0x70) >> 4
    if seg == 0:
        t += 8
    elif seg == 1:
        t += 0x108
    else:
        t = (t + 0x108) << (seg - 1)
    return t if a & 0x80 else -t


def tone_snr(samples, frequency=1000.0, rate=8000.0):
    """SNR in dB of samples against the best-aligned tone of frequency: the
    tone's amplitude and phase are those of the cross-correlation peak
    (least squares on a sine and a cosine)."""
    n = len(samples)
    w = 2 * math.pi * frequency / rate
    c = [math.cos(w * i) for i in range(n)]
    s = [math.sin(w * i) for i in range(n)]
    cc = sum(x * x for x in c)
    ss = sum(x * x for x in s)
    kc = sum(x * y for x, y in zip(samples, c)) / cc
    ks = sum(x * y for x, y in zip(samples, s)) / ss
    fit = [kc * x + ks * y for x, y in zip(c, s)]
    signal = sum(x * x for x in fit)
    noise = sum((x - y) ** 2 for x, y in zip(samples, fit))
    if signal == 0:
        return -100.0
    return 100.0 if noise == 0 else 10 * math.log10(signal / noise)


# ---- checks ------------------------------------------------------------


def after_fill(relayed, source):
    """relayed without the silence frames the port sent on its own before
    the relay began or after the source fell silent (an unjoined or idle
    port may play a fill frame): leading and trailing packets whose payload
    is one repeated byte and that no source packet carries."""
    carried = {(p.payload, p.marker) for p in source}

    def fill(p):
        return (p.payload, p.marker) not in carried and len(set(p.payload)) == 1

    relayed = sorted(relayed, key=lambda p: p.time)
    while relayed and fill(relayed[0]):
        relayed = relayed[1:]
    while relayed and fill(relayed[-1]):
        relayed = relayed[:-1]
    return relayed


def check_relayed(source, relayed, name, min_share=0.9):
    """relayed is source passed through: same payload and marker, sequence
    numbers and timestamps shifted by constant offsets, another SSRC."""
    before = len(failures)
    relayed = after_fill(relayed, source)
    if not source or not relayed:
        fail("%s: %d packets sent, %d relayed" % (name, len(source),
                                                  len(relayed)))
        return
    seq_offsets = set()
    ts_offsets = set()
    by_payload = {}
    unmatched = 0
    for p in source:
        by_payload.setdefault((p.payload, p.marker), []).append(p)
    # Pair the k-th relayed packet with the source packet that arrived last
    # before it with equal payload and marker.
    for r in relayed:
        candidates = [p for p in by_payload.get((r.payload, r.marker), [])
                      if p.time <= r.time + 0.0005]
        if not candidates:
            unmatched += 1
            continue
        p = candidates[-1]
        seq_offsets.add((r.seq - p.seq) & 0xFFFF)
        ts_offsets.add((r.ts - p.ts) & 0xFFFFFFFF)
    if unmatched:
        fail("%s: %d relayed packets have no source packet with the same "
             "payload and marker" % (name, unmatched))
    if len(relayed) < min_share * len(source):
        fail("%s: %d of %d packets relayed" % (name, len(relayed),
                                               len(source)))
    if len(seq_offsets) > 1:
        fail("%s: sequence numbers shifted by %d different offsets" %
             (name, len(seq_offsets)))
    if len(ts_offsets) > 1:
        fail("%s: timestamps shifted by %d different offsets" %
             (name, len(ts_offsets)))
    ssrcs = {r.ssrc for r in relayed}
    if len(ssrcs) != 1:
        fail("%s: %d SSRCs in the relayed stream" % (name, len(ssrcs)))
    if ssrcs & {p.ssrc for p in source}:
        fail("%s: the relayed stream keeps the source's SSRC" % name)
    ok("%s: %d of %d packets relayed, payloads and markers equal, "
       "offsets constant" % (name, len(relayed), len(source)), before)


def passthrough(packets, ports, args):
    a_to_system = rtp_of(flow(packets, ports.a, ports.pa))
    b_to_system = rtp_of(flow(packets, ports.b, ports.pb))
    system_to_b = rtp_of(flow(packets, ports.pb))
    system_to_a = rtp_of(flow(packets, ports.pa))
    check_relayed(a_to_system, system_to_b, "A to B")
    check_relayed(b_to_system, system_to_a, "B to A")
    own = {p.ssrc for p in system_to_a} | {p.ssrc for p in system_to_b}
    if len(own) != 2:
        fail("the two ports send with %d SSRCs, not one each" % len(own))


def ssrc_change(packets, ports, args):
    """A changes SSRC after a pause: B's pass-through stream keeps one SSRC
    and consecutive sequence numbers, and its timestamps never go back."""
    before = len(failures)
    sent = rtp_of(flow(packets, ports.a, ports.pa))
    relayed = after_fill(rtp_of(flow(packets, ports.pb, ports.b)), sent)
    sources = sorted({p.ssrc for p in sent})
    if len(sources) != 2:
        fail("SSRC change: A sent %d SSRCs" % len(sources))
        return
    if len(relayed) < 0.95 * len(sent):
        fail("SSRC change: %d of %d packets relayed" % (len(relayed),
                                                        len(sent)))
    if len({p.ssrc for p in relayed}) != 1:
        fail("SSRC change: %d SSRCs at B" % len({p.ssrc for p in relayed}))
    gaps = [(a.seq, b.seq) for a, b in zip(relayed, relayed[1:])
            if (b.seq - a.seq) & 0xFFFF != 1]
    if gaps:
        fail("SSRC change: sequence numbers at B jump %s" % gaps[:4])
    back = [(a.ts, b.ts) for a, b in zip(relayed, relayed[1:])
            if not 0 < (b.ts - a.ts) & 0xFFFFFFFF < 0x80000000]
    if back:
        fail("SSRC change: timestamps at B stand or go back %s" % back[:4])
    payloads = {(p.payload, p.marker) for p in sent}
    if any((p.payload, p.marker) not in payloads for p in relayed):
        fail("SSRC change: payload or marker changed on the way to B")
    ok("SSRC change: %d packets of SSRCs %s relayed to B as one stream" %
       (len(relayed), ["%08x" % x for x in sources]), before)


def transcode_direction(relayed, pt, decode, name, min_snr):
    audio = [p for p in rtp_of(relayed) if len(p.payload) >= 80]
    wrong = [p for p in audio if p.pt != pt]
    if wrong or not audio:
        fail("%s: %d packets, %d not of payload type %d" %
             (name, len(audio), len(wrong), pt))
        return
    audio.sort(key=lambda p: p.time)
    # The first packets may precede the far end's stream.
    middle = audio[len(audio) // 5:len(audio) - 5]
    snrs = sorted(tone_snr([decode(b) for b in p.payload]) for p in middle)
    below = [x for x in snrs if x < min_snr]
    median = snrs[len(snrs) // 2]
    samples = [decode(b) for p in middle for b in p.payload]
    whole = tone_snr(samples)
    print("%s: %d packets of payload type %d, SNR per packet median %.1f dB, "
          "lowest %.1f dB, whole stretch %.1f dB" %
          (name, len(audio), pt, median, snrs[0], whole))
    if median < min_snr or len(below) > len(snrs) // 10:
        fail("%s: %d of %d packets below %.0f dB (median %.1f dB)" %
             (name, len(below), len(snrs), min_snr, median))


def transcode(packets, ports, args):
    transcode_direction(flow(packets, ports.pb, ports.b), 8, alaw_sample,
                        "PCMU from A to PCMA at B", 30.0)
    transcode_direction(flow(packets, ports.pa, ports.a), 0, ulaw_sample,
                        "PCMA from B to PCMU at A", 30.0)


def event_packets(packets, pt=101):
    return [p for p in rtp_of(packets, pt) if len(p.payload) == 4]


def events_passthrough(packets, ports, args):
    """A's events (payload type 101) reach B unchanged on the payload type
    that B mapped (args[0])."""
    pt = int(args[0]) if args else 101
    sent = event_packets(flow(packets, ports.a, ports.pa))
    relayed = event_packets(flow(packets, ports.pb, ports.b), pt)
    others = [p for p in rtp_of(flow(packets, ports.pb, ports.b))
              if len(p.payload) == 4 and p.pt != pt]
    if others:
        fail("events: %d event packets to B not on payload type %d" %
             (len(others), pt))
    check_relayed(sent, relayed, "events A to B", min_share=1.0)


def events_regenerated(packets, ports, args):
    """B's port is media-aware: it sends its own event packets, one
    timestamp, the duration growing by a packet time (step), the marker on
    the first, then three end packets with one sequence number."""
    step = int(args[0]) if args else 240
    before = len(failures)
    sent = event_packets(flow(packets, ports.a, ports.pa))
    got = event_packets(flow(packets, ports.pb, ports.b))
    if not sent or not got:
        fail("events: %d sent by A, %d received by B" % (len(sent), len(got)))
        return
    code = sent[0].payload[0]
    if {p.payload[0] for p in got} != {code}:
        fail("events: codes %s at B, %d sent" %
             (sorted({p.payload[0] for p in got}), code))
    if len({p.ts for p in got}) != 1:
        fail("events: %d timestamps at B" % len({p.ts for p in got}))
    if got[0].marker != 1 or any(p.marker for p in got[1:]):
        fail("events: markers %s" % [p.marker for p in got])
    ends = [p for p in got if p.payload[1] & 0x80]
    running = [p for p in got if not p.payload[1] & 0x80]
    if len(ends) != 3 or len({p.seq for p in ends}) != 1:
        fail("events: %d end packets with %d sequence numbers" %
             (len(ends), len({p.seq for p in ends})))
    durations = [int.from_bytes(p.payload[2:4], "big") for p in running]
    steps = {b - a for a, b in zip(durations, durations[1:])}
    if steps != {step}:
        fail("events: durations %s grow by %s, not %d" %
             (durations, sorted(steps), step))
    if ends and durations and \
            int.from_bytes(ends[0].payload[2:4], "big") != durations[-1] + step:
        fail("events: end duration %d after %d" %
             (int.from_bytes(ends[0].payload[2:4], "big"), durations[-1]))
    seqs = [p.seq for p in running] + ([ends[0].seq] if ends else [])
    if any((b - a) & 0xFFFF != 1 for a, b in zip(seqs, seqs[1:])):
        fail("events: sequence numbers %s not consecutive" % seqs)
    ok("events regenerated at B: code %d, %d packets, durations %s, "
       "3 end packets" % (code, len(running), durations), before)


def hold(packets, ports, args):
    failed_before = len(failures)
    to_a = sorted(flow(packets, ports.pa, ports.a), key=lambda p: p.time)
    to_b = sorted(rtp_of(flow(packets, ports.pb, ports.b)),
                  key=lambda p: p.time)
    keepalives = [p for p in to_a if p.data == b"\0\0\0\0"]
    if len(keepalives) < 2:
        fail("hold: %d keep-alive datagrams to A" % len(keepalives))
        return
    first, last = keepalives[0].time, keepalives[-1].time
    audio_in_hold = [p for p in to_a
                     if p.rtp and first < p.time < last]
    if audio_in_hold:
        fail("hold: %d RTP packets to A between the keep-alives" %
             len(audio_in_hold))
    gaps = [b.time - a.time for a, b in zip(keepalives, keepalives[1:])]
    if any(g < 1.7 or g > 2.4 for g in gaps):
        fail("hold: keep-alives %s s apart, not 2 s" %
             ["%.2f" % g for g in gaps])
    before = [p for p in to_a if p.rtp and p.time < first]
    after = [p for p in to_a if p.rtp and p.time > last]
    if not before or not after:
        fail("hold: %d RTP packets to A before the hold, %d after" %
             (len(before), len(after)))
    elif after[0].marker != 1:
        fail("hold: the first packet to A after the resume has no marker")
    held = [p for p in to_b if first <= p.time <= last]
    gaps_b = [b.time - a.time for a, b in zip(held, held[1:])]
    if len(held) < 40 * (last - first) or (gaps_b and max(gaps_b) > 0.2):
        fail("hold: B heard %d packets in the %.1f s of the hold" %
             (len(held), last - first))
    ok("hold: %d keep-alives to A %s s apart, B heard %d packets "
       "meanwhile, the marker on A's first packet after the resume" %
       (len(keepalives), ["%.2f" % g for g in gaps], len(held)), failed_before)


def latching(packets, ports, args):
    """B announced ports.b but sends from another port: with symmetric RTP
    ("follow") the system's packets go to that source once B has sent; else
    ("sdp") to the announced port."""
    follow = args and args[0] == "follow"
    from_b = rtp_of([p for p in packets if p.dst == ports.pb])
    if not from_b:
        fail("latching: B sent nothing to its port")
        return
    source = from_b[0].src
    start = from_b[0].time
    later = rtp_of([p for p in flow(packets, ports.pb)
                    if p.time > start + 0.05])
    expected = source if follow else ports.b
    wrong = [p for p in later if p.dst != expected]
    if not later or wrong:
        fail("latching: %d packets after B's first, %d not to port %d" %
             (len(later), len(wrong), expected))
    else:
        print("ok latching: %d packets to port %d (B announced %d, sends "
              "from %d)" % (len(later), expected, ports.b, source))


def media_timeout(packets, ports, args):
    seconds = float(args[0]) if args else 10.0
    before = len(failures)
    from_b = rtp_of(flow(packets, ports.b, ports.pb))
    if not from_b:
        fail("time-out: B sent nothing")
        return
    if ports.bye_to_b is None:
        fail("time-out: no BYE to B")
        return
    silent = ports.bye_to_b - from_b[-1].time
    if not seconds - 0.5 <= silent <= seconds + 2.5:
        fail("time-out: BYE to B %.2f s after its last packet" % silent)
    if "No Media" not in ports.reason_to_b:
        fail("time-out: Reason of the BYE to B is '%s'" % ports.reason_to_b)
    if ports.bye_to_a is None:
        fail("time-out: A was not hung up")
    ok("time-out: BYE to B %.2f s after its last packet, Reason %s" %
       (silent, ports.reason_to_b), before)


checks = {
    "passthrough": passthrough,
    "transcode": transcode,
    "events_passthrough": events_passthrough,
    "events_regenerated": events_regenerated,
    "ssrc_change": ssrc_change,
    "hold": hold,
    "latching": latching,
    "timeout": media_timeout,
}

if __name__ == "__main__":
    if len(sys.argv) < 4 or sys.argv[1] not in checks:
        sys.exit("usage: rtp_check.py %s PACKETS SDP [ARGS]" %
                 "|".join(checks))
    ports = call_ports(sys.argv[3])
    if not failures:
        checks[sys.argv[1]](read_packets(sys.argv[2]), ports, sys.argv[4:])
    for f in failures:
        print("FAIL " + f)
    sys.exit(1 if failures else 0)
