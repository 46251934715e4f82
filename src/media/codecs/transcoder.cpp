#include "media/codecs/transcoder.h"

extern "C" {
#include <gsm/gsm.h>
}

#include <cstring>

#include "media/codecs/codec_registry.h"
#include "media/codecs/g711.h"
#include "media/codecs/g726.h"

namespace {

constexpr int gsm_frame_octets = 33;
constexpr int gsm_pair_octets = 65;
constexpr int gsm_frame_samples = 160;
constexpr int gsm_frame_bytes = gsm_frame_samples * 2;
constexpr int piece_bytes = 160;  // 10 ms of linear samples

gsm new_gsm(bool wav49) {
  gsm g = gsm_create();
  if (g && wav49) {
    int on = 1;
    gsm_option(g, GSM_OPT_WAV49, &on);
  }
  return g;
}

void free_gsm(gsm& g) {
  if (g) gsm_destroy(g);
  g = nullptr;
}

// Byte-swapped copy of 16-bit samples (host order to network order and
// back); an odd last byte is kept as it is.
str swap16(const str& in) {
  int n = in.length();
  str out;
  if (n == 0) return out;
  out.grow(n);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(in.data());
  unsigned char* d = reinterpret_cast<unsigned char*>(out.writable_data());
  int i = 0;
  for (; i + 1 < n; i += 2) {
    d[i] = s[i + 1];
    d[i + 1] = s[i];
  }
  if (i < n) d[i] = s[i];
  return out;
}

}  // namespace

transcoder::transcoder()
    : gsm_decoder(new_gsm(false)),
      gsm_encoder(new_gsm(false)),
      gsm_wav49(nullptr) {
  reset_g726();
}

transcoder::transcoder(const transcoder&) : transcoder() {}

transcoder& transcoder::operator=(const transcoder& other) {
  if (this != &other) reset();
  return *this;
}

transcoder::~transcoder() { free_states(); }

void transcoder::free_states() {
  free_gsm(gsm_decoder);
  free_gsm(gsm_encoder);
  free_gsm(gsm_wav49);
}

void transcoder::reset() {
  free_states();
  gsm_decoder = new_gsm(false);
  gsm_encoder = new_gsm(false);
  gsm_remainder.clear();
  gsm_pending.clear();
  reset_g726();
  g729_encoder.reset();
  g729_decoder.reset();
  g722_coder.reset();
}

void transcoder::reset_g726() {
  g726_init(g726_encoder);
  g726_set_bits(g726_encoder, g726_bits);
  g726_init(g726_decoder);
  g726_set_bits(g726_decoder, g726_bits);
}

void transcoder::reset_encoder(int codec_id) {
  if (codec_id == codec_g729) g729_encoder.reset();
  if (codec_id != codec_gsm) return;
  free_gsm(gsm_encoder);
  gsm_encoder = new_gsm(false);
  gsm_remainder.clear();
}

str transcoder::decode(int codec_id, const str& payload, bool whole) {
  if (codec_id == codec_linear) return swap16(payload);
  if (codec_id == codec_gsm) return decode_gsm(payload, whole);
  if (codec_id == codec_g726) return decode_g726(payload);
  if (codec_id == codec_g722) return decode_g722(payload);
  if (codec_id == codec_g729) return decode_g729(payload);
  int n = payload.length();
  str out;
  if (n == 0) return out;
  out.grow(n * 2);
  const unsigned char* s =
      reinterpret_cast<const unsigned char*>(payload.data());
  int16_t* d = reinterpret_cast<int16_t*>(out.writable_data());
  if (codec_id == codec_alaw) {
    for (int i = 0; i < n; ++i) d[i] = g711::alaw_decode(s[i]);
  } else {
    for (int i = 0; i < n; ++i) d[i] = g711::ulaw_decode(s[i]);
  }
  return out;
}

str transcoder::encode(int codec_id, const str& samples) {
  if (codec_id == codec_gsm) return encode_gsm(samples);
  if (codec_id == codec_g722) return encode_g722(samples);
  gsm_remainder.clear();
  if (codec_id == codec_linear) return swap16(samples);
  if (codec_id == codec_g726) return encode_g726(samples);
  if (codec_id == codec_g729) return encode_g729(samples);
  int n = samples.length() / 2;
  str out;
  if (n == 0) return out;
  out.grow(n);
  const int16_t* s = reinterpret_cast<const int16_t*>(samples.data());
  unsigned char* d = reinterpret_cast<unsigned char*>(out.writable_data());
  if (codec_id == codec_alaw) {
    for (int i = 0; i < n; ++i) d[i] = g711::alaw_encode(s[i]);
  } else {
    for (int i = 0; i < n; ++i) d[i] = g711::ulaw_encode(s[i]);
  }
  return out;
}

