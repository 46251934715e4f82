/*
 * Runs a transcoder over generated signals and random bytes and compares what it returns with
 * libgsm, spandsp, the g711 functions or a computed length. GSM input comes from make_signal
 * through gsm_encode_all, and reference_decode gives the samples the decoder must match exactly. A
 * transcoder keeps state between calls: decoder and encoder history, decoded sound not yet handed
 * out, and samples short of a GSM frame. Many checks therefore depend on the order of calls on one
 * object, and a fresh object marks a new starting point. Lengths of str values are in bytes, two
 * for each sample.
 */
#include "media/codecs/transcoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// spandsp headers need telephony.h first.
// clang-format off
extern "C" {
#include <gsm/gsm.h>
#include <spandsp/telephony.h>
#include <spandsp/gsm0610.h>
}
// clang-format on

#include "media/codecs/codec_registry.h"
#include "media/codecs/g711.h"

namespace {

str samples_str(const std::vector<int16_t>& v) {
  return str(v.data(), static_cast<int>(v.size() * 2));
}

// Halving the length drops an odd last byte, so 5 bytes give 2 samples.
std::vector<int16_t> samples_of(const str& s) {
  std::vector<int16_t> v(s.length() / 2);
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!v.empty()) std::memcpy(v.data(), s.data(), v.size() * 2);
  return v;
}

// A two-tone signal and a speech-like one (voiced harmonics on a gliding
// pitch under a syllable envelope, with a noisy fricative part).
std::vector<int16_t> make_signal(int n, bool speech) {
  std::vector<int16_t> v(n);
  // The fixed start value makes the noise, and so every expected result, the same on each run.
  unsigned noise = 12345;
  for (int i = 0; i < n; ++i) {
    double t = i / 8000.0, x;
    if (!speech) {
      x = 9000 * std::sin(2 * M_PI * 440 * t) +
          6000 * std::sin(2 * M_PI * 1209 * t);
    } else {
      // The pitch swings between 70 and 150 Hz, 1.3 times a second.
      double f0 = 110 + 40 * std::sin(2 * M_PI * 1.3 * t);
      // The envelope runs from 0 to 1 three times a second, so the voiced part fades out fully
      // between syllables.
      double env = 0.5 + 0.5 * std::sin(2 * M_PI * 3 * t);
      x = 0;
      for (int h = 1; h <= 12; ++h)
        x += std::sin(2 * M_PI * f0 * h * t) * 4000 / h *
             (h == 3 || h == 7 ? 2.0 : 1.0);
      x *= env;
      noise = noise * 1103515245 + 12345;
      // Noise fills every third quarter second, first samples 4000 to 5999, so signals of up to
      // 4000 samples have none. It is added after the envelope and is not faded by it. The cast to
      // int comes before the subtraction because an unsigned value below 3000 would wrap round.
      if (static_cast<int>(t * 4) % 3 == 2)
        x += static_cast<int>((noise >> 16) % 6000) - 3000;
    }
    // The clamp comes before the narrowing, since the harmonics and noise together could exceed
    // the 16-bit range.
    v[i] = static_cast<int16_t>(
        std::lround(std::fmax(-32000, std::fmin(32000, x))));
  }
  return v;
}

// libgsm-encoded frames: 33 bytes each, or 65-byte WAV49 pairs.
str gsm_encode_all(const std::vector<int16_t>& pcm, bool wav49) {
  gsm g = gsm_create();
  int on = 1;
  if (wav49) gsm_option(g, GSM_OPT_WAV49, &on);
  str out;
  std::vector<int16_t> frame(160);
  gsm_byte buf[65];
  // Samples after the last whole 160 are left out. With wav49 the output grows only after each
  // second frame, so an odd last frame is left out too.
  for (size_t f = 0; f + 160 <= pcm.size(); f += 160) {
    std::memcpy(frame.data(), pcm.data() + f, 320);
    bool second = wav49 && (f / 160) % 2 == 1;
    gsm_encode(g, frame.data(), second ? buf + 33 : buf);
    if (!wav49)
      out.append_bytes(buf, 33);
    else if (second)
      out.append_bytes(buf, 65);
  }
  gsm_destroy(g);
  return out;
}

std::vector<int16_t> reference_decode(const str& code, int packing) {
  gsm0610_state_t* s = gsm0610_init(nullptr, packing);
  // Ten samples per byte is ample room: 33 bytes give 160 samples and 65 give 320, both under five
  // per byte. The vector is cut to the decoded count afterwards.
  std::vector<int16_t> out(code.length() * 10);
  int n = gsm0610_decode(s, out.data(),
                         reinterpret_cast<const uint8_t*>(code.data()),
                         code.length());
  gsm0610_free(s);
  out.resize(n);
  return out;
}

