// Which codecs the engine can really code: the built-in ones of the
// registry. A name learnt from a remote SDP has no coder, so it is never
// negotiated and never written into an SDP.
#pragma once

// True for the codec ids of the registry's built-in table, false for names
// learnt later (and for any other number).
bool codec_has_coder(int codec_id);
