#include "sip/sdp.h"

#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "sip/scan.h"

using namespace sip_scan;

__attribute__((init_priority(200))) const str m_line::m_audio("audio");
__attribute__((init_priority(200))) const str m_line::m_video("video");
__attribute__((init_priority(200))) const str m_line::m_image("image");
__attribute__((init_priority(200))) const str m_line::m_rtp_avp("RTP/AVP");
__attribute__((init_priority(200))) const str m_line::m_rtp_savp("RTP/SAVP");
__attribute__((init_priority(200))) const str m_line::m_udptl("udptl");

namespace {

bool is_direction(const char* p, int n) {
  if (n != 10 || p[0] != 'a') return false;
  return ieq(p, n, "a=sendrecv") || ieq(p, n, "a=sendonly") ||
         ieq(p, n, "a=recvonly") || ieq(p, n, "a=inactive");
}

// Splits [b, e) into fields separated by blanks or tabs: up to max bounds
// into fb and fe; returns the number of fields found (at most max).
int split_fields(const char* p, int b, int e, int* fb, int* fe, int max) {
  int count = 0, i = b;
  while (count < max) {
    while (i < e && (p[i] == ' ' || p[i] == '\t')) ++i;
    if (i >= e) break;
    fb[count] = i;
    while (i < e && p[i] != ' ' && p[i] != '\t') ++i;
    fe[count++] = i;
  }
  return count;
}

bool is_direction(const str& line) {
  return is_direction(line.data(), line.length());
}

// Field k of [b, e) of text, fields separated by blanks or tabs: bounds
// through fb, fe.
bool field_at(const char* p, int b, int e, int k, int& fb, int& fe) {
  int i = b;
  for (int f = 0;; ++f) {
    while (i < e && (p[i] == ' ' || p[i] == '\t')) ++i;
    if (i >= e) return false;
    int s = i;
    while (i < e && p[i] != ' ' && p[i] != '\t') ++i;
    if (f == k) {
      fb = s;
      fe = i;
      return true;
    }
  }
}

str field_str(const str& text, const char* p, int b, int e, int k) {
  int fb, fe;
  if (!field_at(p, b, e, k, fb, fe)) return str::null;
  return text.substr(fb, fe - fb);
}

void add_line(str& out, const str& line) {
  out += line;
  out += "\r\n";
}

}  // namespace

std::vector<str> m_line::attribute_values(const str& name) const {
  std::vector<str> values;
  int nn = name.length();
  for (const str& line : attributes) {
    const char* p = line.data();
    int n = line.length();
    if (n < nn + 3 || p[0] != 'a' || p[1] != '=') continue;
    if (!ieq(p + 2, nn, name.data(), nn) || p[2 + nn] != ':') continue;
    values.push_back(line.substr(nn + 3));
  }
  return values;
}

namespace {

// The kept lines of each part of a body: [0] the session part, [k] media
// description k. False when there are more than sdp_max_media descriptions.
bool count_lines(const char* p, int n, int* lines, int& media) {
  media = 0;
  lines[0] = 0;
  for (int i = 0; i < n;) {
    int b = i;
    while (i < n && p[i] != '\r' && p[i] != '\n') ++i;
    int e = i;
    if (i < n && p[i] == '\r') ++i;
    if (i < n && p[i] == '\n') ++i;
    while (e > b && (p[e - 1] == ' ' || p[e - 1] == '\t')) --e;
    if (e == b) continue;
    if (p[b] == 'm') {
      if (++media > sdp_max_media) return false;
      lines[media] = 0;
    } else {
      lines[media]++;
    }
  }
  return true;
}

}  // namespace