TEST(GsmTranscoder, DecodeMatchesReferenceOnToneAndSpeech) {
  for (bool speech : {false, true}) {
    std::vector<int16_t> pcm = make_signal(8000, speech);
    str plain = gsm_encode_all(pcm, false);
    str pairs = gsm_encode_all(pcm, true);
    ASSERT_EQ(plain.length(), 50 * 33);
    ASSERT_EQ(pairs.length(), 25 * 65);

    transcoder t;
    std::vector<int16_t> ours;
    // Each step passes two 33-byte frames, 40 ms, to the same transcoder. The reference decodes
    // the whole stream in one call, so equality also shows that decoder history carries over from
    // payload to payload.
    for (int i = 0; i < plain.length(); i += 66) {
      std::vector<int16_t> part =
          samples_of(t.decode(codec_gsm, plain.substr(i, 66), true));
      ASSERT_EQ(part.size(), 320u);
      ours.insert(ours.end(), part.begin(), part.end());
    }
    EXPECT_EQ(ours, reference_decode(plain, GSM0610_PACKING_VOIP)) << speech;

    transcoder w;
    std::vector<int16_t> ours49;
    for (int i = 0; i < pairs.length(); i += 65) {
      std::vector<int16_t> part =
          samples_of(w.decode(codec_gsm, pairs.substr(i, 65), true));
      ASSERT_EQ(part.size(), 320u);
      ours49.insert(ours49.end(), part.begin(), part.end());
    }
    EXPECT_EQ(ours49, reference_decode(pairs, GSM0610_PACKING_WAV49)) << speech;

    // The decoded signal follows the input: a coder fed garbage would not.
    double err = 0, sig = 0;
    // The first 800 samples, five frames, are skipped while the codec settles.
    for (size_t i = 800; i < ours.size(); ++i) {
      err += std::pow(ours[i] - pcm[i], 2);
      sig += std::pow(pcm[i], 2);
    }
    // An all-zero output would make err equal to sig and fail here. The bound is loose because GSM
    // is lossy.
    EXPECT_LT(err, sig / 2) << speech;
  }
}

TEST(GsmTranscoder, PayloadLengthsAndPieces) {
  std::vector<int16_t> pcm = make_signal(1600, true);
  str frames = gsm_encode_all(pcm, false);
  str pairs = gsm_encode_all(pcm, true);
  struct {
    str payload;
    bool whole;
    int samples;
  } cases[] = {
      {frames.left(33), true, 160}, {frames.left(66), true, 320},
      {pairs.left(65), true, 320},  {pairs.left(130), true, 640},
      {pairs.left(70), true, 320},  {frames.left(40), true, 0},
  };
  // The length alone selects the format: 66 bytes are two plain frames, 70 bytes count as one
  // 65-byte pair with 5 bytes ignored, and 40 bytes give nothing although a whole frame would fit.
  // Each case has its own transcoder, so nothing is pending from the one before.
  for (const auto& c : cases) {
    transcoder t;
    EXPECT_EQ(t.decode(codec_gsm, c.payload, c.whole).length(), c.samples * 2)
        << c.payload.length();
  }

  transcoder t;
  // With the last argument false, sound comes out in pieces of 160 bytes, 80 samples. One frame
  // holds 320 bytes, so the payload gives the first piece, a null payload fetches the second, and
  // the next call finds nothing.
  EXPECT_EQ(t.decode(codec_gsm, frames.left(33), false).length(), 160);
  EXPECT_EQ(t.decode(codec_gsm, str::null, false).length(), 160);
  EXPECT_EQ(t.decode(codec_gsm, str::null, false).length(), 0);

  // A new payload drops what was pending; an unreadable one empties it.
  EXPECT_EQ(t.decode(codec_gsm, frames.left(66), false).length(), 160);
  EXPECT_EQ(t.decode(codec_gsm, frames.left(40), false).length(), 0);
  // The 66-byte payload held 640 bytes of sound and only 160 were taken. Nothing comes out here
  // because the 40-byte payload discarded the other three pieces.
  EXPECT_EQ(t.decode(codec_gsm, str::null, true).length(), 0);
}

TEST(GsmTranscoder, FrameWithoutSignatureGivesSilence) {
  str frames = gsm_encode_all(make_signal(160, false), false);
  // A plain GSM frame has 0xD in the high four bits of its first byte. 0xC5 and 0xE0 carry the
  // values on either side of it. The result must be a full frame of zeros, not an empty string, so
  // timing is kept.
  for (unsigned char first : {0x00, 0xC5, 0xE0, 0xFF}) {
    str bad = frames;
    bad.set_char(0, static_cast<char>(first));
    transcoder t;
    std::vector<int16_t> out = samples_of(t.decode(codec_gsm, bad, true));
    EXPECT_EQ(out, std::vector<int16_t>(160, 0)) << int(first);
  }
}

