#include "media/codecs/g726.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// spandsp headers need telephony.h first.
// clang-format off
extern "C" {
#include <spandsp/telephony.h>
#include <spandsp/bitstream.h>
#include <spandsp/g726.h>
}
// clang-format on

#include "codec_signals.h"
#include "media/codecs/codec_registry.h"
#include "media/codecs/transcoder.h"

namespace {

str samples_str(const std::vector<int16_t>& v) {
  return str(v.data(), static_cast<int>(v.size() * 2));
}

std::vector<int16_t> samples_of(const str& s) {
  std::vector<int16_t> v(s.length() / 2);
  if (!v.empty()) std::memcpy(v.data(), s.data(), v.size() * 2);
  return v;
}

std::vector<uint8_t> bytes_of(const str& s) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
  return std::vector<uint8_t>(p, p + s.length());
}

// The reference: spandsp at the given rate, linear samples, code words
// packed from the low bits (the earlier sample in the low nibble at 32k).
std::vector<uint8_t> reference_encode(const std::vector<int16_t>& pcm,
                                      int rate = 32000,
                                      int packing = G726_PACKING_RIGHT) {
  g726_state_t* s = g726_init(nullptr, rate, G726_ENCODING_LINEAR, packing);
  std::vector<uint8_t> out(pcm.size() + 8);
  int n = g726_encode(s, out.data(), pcm.data(), static_cast<int>(pcm.size()));
  g726_free(s);
  out.resize(n);
  return out;
}

std::vector<int16_t> reference_decode(const std::vector<uint8_t>& code,
                                      int rate = 32000,
                                      int packing = G726_PACKING_RIGHT) {
  g726_state_t* s = g726_init(nullptr, rate, G726_ENCODING_LINEAR, packing);
  std::vector<int16_t> out(code.size() * 8 + 8);
  int n =
      g726_decode(s, out.data(), code.data(), static_cast<int>(code.size()));
  g726_free(s);
  out.resize(n);
  return out;
}

// Our code words, one per sample, at the given size.
std::vector<int> our_codes(const std::vector<int16_t>& pcm, int bits) {
  g726_state s;
  g726_init(s);
  g726_set_bits(s, bits);
  std::vector<int> out;
  for (int16_t x : pcm) out.push_back(g726_encode(s, x));
  return out;
}

std::vector<int16_t> our_decode(const std::vector<int>& codes, int bits) {
  g726_state s;
  g726_init(s);
  g726_set_bits(s, bits);
  std::vector<int16_t> out;
  for (int c : codes) out.push_back(g726_decode(s, c));
  return out;
}

// spandsp's unpacked code words (one per octet) at any rate.
std::vector<int> reference_codes(const std::vector<int16_t>& pcm, int rate) {
  std::vector<uint8_t> b = reference_encode(pcm, rate, G726_PACKING_NONE);
  return std::vector<int>(b.begin(), b.end());
}

// Samples where ours and the reference's differ other than by overload
// (ours limited to the range's end, the reference's shift wrapped around);
// the overloaded ones are counted.
int real_differences(const std::string& name, const std::vector<int16_t>& ours,
                     const std::vector<int16_t>& ref, int& overload) {
  int wrong = 0;
  overload = 0;
  for (size_t i = 0; i < ours.size() && i < ref.size(); ++i) {
    if (ours[i] == ref[i]) continue;
    bool limited = ours[i] == 32764 || ours[i] == -32768;
    if (limited && ref[i] % 4 == 0) {
      ++overload;
    } else if (++wrong <= 5) {
      ADD_FAILURE() << name << " sample " << i << ": " << ours[i] << " against "
                    << ref[i];
    }
  }
  return wrong + std::abs(static_cast<int>(ours.size() - ref.size()));
}

TEST(G726, ZeroInputFromResetDecodesToZero) {
  std::vector<int> codes = our_codes(std::vector<int16_t>(400, 0), 4);
  EXPECT_EQ(our_decode(codes, 4), std::vector<int16_t>(400, 0));
}

TEST(G726, DecoderMasksTheCodeWord) {
  std::mt19937 rng(7);
  std::vector<int> wide(2000), masked(2000);
  for (int i = 0; i < 2000; ++i) {
    wide[i] = static_cast<int>(rng() & 0xfff);
    masked[i] = wide[i] & 15;
  }
  EXPECT_EQ(our_decode(wide, 4), our_decode(masked, 4));
}

