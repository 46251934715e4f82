// transcoder: the codec state of one audio stream, turning 16-bit linear
// samples (8000 per second, host byte order) into the RTP payload of a codec
// and back. A value member of its owner (a call port holds one per
// direction). Building or copying one gives fresh states and empty buffers:
// state is never copied. Used with srv_run_mutex held; no lock of its own.
#pragma once

#include "foundation/str.h"
#include "media/codecs/g722.h"
#include "media/codecs/g726.h"
#include "media/codecs/g729/g729.h"

struct gsm_state;

class transcoder {
 public:
  transcoder();
  transcoder(const transcoder& other);
  transcoder& operator=(const transcoder& other);
  ~transcoder();

  // The linear samples (two bytes each, host order) of one payload:
  // - codec_linear: L16 in network byte order, swapped to host order;
  // - codec_gsm: a non-empty payload is decoded into a fresh buffer that
  //   replaces the pending one (what was pending is dropped): a length that
  //   is a multiple of 33 is a run of 33-byte frames (160 samples each; a
  //   frame without the GSM signature gives 160 zero samples), any other
  //   length is read as 65-byte WAV49 pairs (320 samples each, trailing
  //   bytes ignored). With whole set the whole pending buffer is returned and
  //   emptied, else its first 80 samples (later calls with an empty payload
  //   hand out the rest);
  // - codec_g726: two samples per octet, first the low four bits' code word;
  // - codec_g722: one sample per octet;
  // - codec_g729: 80 samples per whole 10-byte frame, trailing bytes
  //   ignored;
  // - codec_alaw: A-law through the G.711 A-law to mu-law table;
  // - any other id (mu-law, telephone-event, unknown): one sample per octet,
  //   G.711 mu-law.
  str decode(int codec_id, const str& payload, bool whole);

  // The payload of the given samples (a multiple of 80 samples from the send
  // path): codec_linear swapped to network byte order; codec_gsm appends to
  // the remainder and codes every whole 160-sample frame into 33 octets
  // (nothing until a frame is complete); codec_g726 one octet per sample
  // pair, the earlier sample's code word in the low four bits (an odd last
  // sample is not coded); codec_g722 one octet per sample, leaving the GSM
  // remainder alone; codec_g729 one 10-byte frame per whole 80 samples (the
  // rest dropped, not kept); codec_alaw via mu-law and the mu-law to A-law
  // table; any other id mu-law. Any codec but GSM and G.722 empties the GSM
  // remainder first.
  str encode(int codec_id, const str& samples);

  // Every coder state (GSM, G.726, G.729 and G.722, both directions) back to
  // its start and both GSM buffers emptied.
  void reset();
  // Start of a talk spurt: for GSM the encoder state restarts and the
  // remainder is emptied; for G.729 the encoding state restarts; the
  // decoders go on. Other codecs: nothing.
  void reset_encoder(int codec_id);

 private:
  gsm_state* gsm_decoder;  // 33-byte frames
  gsm_state* gsm_encoder;
  gsm_state* gsm_wav49;  // 65-byte frame pairs; created on first use
  str gsm_remainder;     // linear bytes not yet coded, fewer than 320
  str gsm_pending;       // linear bytes decoded, not yet handed out
  g726_state g726_encoder;
  g726_state g726_decoder;
  g729_state g729_encoder;  // positions into itself: never copied
  g729_state g729_decoder;

  g722_codec g722_coder;

  static constexpr int g726_bits = 4;  // 32 kbit/s

  str decode_gsm(const str& payload, bool whole);
  str encode_gsm(const str& samples);
  str decode_g726(const str& payload);
  str encode_g726(const str& samples);
  void reset_g726();
  str decode_g722(const str& payload);
  str encode_g722(const str& samples);
  str decode_g729(const str& payload);
  str encode_g729(const str& samples);
  void free_states();
};