TEST(GsmTranscoder, EncodeCollectsWholeFrames) {
  std::vector<int16_t> pcm = make_signal(320, false);
  transcoder t;
  EXPECT_EQ(t.encode(codec_gsm, samples_str({pcm.begin(), pcm.begin() + 80}))
                .length(),
            0);
  // The 80 samples held from the first call and these 80 make one frame, which must equal libgsm's
  // byte for byte.
  str frame =
      t.encode(codec_gsm, samples_str({pcm.begin() + 80, pcm.begin() + 160}));
  EXPECT_EQ(frame, gsm_encode_all({pcm.begin(), pcm.begin() + 160}, false));
  // Another codec in between drops the remainder.
  EXPECT_EQ(t.encode(codec_gsm, samples_str({pcm.begin(), pcm.begin() + 80}))
                .length(),
            0);
  t.encode(codec_ulaw, samples_str({pcm.begin(), pcm.begin() + 80}));
  // Had the earlier 80 samples survived the mu-law call, these would complete a frame and 33 bytes
  // would come out.
  EXPECT_EQ(t.encode(codec_gsm, samples_str({pcm.begin(), pcm.begin() + 80}))
                .length(),
            0);
}

// A copy starts afresh, and so does a reset transcoder: a frame decodes as on
// a new one, whatever the state carried before.
TEST(Transcoder, CopiesAndResetsStartFromFreshStates) {
  std::vector<int16_t> pcm = make_signal(3200, true);
  str frames = gsm_encode_all(pcm, false);
  ASSERT_EQ(frames.length(), 20 * 33);
  transcoder fresh;
  // Byte 330 is the start of the eleventh frame, decoded here with no history.
  str expected = fresh.decode(codec_gsm, frames.substr(330, 33), true);

  transcoder used;
  used.decode(codec_gsm, frames.left(330), true);
  used.encode(codec_gsm, samples_str(std::vector<int16_t>(100, 7)));
  // Ten frames of history must change the result. Without this difference the equalities below
  // would prove nothing.
  EXPECT_NE(used.decode(codec_gsm, frames.substr(330, 33), true), expected);

  transcoder used2;
  used2.decode(codec_gsm, frames.left(330), true);
  transcoder copy(used2);
  EXPECT_EQ(copy.decode(codec_gsm, frames.substr(330, 33), true), expected);
  transcoder assigned;
  assigned.decode(codec_gsm, frames.left(330), true);
  // Both sides have decoded ten frames, so neither the old state of the target nor that of the
  // source may remain.
  assigned = used2;
  EXPECT_EQ(assigned.decode(codec_gsm, frames.substr(330, 33), true), expected);

  used2.reset();
  EXPECT_EQ(used2.decode(codec_gsm, frames.substr(330, 33), true), expected);
  // reset also empties the encoder remainder.
  used2.encode(codec_gsm, samples_str(std::vector<int16_t>(80, 7)));
  used2.reset();
  EXPECT_EQ(used2.encode(codec_gsm, samples_str(std::vector<int16_t>(80, 7)))
                .length(),
            0);
}

TEST(Transcoder, ResetEncoderStartsAGsmTalkSpurtAfresh) {
  std::vector<int16_t> pcm = make_signal(480, true);
  str first = samples_str({pcm.begin(), pcm.begin() + 160});
  str later = samples_str({pcm.begin() + 160, pcm.begin() + 320});
  transcoder t;
  str on_fresh = t.encode(codec_gsm, later);
  transcoder u;
  u.encode(codec_gsm, first);
  // This leaves two things to clear: the history of one coded frame and 80 pending samples. If the
  // samples stayed, the next frame would begin with them instead of with later.
  u.encode(codec_gsm, samples_str({pcm.begin(), pcm.begin() + 80}));
  u.reset_encoder(codec_gsm);
  EXPECT_EQ(u.encode(codec_gsm, later), on_fresh);
}

