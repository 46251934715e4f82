// Which codecs the engine can really code. A codec without a coder is never
// negotiated and never written into an SDP. Tests open the gate to check the
// text paths; the coders' own code opens it for good.
#pragma once

// True when the codec has a working coder: false for G.729 while its coder
// is not built (unless the test switch is on), true for
// every other id.
bool codec_has_coder(int codec_id);

// Test switch: open (true) or close the gate for every gated codec.
void codec_gate_set_for_test(bool open);
