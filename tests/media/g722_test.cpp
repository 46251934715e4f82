#include "media/codecs/g722.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

// spandsp headers need telephony.h first.
// clang-format off
extern "C" {
#include <spandsp/telephony.h>
#include <spandsp/g722.h>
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

// The 16-kHz stream the 8-kHz wrapper codes, built here independently: per
// sample x (16 bits halved toward zero) the midpoint with the previous x,
// then x; given to the reference doubled, the 16-bit scale in which it (and
// every peer) reads and writes samples.
std::vector<int16_t> pair_stream(const std::vector<int16_t>& pcm) {
  std::vector<int16_t> out;
  int previous = 0;
  for (int16_t s : pcm) {
    int x = s / 2;
    int m = (previous + x) / 2;
    previous = x;
    out.push_back(static_cast<int16_t>(m * 2));
    out.push_back(static_cast<int16_t>(x * 2));
  }
  return out;
}

std::vector<uint8_t> reference_encode(const std::vector<int16_t>& wideband) {
  g722_encode_state_t* s = g722_encode_init(nullptr, 64000, 0);
  std::vector<uint8_t> out(wideband.size() / 2 + 4);
  int n = g722_encode(s, out.data(), wideband.data(),
                      static_cast<int>(wideband.size()));
  g722_encode_free(s);
  out.resize(n);
  return out;
}

std::vector<int16_t> reference_decode(const std::vector<uint8_t>& code) {
  g722_decode_state_t* s = g722_decode_init(nullptr, 64000, 0);
  std::vector<int16_t> out(code.size() * 2 + 4);
  int n =
      g722_decode(s, out.data(), code.data(), static_cast<int>(code.size()));
  g722_decode_free(s);
  out.resize(n);
  return out;
}

std::vector<uint8_t> transcoder_encode(const std::vector<int16_t>& pcm) {
  transcoder t;
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 80 <= pcm.size(); i += 80) {
    std::vector<int16_t> piece(pcm.begin() + i, pcm.begin() + i + 80);
    std::vector<uint8_t> b = bytes_of(t.encode(codec_g722, samples_str(piece)));
    EXPECT_EQ(b.size(), 80u);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

std::vector<int> our_wideband(const std::vector<uint8_t>& code) {
  g722::decoder d;
  std::vector<int> out;
  for (uint8_t c : code) {
    int first, second;
    d.decode_wideband(c & 63, c >> 6, first, second);
    out.push_back(first);
    out.push_back(second);
  }
  return out;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> octet_streams() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> streams;
  for (const codec_signals::signal& sig : codec_signals::all())
    streams.push_back({sig.name, reference_encode(pair_stream(sig.samples))});
  const std::vector<int16_t>& wide = codec_signals::speech(16000);
  EXPECT_GT(wide.size(), 16000u);
  streams.push_back({"speech16k", reference_encode(wide)});
  std::mt19937 rng(9);
  std::vector<uint8_t> noise(40000);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
  streams.push_back({"random", noise});
  return streams;
}

TEST(G722, LengthsOfEncodeAndDecode) {
  std::vector<int16_t> pcm = codec_signals::sweep();
  ASSERT_FALSE(pcm.empty());
  struct {
    int bytes;
    int octets;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {160, 80}, {161, 80}, {320, 160}};
  for (const auto& c : cases) {
    transcoder t;
    EXPECT_EQ(t.encode(codec_g722, str(pcm.data(), c.bytes)).length(), c.octets)
        << c.bytes;
  }
  transcoder t;
  for (int n : {0, 1, 80, 160}) {
    std::vector<uint8_t> code(n, 0x9c);
    EXPECT_EQ(t.decode(codec_g722, str(code.data(), n), false).length(), n * 2);
  }
}

// From the reset state the first pair is a quarter of the sample, then its
// half; both divisions truncate toward zero.
TEST(G722, FirstPairFromReset) {
  for (int s : {1000, -1001, -3, -7, 32767, -32768, 6}) {
    g722_codec codec;
    int16_t in = static_cast<int16_t>(s);
    uint8_t octet;
    codec.encode(1, &in, &octet);
    g722::encoder fresh;
    EXPECT_EQ(octet, fresh.encode(s / 2 / 2, s / 2)) << s;
  }
}

// The octets equal the reference's for the wrapper's pair stream.
TEST(G722, EncoderIsBitExactWithReference) {
  for (const codec_signals::signal& sig : codec_signals::all()) {
    std::vector<uint8_t> ours = transcoder_encode(sig.samples);
    std::vector<int16_t> used(sig.samples.begin(),
                              sig.samples.begin() + ours.size());
    std::vector<uint8_t> ref = reference_encode(pair_stream(used));
    ASSERT_EQ(ours.size(), ref.size()) << sig.name;
    size_t first = 0;
    while (first < ours.size() && ours[first] == ref[first]) ++first;
    EXPECT_EQ(first, ours.size()) << sig.name << ": octets part at " << first;
  }
}

// The two 16-kHz samples of each octet equal the reference decoder's under
// one fixed shift between its 16-bit scale and ours; the 8-kHz output is
// their mean, saturated.
TEST(G722, DecoderIsBitExactWithReference) {
  int shift = -1;
  for (const auto& [name, code] : octet_streams()) {
    std::vector<int> ours = our_wideband(code);
    std::vector<int16_t> ref = reference_decode(code);
    ASSERT_EQ(ours.size(), ref.size()) << name;
    // The shift, found on the first samples of the first stream (speech)
    // that are not zero.
    if (shift < 0) {
      for (int k = 0; k <= 3 && shift < 0; ++k) {
        int agree = 0, seen = 0;
        for (size_t i = 0; i < ours.size() && seen < 200; ++i) {
          if (ref[i] == 0) continue;
          ++seen;
          if (ours[i] == ref[i] >> k) ++agree;
        }
        if (seen == 200 && agree == seen) shift = k;
      }
      ASSERT_GE(shift, 0) << name << ": no shift relates the scales";
    }
    int wrong = 0, wrapped = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      // The reference keeps 16 bits of its wider sums, wrapping loud ones:
      // compare the bits both hold.
      int16_t low_bits = static_cast<int16_t>(ours[i] * (1 << shift));
      int16_t ref_bits = static_cast<int16_t>(ref[i] & ~((1 << shift) - 1));
      if (low_bits != ref_bits) {
        if (++wrong <= 5)
          ADD_FAILURE() << name << " sample " << i << ": " << ours[i]
                        << " against " << ref[i];
      } else if (ours[i] != ref[i] >> shift) {
        ++wrapped;
      }
    }
    std::printf(
        "G.722 decoder against reference, %s: %zu wideband samples, "
        "%d beyond the reference's 16 bits (wrapped there)\n",
        name.c_str(), ours.size(), wrapped);
    EXPECT_EQ(wrong, 0) << name;

    transcoder t;
    std::vector<int16_t> narrow =
        samples_of(t.decode(codec_g722, str(code.data(), code.size()), true));
    ASSERT_EQ(narrow.size(), code.size());
    for (size_t i = 0; i < narrow.size(); ++i) {
      int mean = (ours[2 * i] + ours[2 * i + 1]) / 2 * 2;
      ASSERT_EQ(narrow[i], std::clamp(mean, -32768, 32767)) << name << " " << i;
    }
  }
}

// Loud streams drive the mean past the coder's 15-bit range: the samples
// saturate instead of wrapping.
TEST(G722, LoudOutputSaturates) {
  int saturated = 0;
  for (const auto& [name, code] : octet_streams()) {
    std::vector<int> wide = our_wideband(code);
    transcoder t;
    std::vector<int16_t> narrow =
        samples_of(t.decode(codec_g722, str(code.data(), code.size()), true));
    for (size_t i = 0; i < narrow.size(); ++i) {
      int mean = (wide[2 * i] + wide[2 * i + 1]) / 2;
      if (mean > 16383) {
        EXPECT_EQ(narrow[i], 32767) << name << " " << i;
        ++saturated;
      } else if (mean < -16384) {
        EXPECT_EQ(narrow[i], -32768) << name << " " << i;
        ++saturated;
      }
    }
  }
  EXPECT_GT(saturated, 0);
}

// The 8-kHz round trip keeps the level: the sweep comes back at 12.3 dB
// SNR (best lag up to 64 samples); twice the level would give about 0 dB.
TEST(G722, RoundTripKeepsTheLevel) {
  const std::vector<int16_t>& pcm = codec_signals::sweep();
  ASSERT_FALSE(pcm.empty());
  transcoder t;
  std::vector<int16_t> back = samples_of(
      t.decode(codec_g722, t.encode(codec_g722, samples_str(pcm)), true));
  ASSERT_EQ(back.size(), pcm.size());
  double best = -100;
  for (size_t lag = 0; lag <= 64; ++lag) {
    double sig = 0, err = 0;
    for (size_t i = 0; i + lag < back.size(); ++i) {
      sig += double(pcm[i]) * pcm[i];
      err += std::pow(double(pcm[i]) - back[i + lag], 2);
    }
    best = std::max(best, 10 * std::log10(sig / err));
  }
  EXPECT_GT(best, 12.0);
}

double rms_db(const std::vector<int16_t>& v, size_t from) {
  double sum = 0;
  for (size_t i = from; i < v.size(); ++i) sum += double(v[i]) * v[i];
  return 10 * std::log10(sum / double(v.size() - from));
}

// A peer's coder (the reference, 16-bit samples at 16 kHz) hears what the
// exchange sends at the exchange's level, and the exchange hears a peer at
// the peer's level: speech both ways within 0.5 dB.
TEST(G722, PeersAndTheExchangeHearTheSameLevel) {
  const std::vector<int16_t>& pcm = codec_signals::speech();
  ASSERT_GT(pcm.size(), 8000u);
  std::vector<int16_t> heard = reference_decode(transcoder_encode(pcm));
  std::vector<int16_t> heard_narrow;
  for (size_t i = 0; i + 1 < heard.size(); i += 2)
    heard_narrow.push_back(int16_t((heard[i] + heard[i + 1]) / 2));
  std::vector<int16_t> sent(pcm.begin(), pcm.begin() + heard_narrow.size());
  EXPECT_NEAR(rms_db(heard_narrow, 400), rms_db(sent, 400), 0.5)
      << "the peer hears the exchange";

  const std::vector<int16_t>& wide = codec_signals::speech(16000);
  std::vector<uint8_t> code = reference_encode(wide);
  transcoder t;
  std::vector<int16_t> got =
      samples_of(t.decode(codec_g722, str(code.data(), code.size()), true));
  std::vector<int16_t> peer_narrow;
  std::vector<int16_t> peer = reference_decode(code);
  for (size_t i = 0; i + 1 < peer.size(); i += 2)
    peer_narrow.push_back(int16_t((peer[i] + peer[i + 1]) / 2));
  ASSERT_EQ(got.size(), peer_narrow.size());
  EXPECT_NEAR(rms_db(got, 400), rms_db(peer_narrow, 400), 0.5)
      << "the exchange hears the peer";
}

TEST(G722, ResetRestartsBothDirections) {
  std::vector<int16_t> pcm = codec_signals::speech();
  ASSERT_GT(pcm.size(), 8000u);
  str first = samples_str({pcm.begin() + 4000, pcm.begin() + 4080});
  str later = samples_str({pcm.begin() + 6000, pcm.begin() + 6080});
  transcoder fresh;
  str code_fresh = fresh.encode(codec_g722, later);
  str pcm_fresh = fresh.decode(codec_g722, code_fresh, true);

  transcoder used;
  used.decode(codec_g722, used.encode(codec_g722, first), true);
  used.reset_encoder(codec_g722);
  EXPECT_NE(used.encode(codec_g722, later), code_fresh);
  used.reset();
  EXPECT_EQ(used.encode(codec_g722, later), code_fresh);
  EXPECT_EQ(used.decode(codec_g722, code_fresh, true), pcm_fresh);

  // G.722 leaves the GSM remainder alone, as GSM's own coding does.
  transcoder g;
  std::vector<int16_t> eighty(pcm.begin() + 4000, pcm.begin() + 4080);
  EXPECT_EQ(g.encode(codec_gsm, samples_str(eighty)).length(), 0);
  g.encode(codec_g722, samples_str(eighty));
  EXPECT_EQ(g.encode(codec_gsm, samples_str(eighty)).length(), 33);
}

}  // namespace
