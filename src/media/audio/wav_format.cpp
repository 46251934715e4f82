/*
 * Finds the format and the samples inside a WAV file's bytes, and builds headers for new files.
 * wav_walk does the searching and leaves a wav_layout of offsets; wav_parse turns that into a tag
 * and a copy of the data. wav_concatenate parses two files this way and puts their data behind one
 * fresh header from wav_header. The code keeps no state between calls.
 */
#include "media/audio/wav_format.h"

#include <cstring>

#include "foundation/files.h"
#include "foundation/log.h"

namespace {

constexpr int chunk_head_bytes = 8;
constexpr int riff_head_bytes = 12;
constexpr int gsm_fmt_bytes = 20;
constexpr int pcm_fmt_bytes = 16;
constexpr int gsm_bytes_per_second = 1625;
constexpr int pcm_bytes_per_second = 16000;
constexpr int sample_rate = 8000;
constexpr int gsm_extra_bytes = 2;
constexpr int fact_bytes = 4;

bool is_id(const unsigned char* p, const char* id) {
  return std::memcmp(p, id, 4) == 0;
}

void put16(std::string& s, uint16_t v) {
  s += char(v & 0xFF);
  s += char(v >> 8);
}

void put32(std::string& s, uint32_t v) {
  put16(s, uint16_t(v & 0xFFFF));
  put16(s, uint16_t(v >> 16));
}

}  // namespace

uint16_t wav_get16(const unsigned char* p) {
  return uint16_t(p[0] | p[1] << 8);
}

uint32_t wav_get32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
         uint32_t(p[3]) << 24;
}

void wav_put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

wav_layout wav_walk(const unsigned char* bytes, int64_t n) {
  wav_layout l;
  if (n < riff_head_bytes || !is_id(bytes, "RIFF") || !is_id(bytes + 8, "WAVE"))
    return l;
  l.riff = true;
  int64_t at = riff_head_bytes;
  // Stops as soon as both chunks are found, so later chunks are not looked at. The two may come in
  // either order.
  while (!(l.has_fmt && l.has_data) && n - at >= chunk_head_bytes) {
    const unsigned char* head = bytes + at;
    // 64 bits hold every 32-bit chunk size, so the sums below cannot wrap or turn negative.
    int64_t size = wav_get32(head + 4);
    int64_t body = at + chunk_head_bytes;
    if (is_id(head, "fmt ")) {
      // Only the part of the chunk that is really present is read; fields beyond it stay 0.
      int64_t have = std::min<int64_t>(size, n - body);
      const unsigned char* f = bytes + body;
      l.has_fmt = true;
      if (have >= 2) l.tag = wav_get16(f);
      if (have >= 3) l.channels = f[2];
      if (have >= 6) l.rate = wav_get16(f + 4);
      if (have >= 16) l.bits = wav_get16(f + 14);
    } else if (is_id(head, "data")) {
      l.has_data = true;
      l.data_offset = body;
      l.data_size = size;
      // With a 100-byte file, a body at 44 and a stated size of 500, data_size becomes 56 and
      // data_cut is set. The stated size then carries `at` to 544, which ends the loop.
      if (size == 0 || size > n - body) {
        l.data_cut = size > n - body;
        l.data_size = n - body;
      }
    }
    // A chunk of 5 bytes moves on by 8 + 5 + 1 = 14.
    at = body + size + (size & 1);
  }
  return l;
}

bool wav_format_played(const wav_layout& l) {
  if (l.tag == wav_tag_ulaw || l.tag == wav_tag_gsm) return true;
  return (l.tag == wav_tag_pcm || l.tag == wav_tag_extensible) && l.bits == 16;
}

// Any tag but 49 gets the PCM header. For tag 49 and 130 data bytes the RIFF size is 52 + 130 =
// 182 and the fact count 130 / 65 * 320 = 640. The order of the fields must match the offsets in
// wav_format.h, such as wav_gsm_data_size_at.
std::string wav_header(int tag, uint32_t data_size) {
  bool gsm = tag == wav_tag_gsm;
  int header = gsm ? wav_gsm_header_bytes : wav_pcm_header_bytes;
  std::string h;
  h.reserve(header);
  h += "RIFF";
  put32(h, uint32_t(header - 8) + data_size);
  h += "WAVEfmt ";
  put32(h, gsm ? gsm_fmt_bytes : pcm_fmt_bytes);
  put16(h, gsm ? wav_tag_gsm : wav_tag_pcm);
  put16(h, 1);
  put32(h, sample_rate);
  put32(h, gsm ? gsm_bytes_per_second : pcm_bytes_per_second);
  put16(h, gsm ? gsm_block_bytes : 2);
  put16(h, gsm ? 0 : 16);
  if (gsm) {
    put16(h, gsm_extra_bytes);
    put16(h, gsm_block_samples);
    h += "fact";
    put32(h, fact_bytes);
    put32(h, data_size / gsm_block_bytes * gsm_block_samples);
  }
  h += "data";
  put32(h, data_size);
  return h;
}

wav_parsed wav_parse(const str& contents) {
  wav_parsed p;
  wav_layout l =
      wav_walk(reinterpret_cast<const unsigned char*>(contents.data()),
               contents.length());
  if (!l.riff || !l.has_fmt || !l.has_data) return p;
  // The low byte turns 0xFFFE into 254, so an extensible file and a tag 1 file count as different
  // formats in wav_concatenate.
  p.tag = l.tag & 0xFF;
  p.data = contents.substr(int(l.data_offset), int(l.data_size));
  return p;
}

bool wav_concatenate(const str& target, const str& first, const str& second) {
  // Both sources are in memory before anything is written, so target may name one of them.
  wav_parsed a = wav_parse(read_file(first, true));
  wav_parsed b = wav_parse(read_file(second, true));
  if (a.tag != b.tag) {
    if (log_enabled(log_media, 3))
      log_write(log_media, 3,
                str::format("Cannot append %s to %s: Different codec", &first,
                            &second),
                str::null);
    return false;
  }
  std::string h =
      wav_header(a.tag, uint32_t(a.data.length() + b.data.length()));
  str out(h.data(), int(h.size()));
  out += a.data;
  out += b.data;
  return write_file(out, target);
}