TEST(Transcoder, G711AndLinearSizesAndByteOrder) {
  std::vector<int16_t> piece = make_signal(80, true);
  str linear = samples_str(piece);
  transcoder t;
  struct {
    int codec;
    int octets;
  } sizes[] = {{codec_ulaw, 80}, {codec_alaw, 80}, {codec_linear, 160}};
  for (const auto& c : sizes) {
    str payload = t.encode(c.codec, linear);
    EXPECT_EQ(payload.length(), c.octets) << c.codec;
    EXPECT_EQ(t.decode(c.codec, payload, true).length(), 160) << c.codec;
  }
  str code = t.encode(codec_ulaw, linear);
  for (int i = 0; i < 80; ++i) EXPECT_EQ(code[i], g711::ulaw_encode(piece[i]));
  code = t.encode(codec_alaw, linear);
  std::vector<int16_t> back = samples_of(t.decode(codec_alaw, code, true));
  for (int i = 0; i < 80; ++i) {
    EXPECT_EQ(code[i], g711::alaw_encode(piece[i]));
    EXPECT_EQ(back[i], g711::alaw_decode(code[i]));
  }

  int16_t one = 0x1234;
  // The sample goes in as host-order bytes and must leave high byte first, the network order of
  // linear payloads.
  str wire = t.encode(codec_linear, str(&one, 2));
  EXPECT_EQ(wire, str("\x12\x34"));
  EXPECT_EQ(samples_of(t.decode(codec_linear, wire, true)),
            std::vector<int16_t>{0x1234});

  // A telephone-event payload and an unknown id decode as mu-law.
  str event("\x01\x0a\x00\xa0", 4);
  // The event string is built with an explicit length because its zero byte would end a C string
  // early.
  for (int codec : {codec_dtmf, 999}) {
    std::vector<int16_t> s = samples_of(t.decode(codec, event, true));
    ASSERT_EQ(s.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s[i], g711::ulaw_decode(event[i]));
  }
}

TEST(Transcoder, G729TakesAnyBytes) {
  // Random payloads of every length and random samples (odd byte counts
  // included) give whole frames only; the sanitizer stages catch
  // out-of-range reads and signed overflow.
  struct {
    int codec;
    // The ratio is read only when frame_octets is 0, so the zero denominator in the G.729 row is
    // never divided by.
    int samples_per_octet_num, samples_per_octet_den;  // decode
    int frame_octets, frame_samples;                   // whole frames only
  } codecs[] = {{codec_g729, 0, 0, 10, 80}};
  unsigned seed = 4243;
  auto next = [&seed] {
    // The higher bits are taken because the low bits of such a generator repeat after short
    // periods.
    seed = seed * 1103515245 + 12345;
    return static_cast<char>(seed >> 16);
  };
  for (const auto& c : codecs) {
    transcoder t;
    for (int n = 0; n <= 1500; ++n) {
      std::string bytes(n, 0);
      for (char& b : bytes) b = next();
      str payload(bytes.data(), n);
      // For G.729, 25 bytes hold two whole frames of 10, which give 160 samples, and the last 5
      // bytes add nothing.
      int samples = c.frame_octets
                        ? n / c.frame_octets * c.frame_samples
                        : n * c.samples_per_octet_num / c.samples_per_octet_den;
      ASSERT_EQ(t.decode(c.codec, payload, true).length(), samples * 2)
          << c.codec << " " << n;
      int whole = n / 2;
      // For G.729, 325 bytes are 162 samples, two frames of 80, so 20 octets. One transcoder
      // serves all lengths, so the counts hold only if leftover samples are not kept for the next
      // call, unlike with GSM.
      int octets = c.frame_octets ? whole / c.frame_samples * c.frame_octets
                   : c.codec == codec_g726 ? whole / 2
                                           : whole;
      ASSERT_EQ(t.encode(c.codec, payload).length(), octets)
          << c.codec << " " << n;
    }
  }
}

}  // namespace

namespace {

// Any bytes decode and any samples encode, to the lengths of each codec:
// random payloads of every length up to 1500, odd byte counts included.
TEST(Transcoder, AdpcmCodecsTakeAnyBytes) {
  struct {
    int codec;
    int samples_per_octet;
  } codecs[] = {{codec_g726, 2}, {codec_g722, 1}};
  std::vector<unsigned char> bytes(1500);
  unsigned seed = 99;
  for (unsigned char& b : bytes) {
    seed = seed * 1103515245 + 12345;
    b = static_cast<unsigned char>(seed >> 16);
  }
  for (const auto& c : codecs) {
    transcoder t;
    for (int n = 0; n <= 1500; ++n) {
      str payload(bytes.data(), n);
      // The last argument alternates with the parity of n, yet the expected length ignores it:
      // these codecs return all their sound at once either way.
      ASSERT_EQ(t.decode(c.codec, payload, n % 2 == 0).length(),
                n * c.samples_per_octet * 2)
          << c.codec << " " << n;
      // Seven bytes are three samples: one octet of G.726, which packs two samples in each, or
      // three of G.722. The odd sample must not carry over, or the following length would come out
      // too long.
      ASSERT_EQ(t.encode(c.codec, payload).length(),
                n / 2 / c.samples_per_octet)
          << c.codec << " " << n;
    }
  }
}

}  // namespace
