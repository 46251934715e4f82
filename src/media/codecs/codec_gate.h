// Which codecs and media protections the engine can really code. A codec
// without a coder is never negotiated and never written into an SDP; without
// SRTP no leg announces or takes an SDES key. Tests open the gates to check
// the text paths; the coders' own code opens them for good.
#pragma once

// True when the codec has a working coder: false for G.729 while its coder
// is not built (unless the test switch is on), true for
// every other id.
bool codec_has_coder(int codec_id);

// True when SRTP contexts exist: false until they are built (unless the test
// switch is on).
bool srtp_available();

// Test switches: open (true) or close the gate for every gated codec, or the
// SRTP gate.
void codec_gate_set_for_test(bool open);
void srtp_gate_set_for_test(bool open);