str transcoder::decode_gsm(const str& payload, bool whole) {
  int n = payload.length();
  if (n > 0) {
    const gsm_byte* s = reinterpret_cast<const gsm_byte*>(payload.data());
    str fresh;
    if (n % gsm_frame_octets == 0) {
      int frames = n / gsm_frame_octets;
      fresh.grow(frames * gsm_frame_bytes);
      gsm_signal* d = reinterpret_cast<gsm_signal*>(fresh.writable_data());
      for (int f = 0; f < frames; ++f) {
        gsm_signal* out = d + f * gsm_frame_samples;
        if (!gsm_decoder ||
            gsm_decode(gsm_decoder,
                       const_cast<gsm_byte*>(s) + f * gsm_frame_octets,
                       out) < 0)
          std::memset(out, 0, gsm_frame_bytes);
      }
    } else {
      int pairs = n / gsm_pair_octets;
      if (pairs > 0 && !gsm_wav49) gsm_wav49 = new_gsm(true);
      if (pairs > 0) fresh.grow(pairs * 2 * gsm_frame_bytes);
      gsm_signal* d = reinterpret_cast<gsm_signal*>(fresh.writable_data());
      for (int p = 0; p < pairs; ++p) {
        gsm_byte* in = const_cast<gsm_byte*>(s) + p * gsm_pair_octets;
        gsm_signal* out = d + p * 2 * gsm_frame_samples;
        if (!gsm_wav49 || gsm_decode(gsm_wav49, in, out) < 0)
          std::memset(out, 0, gsm_frame_bytes);
        if (!gsm_wav49 || gsm_decode(gsm_wav49, in + gsm_frame_octets,
                                     out + gsm_frame_samples) < 0)
          std::memset(out + gsm_frame_samples, 0, gsm_frame_bytes);
      }
    }
    gsm_pending = fresh;
  }
  if (whole) {
    str all = gsm_pending;
    gsm_pending.clear();
    return all;
  }
  str piece = gsm_pending.left(piece_bytes);
  gsm_pending = gsm_pending.substr(piece.length());
  return piece;
}

str transcoder::encode_gsm(const str& samples) {
  gsm_remainder += samples;
  int frames = gsm_remainder.length() / gsm_frame_bytes;
  str out;
  if (frames == 0 || !gsm_encoder) return out;
  out.grow(frames * gsm_frame_octets);
  gsm_byte* d = reinterpret_cast<gsm_byte*>(out.writable_data());
  const gsm_signal* s =
      reinterpret_cast<const gsm_signal*>(gsm_remainder.data());
  for (int f = 0; f < frames; ++f)
    gsm_encode(gsm_encoder, const_cast<gsm_signal*>(s) + f * gsm_frame_samples,
               d + f * gsm_frame_octets);
  gsm_remainder = gsm_remainder.substr(frames * gsm_frame_bytes);
  return out;
}

str transcoder::decode_g726(const str& payload) {
  int n = payload.length();
  str out;
  if (n == 0) return out;
  out.grow(n * 4);
  const unsigned char* s =
      reinterpret_cast<const unsigned char*>(payload.data());
  int16_t* d = reinterpret_cast<int16_t*>(out.writable_data());
  for (int i = 0; i < n; ++i) {
    d[2 * i] = g726_decode(g726_decoder, s[i] & 0x0f);
    d[2 * i + 1] = g726_decode(g726_decoder, s[i] >> 4);
  }
  return out;
}

str transcoder::encode_g726(const str& samples) {
  int n = samples.length() / 4;  // whole sample pairs
  str out;
  if (n == 0) return out;
  out.grow(n);
  const int16_t* s = reinterpret_cast<const int16_t*>(samples.data());
  unsigned char* d = reinterpret_cast<unsigned char*>(out.writable_data());
  for (int i = 0; i < n; ++i) {
    int low = g726_encode(g726_encoder, s[2 * i]);
    int high = g726_encode(g726_encoder, s[2 * i + 1]);
    d[i] = static_cast<unsigned char>(low | high << 4);
  }
  return out;
}

str transcoder::decode_g722(const str& payload) {
  int n = payload.length();
  str out;
  if (n == 0) return out;
  out.grow(n * 2);
  g722_coder.decode(n, reinterpret_cast<const uint8_t*>(payload.data()),
                    reinterpret_cast<int16_t*>(out.writable_data()));
  return out;
}

str transcoder::encode_g722(const str& samples) {
  int n = samples.length() / 2;
  str out;
  if (n == 0) return out;
  out.grow(n);
  g722_coder.encode(n, reinterpret_cast<const int16_t*>(samples.data()),
                    reinterpret_cast<uint8_t*>(out.writable_data()));
  return out;
}

str transcoder::decode_g729(const str& payload) {
  int frames = payload.length() / g729::frame_bytes;
  str out;
  if (frames == 0) return out;
  out.grow(frames * g729::frame_size * 2);
  const uint8_t* s = reinterpret_cast<const uint8_t*>(payload.data());
  int16_t* d = reinterpret_cast<int16_t*>(out.writable_data());
  for (int f = 0; f < frames; ++f)
    g729_decode(g729_decoder, s + f * g729::frame_bytes,
                d + f * g729::frame_size);
  return out;
}

str transcoder::encode_g729(const str& samples) {
  int frames = samples.length() / (g729::frame_size * 2);
  str out;
  if (frames == 0) return out;
  out.grow(frames * g729::frame_bytes);
  const int16_t* s = reinterpret_cast<const int16_t*>(samples.data());
  uint8_t* d = reinterpret_cast<uint8_t*>(out.writable_data());
  for (int f = 0; f < frames; ++f)
    g729_encode(g729_encoder, s + f * g729::frame_size,
                d + f * g729::frame_bytes);
  return out;
}
