// SDP session descriptions (RFC 4566) as the call ports use them.
//
// - Lines are accepted in any order. Session-level lines other than v, o, s,
//   c, the first b and the first t (i, u, e, p, z, k, r, a, further b and t
//   lines) are kept whole in sdp::attributes in arrival order; every
//   media-level line after its "m=" line (a, c, b, i, k) is kept whole in
//   m_line::attributes in arrival order.
// - A direction line (a=sendrecv, a=sendonly, a=recvonly, a=inactive) stays
//   among the attribute lines, so a relayed description keeps it, and also
//   sets m_line::direction. A session-level direction line is the direction
//   of every media line that has none of its own.
// - to_string writes the session c= line only when the connection address is
//   not empty (a description with only media-level c= lines stays valid).
// - Memory: the fields are slices of the body (its bytes are shared, never
//   copied). A body with more than sdp_max_media "m=" lines is refused. Beyond
//   the body, a parsed description holds at most 16 bytes per body byte (one
//   32-byte handle per payload type, at least two bytes each with its blank,
//   and per kept line, at least three bytes with its line end; every list is
//   reserved at its final size) plus a fixed part of under 8 KB (the media
//   lines); parsing needs no more than that.
#pragma once

#include <vector>

#include "foundation/str.h"

// Most media descriptions ("m=" lines) a description may have: more than
// any call uses.
constexpr int sdp_max_media = 32;

class m_line {
 public:
  static const str m_audio;     // "audio"
  static const str m_video;     // "video"
  static const str m_image;     // "image"
  static const str m_rtp_avp;   // "RTP/AVP"
  static const str m_rtp_savp;  // "RTP/SAVP"
  static const str m_udptl;     // "udptl"

  str media;                    // "audio", "video" ...
  str port;                     // port text ("49170", "49170/2")
  str profile;                  // "RTP/AVP" ...
  std::vector<str> payloads;    // payload type texts in order
  std::vector<str> attributes;  // whole lines without line end
  str direction;                // "a=sendrecv" and the like, empty when none

  // The values of the "a=name:value" lines of that name, in order.
  std::vector<str> attribute_values(const str& name) const;
};

class sdp {
 public:
  str origin_user;
  str origin_id;
  str origin_version;
  str origin_address;
  str name;                // s= text
  str time;                // t= text
  str bandwidth;           // b= text, empty when none
  str connection_address;  // session-level c= address
  std::vector<str> attributes;
  std::vector<m_line> media;

  // Reads a description. False (and the description empty) when the text
  // has no "v=" line or a line that is not "x=..."; media lines without
  // three fields are an error as well, and so are more than sdp_max_media
  // media lines (logged, category 1, level 3).
  bool parse(const str& text);

  // Origin user "-", name "-", time "0 0", origin id and version the same
  // fresh random decimal text; addresses, bandwidth and both lists empty.
  void clear();
  // No media line, or no media line with a payload.
  bool is_empty() const;
  // The direction word of the first audio media line ("sendonly" ...),
  // "sendrecv" when there is none.
  str audio_direction() const;
  // Sets the direction line "a=" + direction of every audio media line; an
  // existing direction attribute line of that media is replaced as well.
  void set_audio_direction(const str& direction);
  // origin address := connection address := address; every media attribute
  // line that begins with "c" becomes "c=IN {x-pre-ipv} " + address.
  void set_connection_address(const str& address);

  // The text: v=0, o=, s=, c= (when set), b= (when set), t=, the session
  // attribute lines, then per media its m= line (payload "0" when the list
  // is empty) and attribute lines; "a=crypto" lines only when crypto is set.
  // Lines end with CR LF.
  str to_string(bool crypto) const;
};

// The raw address (4 or 16 bytes) of the third blank-separated field of the
// last line that begins with "c"; empty when there is none or it is no
// address.
str sdp_connection_ip(const std::vector<str>& lines);
