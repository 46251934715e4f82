// SRTP context of one RTP stream in one direction (RFC 3711 with AES-128
// counter mode and HMAC-SHA1 tags; no SRTCP). A call port holds one for
// sending and one for receiving; both are used only under srv_run_mutex.
// No master key is kept after keying; keys are never logged.
#pragma once

#include <bitset>
#include <cstdint>

#include "foundation/hash.h"
#include "foundation/str.h"
#include "media/codecs/aes_cm.h"

// Receive-side packet index: the highest index authenticated (its rollover
// and sequence number) and the replay window below it (bit n: index
// highest - n seen).
struct srtp_index {
  static constexpr int window_size = 128;
  bool started = false;
  uint32_t rollover = 0;
  int highest_sequence = 0;
  std::bitset<window_size> window;

  bool operator==(const srtp_index& o) const {
    return started == o.started && rollover == o.rollover &&
           highest_sequence == o.highest_sequence && window == o.window;
  }
};

// Outcome of a receive check.
enum class srtp_check { accepted, wrong_tag, replayed };

class srtp_context {
 public:
  // Keys the context with a 16-byte master key, a 14-byte master salt and
  // the stream's SSRC; the rollover and the receive index start afresh.
  // Other key sizes leave the context unkeyed (every check fails).
  void init(const str& master_key, const str& master_salt, uint32_t ssrc);
  // Keys the context with a new master key and salt, keeping the SSRC, the
  // rollover and the receive index (a re-key of the same stream).
  void rekey(const str& master_key, const str& master_salt);
  // Drops the keys and the index.
  void clear();
  // True once keyed with keys of the right size.
  bool keyed() const { return is_keyed; }
  // Encrypts an RTP payload in place for the packet's sequence number and
  // rollover counter (kept as the context's sending rollover). False, with
  // the payload unchanged, when unkeyed or the payload is too long for the
  // block counter: the caller must not send it.
  bool encrypt_rtp(str& payload, int sequence, int rollover);
  // Receive side: checks the tag of one packet (the datagram without its
  // tag) for its 16-bit sequence number, estimating the packet index and
  // keeping the replay window; true when the packet is authentic and new.
  bool check_rtp_tag(const str& authenticated, const str& tag, int sequence);
  // The same, telling a wrong tag from a replayed or too old index. Only an
  // accepted packet moves the index and the window; it also sets the
  // rollover that decrypt_rtp uses.
  srtp_check check_rtp(const unsigned char* authenticated, int length,
                       const unsigned char* tag, int tag_length, int sequence);
  // Decrypts a received payload in place (after check_rtp_tag passed), with
  // the rollover of the packet last accepted.
  void decrypt_rtp(str& payload, int sequence, uint32_t ssrc);
  // The tag of an outgoing packet (header and encrypted payload) under the
  // rollover counter, tag_length bytes (0 to 20; 0 gives the empty str).
  str rtp_tag(const str& packet, int rollover, int tag_length);
  // Receive index, for tests and diagnostics.
  const srtp_index& receive_index() const { return index; }

 private:
  uint32_t ssrc = 0;
  uint32_t rollover = 0;  // sending: last given; receiving: last accepted
  bool is_keyed = false;
  aes_cm cipher;
  sha1_context inner;  // HMAC states after the key pads
  sha1_context outer;
  srtp_index index;

  void key_cipher(const str& master_key, const str& master_salt);
  bool crypt(str& payload, int sequence, uint32_t stream, uint32_t roc);
  void mac(const unsigned char* data, int length, uint32_t roc,
           unsigned char out[20]) const;
};