// The input is shifted right arithmetically: the two low bits never matter,
// also for negative samples (division toward zero would differ there).
TEST(G726, InputTakesAnArithmeticShift) {
  const std::vector<int16_t>& speech = codec_signals::speech();
  ASSERT_FALSE(speech.empty());
  std::vector<int16_t> cleared(speech), low_bits(speech);
  std::mt19937 rng(3);
  for (size_t i = 0; i < speech.size(); ++i) {
    cleared[i] = static_cast<int16_t>(speech[i] & ~3);
    low_bits[i] = static_cast<int16_t>(cleared[i] | (rng() & 3));
  }
  EXPECT_EQ(our_codes(cleared, 4), our_codes(low_bits, 4));
  std::vector<int16_t> minus_one(50, -1), minus_four(50, -4);
  EXPECT_EQ(our_codes(minus_one, 4), our_codes(minus_four, 4));
}

// Runs of the outer code words overload the reconstruction: outputs are
// limited, never wrapped, and stay multiples of 4 in -32768..32764.
TEST(G726, OverloadIsLimited) {
  for (int code : {7, 8}) {
    std::vector<int16_t> out = our_decode(std::vector<int>(400, code), 4);
    int16_t extreme = code == 7 ? 32764 : -32768;
    EXPECT_NE(std::find(out.begin(), out.end(), extreme), out.end()) << code;
  }
  std::mt19937 rng(11);
  std::vector<int> codes(20000);
  for (int& c : codes) c = static_cast<int>(rng() & 15);
  for (int16_t x : our_decode(codes, 4)) {
    ASSERT_LE(x, 32764);
    ASSERT_EQ(x % 4, 0);
  }
}

// The payload packing: the earlier sample's code in the low nibble, which is
// spandsp's "right" packing (its "left" packing is the other order).
TEST(G726, PackingPutsTheEarlierCodeLow) {
  std::vector<int16_t> pcm = codec_signals::sweep();
  ASSERT_FALSE(pcm.empty());
  pcm.resize(2000);
  std::vector<int> codes = our_codes(pcm, 4);
  transcoder t;
  std::vector<uint8_t> payload =
      bytes_of(t.encode(codec_g726, samples_str(pcm)));
  ASSERT_EQ(payload.size(), 1000u);
  int checked = 0;
  for (size_t i = 0; i < payload.size(); ++i) {
    EXPECT_EQ(payload[i], codes[2 * i] | codes[2 * i + 1] << 4) << i;
    if (codes[2 * i] == 0x3 && codes[2 * i + 1] == 0xA) ++checked;
  }
  EXPECT_EQ(payload, reference_encode(pcm, 32000, G726_PACKING_RIGHT));
  EXPECT_NE(payload, reference_encode(pcm, 32000, G726_PACKING_LEFT));

  // The octet 0xA3 decodes code 0x3 first.
  transcoder d;
  std::vector<int16_t> two =
      samples_of(d.decode(codec_g726, str("\xa3"), true));
  EXPECT_EQ(two, our_decode({0x3, 0xA}, 4));
  EXPECT_NE(two, our_decode({0xA, 0x3}, 4));
}

// The octets equal the reference's on every signal.
TEST(G726, EncoderIsBitExactWithReference) {
  for (const codec_signals::signal& sig : codec_signals::all()) {
    transcoder t;
    std::vector<uint8_t> ours;
    for (size_t i = 0; i + 80 <= sig.samples.size(); i += 80) {
      std::vector<int16_t> piece(sig.samples.begin() + i,
                                 sig.samples.begin() + i + 80);
      std::vector<uint8_t> b =
          bytes_of(t.encode(codec_g726, samples_str(piece)));
      ASSERT_EQ(b.size(), 40u);
      ours.insert(ours.end(), b.begin(), b.end());
    }
    std::vector<int16_t> whole(sig.samples.begin(),
                               sig.samples.begin() + ours.size() * 2);
    std::vector<uint8_t> ref = reference_encode(whole);
    ASSERT_EQ(ours.size(), ref.size()) << sig.name;
    size_t first = 0;
    while (first < ours.size() && ours[first] == ref[first]) ++first;
    EXPECT_EQ(first, ours.size()) << sig.name << ": octets part at " << first;
  }
}