bool sdp::parse(const str& text) {
  *this = sdp();
  const char* p = text.data();
  int n = text.length();
  // Every list is reserved at its final size, so nothing is held twice
  // while it grows.
  int lines[sdp_max_media + 1], media_count;
  if (!count_lines(p, n, lines, media_count)) {
    if (log_enabled(log_sip, 3))
      log_write(log_sip, 3,
                str::format("SDP: more than %d media descriptions, refused",
                            sdp_max_media),
                str::null);
    return false;
  }
  media.reserve(media_count);
  attributes.reserve(lines[0]);
  bool seen_v = false, seen_t = false, seen_b = false;
  str session_direction;
  m_line* m = nullptr;
  int i = 0;
  while (i < n) {
    int b = i;
    while (i < n && p[i] != '\r' && p[i] != '\n') ++i;
    int e = i;
    if (i < n && p[i] == '\r') ++i;
    if (i < n && p[i] == '\n') ++i;
    while (e > b && (p[e - 1] == ' ' || p[e - 1] == '\t')) --e;
    if (e == b) continue;  // empty line
    if (e - b < 2 || p[b + 1] != '=' || !is_alpha(p[b])) {
      *this = sdp();
      return false;
    }
    char type = p[b];
    str line = text.substr(b, e - b);
    if (type == 'm') {
      media.emplace_back();
      m = &media.back();
      m->attributes.reserve(lines[media.size()]);
      int fb[3], fe[3];
      if (split_fields(p, b + 2, e, fb, fe, 3) < 3) {
        *this = sdp();
        return false;
      }
      m->media = text.substr(fb[0], fe[0] - fb[0]);
      m->port = text.substr(fb[1], fe[1] - fb[1]);
      m->profile = text.substr(fb[2], fe[2] - fb[2]);
      int pb, pe, count = 0;
      for (int k = fe[2]; split_fields(p, k, e, &pb, &pe, 1) == 1; k = pe)
        count++;
      m->payloads.reserve(count);
      for (int k = fe[2]; split_fields(p, k, e, &pb, &pe, 1) == 1; k = pe)
        m->payloads.push_back(text.substr(pb, pe - pb));
      continue;
    }
    if (m) {
      m->attributes.push_back(line);
      if (is_direction(line)) m->direction = line;
      continue;
    }
    switch (type) {
      case 'v': seen_v = true; continue;
      case 'o':
        if (origin_id.empty() && origin_user.empty()) {
          int fb[6], fe[6];
          int got = split_fields(p, b + 2, e, fb, fe, 6);
          if (got > 0) origin_user = text.substr(fb[0], fe[0] - fb[0]);
          if (got > 1) origin_id = text.substr(fb[1], fe[1] - fb[1]);
          if (got > 2) origin_version = text.substr(fb[2], fe[2] - fb[2]);
          if (got > 5) origin_address = text.substr(fb[5], fe[5] - fb[5]);
          continue;
        }
        break;
      case 's': name = text.substr(b + 2, e - b - 2); continue;
      case 'c':
        // A line without an address stays as written.
        if (connection_address.empty()) {
          connection_address = field_str(text, p, b + 2, e, 2);
          if (!connection_address.empty()) continue;
        }
        break;
      case 'b':
        if (!seen_b && e - b > 2) {
          seen_b = true;
          bandwidth = text.substr(b + 2, e - b - 2);
          continue;
        }
        break;
      case 't':
        if (!seen_t) {
          seen_t = true;
          time = text.substr(b + 2, e - b - 2);
          continue;
        }
        break;
      case 'a':
        if (is_direction(line)) session_direction = line;
        break;
    }
    attributes.push_back(line);
  }
  if (!seen_v) {
    *this = sdp();
    return false;
  }
  if (!session_direction.empty())
    for (m_line& ml : media)
      if (ml.direction.empty()) ml.direction = session_direction;
  return true;
}

void sdp::clear() {
  *this = sdp();
  origin_user = "-";
  name = "-";
  time = "0 0";
  origin_id = str(random32(), 0);
  origin_version = origin_id;
}

bool sdp::is_empty() const {
  for (const m_line& m : media)
    if (!m.payloads.empty()) return false;
  return true;
}

str sdp::audio_direction() const {
  for (const m_line& m : media) {
    if (m.media != m_line::m_audio) continue;
    if (m.direction.length() > 2) return m.direction.substr(2);
    break;
  }
  return str("sendrecv");
}

void sdp::set_audio_direction(const str& direction) {
  str line("a=");
  line += direction;
  for (m_line& m : media) {
    if (m.media != m_line::m_audio) continue;
    m.direction = line;
    for (str& a : m.attributes)
      if (is_direction(a)) a = line;
  }
}

void sdp::set_connection_address(const str& address) {
  origin_address = address;
  connection_address = address;
  str line("c=IN {x-pre-ipv} ");
  line += address;
  for (m_line& m : media)
    for (str& a : m.attributes)
      if (a.length() > 0 && a[0] == 'c') a = line;
}

str sdp::to_string(bool crypto) const {
  str out;
  // Empty origin fields are written as "-" and "0" so the line keeps its
  // six fields.
  out += "v=0\r\no=";
  out += origin_user.empty() ? str("-") : origin_user;
  out += ' ';
  out += origin_id.empty() ? str("0") : origin_id;
  out += ' ';
  out += origin_version.empty() ? str("0") : origin_version;
  out += " IN {x-pre-ipv} ";
  out += origin_address;
  out += "\r\ns=";
  out += name;
  out += "\r\n";
  if (!connection_address.empty()) {
    out += "c=IN {x-pre-ipv} ";
    out += connection_address;
    out += "\r\n";
  }
  if (!bandwidth.empty()) {
    out += "b=";
    out += bandwidth;
    out += "\r\n";
  }
  out += "t=";
  out += time.empty() ? str("0 0") : time;
  out += "\r\n";
  for (const str& a : attributes) add_line(out, a);
  for (const m_line& m : media) {
    out += "m=";
    out += m.media;
    out += ' ';
    out += m.port;
    out += ' ';
    out += m.profile;
    if (m.payloads.empty()) {
      out += " 0";
    } else {
      for (const str& pt : m.payloads) {
        out += ' ';
        out += pt;
      }
    }
    out += "\r\n";
    for (const str& a : m.attributes) {
      if (!crypto && a.length() >= 8 && ieq(a.data(), 8, "a=crypto")) continue;
      add_line(out, a);
    }
  }
  return out;
}

str sdp_connection_ip(const std::vector<str>& lines) {
  const str* last = nullptr;
  for (const str& l : lines)
    if (l.length() > 0 && l[0] == 'c') last = &l;
  if (!last) return str::null;
  const char* p = last->data();
  int n = last->length();
  int b = n > 1 && p[1] == '=' ? 2 : 1;
  int fb, fe;
  if (!field_at(p, b, n, 2, fb, fe)) return str::null;
  return ip_from_text(last->substr(fb, fe - fb));
}
