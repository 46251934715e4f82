// SRTP contexts of a call port (one per direction). Only the keying that the
// call port table and the SDP code call is here yet; it is a neutral
// stand-in (src/media/codecs/pending.cpp) while srtp_available() is false.
#pragma once

#include <cstdint>

#include "foundation/str.h"

class srtp_context {
 public:
  // Keys the context with a 16-byte master key, a 14-byte master salt and
  // the stream's SSRC.
  void init(const str& master_key, const str& master_salt, uint32_t ssrc);
  // Drops the keys.
  void clear();
  // Encrypts an RTP payload in place for the packet's sequence number and
  // rollover counter.
  void encrypt_rtp(str& payload, int sequence, int rollover);
  // Receive side: checks the tag of one packet (the datagram without its
  // tag) for its 16-bit sequence number, estimating the packet index and
  // keeping the replay window; true when the packet is authentic and new.
  bool check_rtp_tag(const str& authenticated, const str& tag, int sequence);
  // Decrypts a received payload in place (after check_rtp_tag passed).
  void decrypt_rtp(str& payload, int sequence, uint32_t ssrc);
  // The tag of an outgoing packet (header and encrypted payload) under the
  // rollover counter, tag_length bytes.
  str rtp_tag(const str& packet, int rollover, int tag_length);
};