// Our samples equal the reference decoder's for its own streams and for
// random octets, except where the reconstruction overloads: there ours is
// limited to the range's end while the reference's shift wraps around.
TEST(G726, DecoderIsBitExactWithReference) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> streams;
  for (const codec_signals::signal& sig : codec_signals::all())
    streams.push_back({sig.name, reference_encode(sig.samples)});
  std::mt19937 rng(5);
  std::vector<uint8_t> noise(40000);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
  streams.push_back({"random", noise});
  for (const auto& [name, code] : streams) {
    transcoder t;
    std::vector<int16_t> ours;
    for (size_t i = 0; i < code.size(); i += 40) {
      size_t n = std::min<size_t>(40, code.size() - i);
      std::vector<int16_t> part = samples_of(t.decode(
          codec_g726, str(code.data() + i, static_cast<int>(n)), true));
      ASSERT_EQ(part.size(), n * 2);
      ours.insert(ours.end(), part.begin(), part.end());
    }
    std::vector<int16_t> ref = reference_decode(code);
    ASSERT_EQ(ours.size(), ref.size()) << name;
    int overload;
    int wrong = real_differences(name, ours, ref, overload);
    EXPECT_EQ(wrong, 0) << name;
    std::printf(
        "G.726 decoder against reference, %s: %zu samples, %d "
        "overloaded (limited here, wrapped there)\n",
        name.c_str(), ours.size(), overload);
  }
}

// The other code-word sizes follow the same standard: 2, 3 and 5 bits
// against the reference at 16, 24 and 40 kbit/s.
TEST(G726, OtherRatesMatchReference) {
  std::vector<int16_t> pcm = codec_signals::speech();
  ASSERT_FALSE(pcm.empty());
  for (int bits : {2, 3, 5}) {
    int rate = bits * 8000;
    std::vector<int> ours = our_codes(pcm, bits);
    std::vector<int> ref = reference_codes(pcm, rate);
    ref.resize(ours.size());
    EXPECT_EQ(ours, ref) << bits;
    std::vector<uint8_t> packed(ref.begin(), ref.end());
    int overload;
    EXPECT_EQ(real_differences(
                  std::to_string(bits) + " bits", our_decode(ref, bits),
                  reference_decode(packed, rate, G726_PACKING_NONE), overload),
              0);
  }
}

TEST(G726, TranscoderLengthsAndReset) {
  std::vector<int16_t> piece = codec_signals::sweep();
  ASSERT_FALSE(piece.empty());
  piece.resize(800);
  struct {
    int bytes;  // linear bytes given to encode
    int octets;
  } encodes[] = {{0, 0},    {2, 0},    {3, 0},   {4, 1},
                 {160, 40}, {161, 40}, {166, 41}};
  for (const auto& c : encodes) {
    transcoder t;
    EXPECT_EQ(t.encode(codec_g726, str(piece.data(), c.bytes)).length(),
              c.octets)
        << c.bytes;
  }
  transcoder t;
  for (int n : {0, 1, 40, 41}) {
    std::vector<uint8_t> code(n, 0x5a);
    EXPECT_EQ(t.decode(codec_g726, str(code.data(), n), false).length(), n * 4);
  }

  // reset returns both directions to the start; reset_encoder leaves them.
  str first = samples_str({piece.begin(), piece.begin() + 80});
  str later = samples_str({piece.begin() + 400, piece.begin() + 480});
  transcoder fresh;
  str code_fresh = fresh.encode(codec_g726, later);
  str pcm_fresh = fresh.decode(codec_g726, code_fresh, true);
  transcoder used;
  str code_first = used.encode(codec_g726, first);
  used.decode(codec_g726, code_first, true);
  used.reset_encoder(codec_g726);
  EXPECT_NE(used.encode(codec_g726, later), code_fresh);
  used.reset();
  EXPECT_EQ(used.encode(codec_g726, later), code_fresh);
  EXPECT_EQ(used.decode(codec_g726, code_fresh, true), pcm_fresh);
  transcoder copy(used);
  EXPECT_EQ(copy.encode(codec_g726, later), code_fresh);
}

}  // namespace
