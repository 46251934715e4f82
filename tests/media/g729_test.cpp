/*
 * Checks the G.729 codec at three levels: the raw functions that code and pack one frame, the
 * transcoder that wraps them, and exchange with the bcg729 library. The helpers turn whole signals
 * into frames and back with a single coder state per call, so their results serve as the expected
 * values for the transcoder, reset and channel tests. Coding is predictive: each frame depends on
 * the state left by the ones before it, so two runs can be compared only when both start from
 * equal states and see the same frames in the same order.
 */
#include "media/codecs/g729/g729.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include "codec_signals.h"
#include "media/codecs/codec_registry.h"
#include "media/codecs/transcoder.h"

namespace {

// A frame is 80 samples in and 80 bits out, so sample offsets advance by 80 while byte offsets
// advance by 10.
constexpr int frame = 80;
constexpr int frame_bytes = 10;

// The length given to str is in bytes, two per sample, and the samples keep the host's byte order.
str samples_str(const std::vector<int16_t>& v) {
  return str(v.data(), static_cast<int>(v.size() * 2));
}

// An odd last byte is dropped by the division. Copying with memcpy puts no alignment demand on the
// string's data, and the empty check keeps a null vector pointer out of it.
std::vector<int16_t> samples_of(const str& s) {
  std::vector<int16_t> v(s.length() / 2);
  if (!v.empty()) std::memcpy(v.data(), s.data(), v.size() * 2);
  return v;
}

std::vector<uint8_t> bytes_of(const str& s) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
  return std::vector<uint8_t>(p, p + s.length());
}

str bytes_str(const std::vector<uint8_t>& v) {
  return str(reinterpret_cast<const char*>(v.data()),
             static_cast<int>(v.size()));
}

// Dividing before multiplying rounds down to a full frame: 8050 samples give 100 frames, so 8000
// are kept.
std::vector<int16_t> whole_frames(std::vector<int16_t> v) {
  v.resize(v.size() / frame * frame);
  return v;
}

// One state runs through all the frames, as on a live call; a new state per frame would lose the
// prediction history. Samples after the last full frame are ignored: 170 samples give 2 frames, 20
// bytes.
std::vector<uint8_t> our_encode(const std::vector<int16_t>& in) {
  std::vector<uint8_t> out(in.size() / frame * frame_bytes);
  g729_state e;
  for (size_t f = 0; f < in.size() / frame; ++f)
    g729_encode(e, &in[f * frame], &out[f * frame_bytes]);
  return out;
}

std::vector<int16_t> our_decode(const std::vector<uint8_t>& in) {
  std::vector<int16_t> out(in.size() / frame_bytes * frame);
  g729_state d;
  for (size_t f = 0; f < in.size() / frame_bytes; ++f)
    g729_decode(d, &in[f * frame_bytes], &out[f * frame]);
  return out;
}

// The 0 given at channel creation turns voice activity detection off, so bcg729 writes a full
// 10-byte frame for every 80 samples. That is why the output can be sized in advance and the
// reported length goes unread.
std::vector<uint8_t> bcg_encode(const std::vector<int16_t>& in) {
  std::vector<uint8_t> out(in.size() / frame * frame_bytes);
  bcg729EncoderChannelContextStruct* e = initBcg729EncoderChannel(0);
  for (size_t f = 0; f < in.size() / frame; ++f) {
    uint8_t length = 0;
    bcg729Encoder(e, &in[f * frame], &out[f * frame_bytes], &length);
  }
  closeBcg729EncoderChannel(e);
  return out;
}

std::vector<int16_t> bcg_decode(const std::vector<uint8_t>& in) {
  std::vector<int16_t> out(in.size() / frame_bytes * frame);
  bcg729DecoderChannelContextStruct* d = initBcg729DecoderChannel();
  // The three zeros say that the frame is not erased, is not a silence description and is not an
  // RFC 3389 payload, so each one is decoded as ordinary speech.
  for (size_t f = 0; f < in.size() / frame_bytes; ++f)
    bcg729Decoder(d, &in[f * frame_bytes], frame_bytes, 0, 0, 0,
                  &out[f * frame]);
  closeBcg729DecoderChannel(d);
  return out;
}

// SNR (dB) of out against ref after the best lag of 0 to 64 samples.
double aligned_snr(const std::vector<int16_t>& ref,
                   const std::vector<int16_t>& out) {
  // Starts below any real result. The search over lags is needed because the codec looks ahead and
  // so its output trails the input; without it a good decode would score as noise. With ref at
  // 1000 and out at 900 throughout, the ratio is 1000000 / 10000 = 100, or 20 dB. An exact match
  // has no noise to divide by and returns 200. Signals are expected to be much longer than 64
  // samples, so that each lag leaves an overlap.
  double best = -1e9;
  for (size_t lag = 0; lag <= 64; ++lag) {
    double sig = 0, noise = 0;
    for (size_t i = 0; i + lag < out.size() && i < ref.size(); ++i) {
      double d = static_cast<double>(out[i + lag]) - ref[i];
      sig += static_cast<double>(ref[i]) * ref[i];
      noise += d * d;
    }
    if (noise == 0) return 200;
    best = std::fmax(best, 10 * std::log10(sig / noise));
  }
  return best;
}

TEST(G729, WholeFramesOnlyThroughTheTranscoder) {
  transcoder t;
  struct {
    int bytes;
    int octets;
  } encodes[] = {{158, 0}, {160, 10}, {170, 10}, {320, 20}, {478, 20}};
  // One transcoder serves all the rows, so a carried remainder would show: 79 samples left from
  // the first row would pass through the second and make the third 79 + 85 = 164 samples, giving
  // 20 octets instead of 10.
  for (const auto& c : encodes) {
    std::vector<int16_t> in(c.bytes / 2, 1000);
    str linear = samples_str(in);
    if (c.bytes % 2) linear += str("x", 1);
    EXPECT_EQ(t.encode(codec_g729, linear).length(), c.octets) << c.bytes;
  }
  struct {
    int octets;
    int samples;
  } decodes[] = {{0, 0}, {2, 0}, {9, 0}, {10, 80}, {12, 80}, {22, 160}};
  // Octets beyond the last full frame add no samples: 22 octets are two frames and a 2-octet tail,
  // giving 160. A payload of 2 octets, the size of an Annex B silence frame, gives nothing.
  for (const auto& c : decodes) {
    std::vector<uint8_t> payload(c.octets, 0x5a);
    EXPECT_EQ(samples_of(t.decode(codec_g729, bytes_str(payload), true)).size(),
              static_cast<size_t>(c.samples))
        << c.octets;
  }
}

TEST(G729, LeftoverSamplesAreDroppedNotCarried) {
  std::vector<int16_t> speech = whole_frames(codec_signals::speech());
  ASSERT_GE(speech.size(), 8000u);
  // 85 samples are one frame and 5 over. Had those 5 been kept, the next frame would hold them and
  // the first 75 samples of b; its length would still be 10, so the test has to compare contents.
  std::vector<int16_t> a(speech.begin() + 4000, speech.begin() + 4085);
  std::vector<int16_t> b(speech.begin() + 4100, speech.begin() + 4180);
  transcoder t;
  EXPECT_EQ(t.encode(codec_g729, samples_str(a)).length(), 10);
  str second = t.encode(codec_g729, samples_str(b));
  // A fresh coder fed the first 80 samples and then b gives the same frame:
  // the 5 samples left over played no part.
  g729_state e;
  uint8_t f[10];
  // This frame is overwritten by the next call; it is encoded only to bring the state to where the
  // transcoder's encoder stands.
  g729_encode(e, a.data(), f);
  g729_encode(e, b.data(), f);
  EXPECT_EQ(bytes_of(second), std::vector<uint8_t>(f, f + 10));
}

TEST(G729, PackAndUnpackAreInverse) {
  // A fixed seed makes a failing round repeat on the next run.
  std::mt19937 rng(729);
  for (int n = 0; n < 500; ++n) {
    int16_t params[11], back[11];
    for (int i = 0; i < 11; ++i)
      params[i] =
          static_cast<int16_t>(rng() & ((1u << g729::bit_counts[i]) - 1));
    uint8_t bytes[10];
    g729_pack(params, bytes);
    g729_unpack(bytes, back);
    for (int i = 0; i < 11; ++i) ASSERT_EQ(back[i], params[i]) << n << " " << i;
    // The opposite direction starts from arbitrary bytes. It shows that each of the 80 bits
    // belongs to some parameter, which the first direction alone would not: a bit that packing
    // never set would go unnoticed there.
    uint8_t frame_in[10], frame_out[10];
    for (uint8_t& b : frame_in) b = static_cast<uint8_t>(rng());
    g729_unpack(frame_in, params);
    g729_pack(params, frame_out);
    ASSERT_EQ(std::memcmp(frame_in, frame_out, 10), 0) << n;
  }
}

TEST(G729, LayoutPutsEachParameterWhereTheWireHasIt) {
  // One parameter at a time set to all ones: the bits land on the table's
  // bytes and bit positions.
  struct {
    int param;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0, {0xff, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {1, {0, 0xff, 0xc0, 0, 0, 0, 0, 0, 0, 0}},
      {2, {0, 0, 0x3f, 0xc0, 0, 0, 0, 0, 0, 0}},
      {3, {0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0}},
      {4, {0, 0, 0, 0x1f, 0xff, 0, 0, 0, 0, 0}},
      {5, {0, 0, 0, 0, 0, 0xf0, 0, 0, 0, 0}},
      {6, {0, 0, 0, 0, 0, 0x0f, 0xe0, 0, 0, 0}},
      {7, {0, 0, 0, 0, 0, 0, 0x1f, 0, 0, 0}},
      {8, {0, 0, 0, 0, 0, 0, 0, 0xff, 0xf8, 0}},
      {9, {0, 0, 0, 0, 0, 0, 0, 0, 0x07, 0x80}},
      {10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7f}},
  };
  // The inverse test would still pass if packing and unpacking shared the same wrong order; these
  // rows pin the order itself. Parameter 1 is 10 bits wide, so 1023 fills byte 1 and the top two
  // bits of byte 2, 0xc0. Together the rows cover all 80 bits without overlap.
  for (const auto& c : cases) {
    int16_t params[11] = {};
    params[c.param] =
        static_cast<int16_t>((1 << g729::bit_counts[c.param]) - 1);
    uint8_t bytes[10];
    g729_pack(params, bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 10), c.bytes) << c.param;
  }
}

TEST(G729, ParityBitDoesNotChangeTheDecodedSamples) {
  std::vector<int16_t> speech = whole_frames(codec_signals::speech());
  ASSERT_GE(speech.size(), 8000u);
  std::vector<uint8_t> frames = our_encode(speech);
  std::vector<uint8_t> flipped = frames;
  // Bit 0x20 of byte 3 is parameter 3 in the layout test. Flipping it in every frame makes each
  // parity wrong, and equal output shows that the decoder does not conceal or alter a frame
  // because of it.
  for (size_t f = 0; f < flipped.size(); f += frame_bytes)
    flipped[f + 3] ^= 0x20;
  EXPECT_EQ(our_decode(flipped), our_decode(frames));
}

TEST(G729, ChannelsInAlternationEqualEachAlone) {
  std::vector<int16_t> a = whole_frames(codec_signals::speech());
  std::vector<int16_t> b = whole_frames(codec_signals::sweep());
  ASSERT_GE(a.size(), b.size());
  // The size check above makes this a cut, never an extension with zeros, so both channels have
  // the same number of frames.
  a.resize(b.size());
  // 10 bytes per 80 samples is one byte per 8 samples.
  std::vector<uint8_t> fa(a.size() / 8), fb(b.size() / 8);
  std::vector<int16_t> da(a.size()), db(b.size());
  g729_state ea, eb, dea, deb;
  // Switching state after each frame would expose anything one channel leaves behind for the
  // other, for example through the global lrcodec_obj pointer.
  for (size_t f = 0; f < a.size() / frame; ++f) {
    g729_encode(ea, &a[f * frame], &fa[f * frame_bytes]);
    g729_encode(eb, &b[f * frame], &fb[f * frame_bytes]);
  }
  for (size_t f = 0; f < a.size() / frame; ++f) {
    g729_decode(dea, &fa[f * frame_bytes], &da[f * frame]);
    g729_decode(deb, &fb[f * frame_bytes], &db[f * frame]);
  }
  EXPECT_EQ(fa, our_encode(a));
  EXPECT_EQ(fb, our_encode(b));
  EXPECT_EQ(da, our_decode(fa));
  EXPECT_EQ(db, our_decode(fb));
}

TEST(G729, ResetStateCodesAsANewOne) {
  std::vector<int16_t> speech = whole_frames(codec_signals::speech());
  ASSERT_GE(speech.size(), 16000u);
  std::vector<int16_t> part(speech.begin() + 8000, speech.begin() + 16000);
  std::vector<uint8_t> fresh_frames = our_encode(part);
  std::vector<int16_t> fresh_samples = our_decode(fresh_frames);
  ASSERT_NE(fresh_samples[0], 0);  // the first 10 samples carry signal

  transcoder t;
  str warm(
      samples_str(std::vector<int16_t>(speech.begin(), speech.begin() + 8000)));
  // Puts history into both the encoder and the decoder; without it the reset would have nothing to
  // clear and the test would pass trivially.
  t.decode(codec_g729, t.encode(codec_g729, warm), true);
  t.reset();
  std::vector<uint8_t> again =
      bytes_of(t.encode(codec_g729, samples_str(part)));
  EXPECT_EQ(again, fresh_frames);
  EXPECT_EQ(samples_of(t.decode(codec_g729, bytes_str(again), true)),
            fresh_samples);
}

TEST(G729, ResetEncoderRestartsOnlyTheEncoder) {
  std::vector<int16_t> speech = whole_frames(codec_signals::speech());
  ASSERT_GE(speech.size(), 16000u);
  std::vector<int16_t> head(speech.begin(), speech.begin() + 8000);
  std::vector<int16_t> tail(speech.begin() + 8000, speech.begin() + 16000);
  std::vector<uint8_t> all_frames =
      our_encode(std::vector<int16_t>(speech.begin(), speech.begin() + 16000));
  // The first 8000 samples are 100 frames, so the split falls at byte 1000.
  std::vector<uint8_t> head_frames(all_frames.begin(),
                                   all_frames.begin() + 1000);
  std::vector<uint8_t> tail_frames(all_frames.begin() + 1000, all_frames.end());

  transcoder t;
  // This call and the decode after it move both directions of the transcoder to the end of the
  // head.
  t.encode(codec_g729, samples_str(head));
  str decoded_head = t.decode(codec_g729, bytes_str(head_frames), true);
  t.reset_encoder(codec_g729);
  EXPECT_EQ(bytes_of(t.encode(codec_g729, samples_str(tail))),
            our_encode(tail));
  // The decoder went on: it decodes the tail as one that never stopped.
  std::vector<int16_t> whole = our_decode(all_frames);
  // The decoder gets the tail frames of the unbroken encoding, not those of the restarted encoder,
  // because only they continue the head it has already decoded. The result must match the unbroken
  // decode from sample 8000, which is frame 100.
  std::vector<int16_t> tail_out =
      samples_of(t.decode(codec_g729, bytes_str(tail_frames), true));
  EXPECT_EQ(tail_out, std::vector<int16_t>(whole.begin() + 8000, whole.end()));
}

TEST(G729, ResetWritesTheInitialValues) {
  g729_state s;
  std::vector<uint8_t> frames =
      our_encode(whole_frames(codec_signals::sweep()));
  // One state holds both an encoder half and a decoder half, so each is run once to disturb its
  // fields before the reset. The temporary vectors live until the end of their statement, long
  // enough for the call.
  g729_encode(s, std::vector<int16_t>(80, 3000).data(), frames.data());
  g729_decode(s, frames.data() + 10, std::vector<int16_t>(80).data());
  s.reset();
  EXPECT_EQ(lrcodec_obj, &s);
  const int16_t lsp[10] = {30000, 26000, 21000,  15000,  8000,
                           0,     -8000, -15000, -21000, -26000};
  const int16_t lsf[10] = {2339,  4679,  7018,  9358,  11698,
                           14037, 16377, 18717, 21056, 23396};
  // Encoder and decoder histories must start from the same values, since each predicts from its
  // own past and a difference here would make them drift apart.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(s.lsp_old[i], lsp[i]);
    EXPECT_EQ(s.lsp_old_q[i], lsp[i]);
    EXPECT_EQ(s.dec_lsp_old[i], lsp[i]);
    EXPECT_EQ(s.prev_lsp[i], lsf[i]);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(s.dec_freq_prev[k][i], lsf[i]);
      EXPECT_EQ(s.enc_freq_prev[k][i], lsf[i]);
    }
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.dec_past_qua_en[i], -14336);
    EXPECT_EQ(s.enc_past_qua_en[i], -14336);
    EXPECT_EQ(s.exc_err[i], 16384);
  }
  EXPECT_EQ(s.old_a[0], 4096);
  EXPECT_EQ(s.past_gain, 4096);
  EXPECT_EQ(s.mem_pre, 0);
  EXPECT_EQ(s.sharp, 3277);
  EXPECT_EQ(s.dec_sharp, 3277);
  EXPECT_EQ(s.old_t0, 60);
  EXPECT_EQ(s.gain_code, 0);
  EXPECT_EQ(s.gain_pitch, 0);
  EXPECT_EQ(s.prev_ma, 0);
  // These positions are pointers into the state's own buffers, and the distance is the history
  // kept in front of the current samples: exc, for one, can be read back 154 samples without
  // leaving old_exc. New speech enters 40 samples after speech, which is the encoder's look-ahead.
  EXPECT_EQ(s.new_speech - s.old_speech, 160);
  EXPECT_EQ(s.speech - s.old_speech, 120);
  EXPECT_EQ(s.p_window - s.old_speech, 0);
  EXPECT_EQ(s.wsp - s.old_wsp, 143);
  EXPECT_EQ(s.exc - s.old_exc, 154);
  EXPECT_EQ(s.dec_exc - s.dec_old_exc, 154);
  EXPECT_EQ(s.res2 - s.res2_buf, 143);
  for (int16_t v : s.old_speech) EXPECT_EQ(v, 0);
  for (int16_t v : s.dec_old_exc) EXPECT_EQ(v, 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(s.synth_buf[i], 0);  // history
  // A copy is a fresh state whose positions point into itself.
  g729_state copy(s);
  // Pointers copied as they are would still point into s, where the copy would read and write
  // another channel's buffers; the distances hold only if they were set anew for the copy.
  EXPECT_EQ(copy.new_speech - copy.old_speech, 160);
  EXPECT_EQ(copy.dec_exc - copy.dec_old_exc, 154);
}

TEST(G729, FullScaleDecodesClippedNotWrapped) {
  for (const codec_signals::signal& sig : codec_signals::synthetic()) {
    // Keeps only the signals whose name begins with "square".
    if (sig.name.rfind("square", 0) != 0) continue;
    std::vector<int16_t> out = our_decode(our_encode(sig.samples));
    int at_limit = 0;
    // The subtraction is done in int and cannot overflow. A sample that should be 33000 would wrap
    // to -32536; next to 32700 that is a step of 65236, well over the bound.
    for (size_t i = 1; i < out.size(); ++i) {
      // A wrapped sample jumps across the whole range between neighbours.
      ASSERT_LT(std::abs(out[i] - out[i - 1]), 49152) << sig.name << " " << i;
      at_limit += out[i] == 32767 || out[i] == -32768;
    }
    // Without samples at the limit the signal never needed clipping, and the loop above would
    // prove nothing.
    EXPECT_GT(at_limit, 0) << sig.name;
  }
}

TEST(G729, EveryBitPatternDecodesToAFrame) {
  std::mt19937 rng(18);
  // The same state takes all 304 frames, so each pattern also meets the history left by the
  // previous ones.
  g729_state d;
  std::vector<uint8_t> patterns;
  for (uint8_t fill : {0x00, 0xff, 0xaa, 0x55})
    patterns.insert(patterns.end(), 10, fill);
  for (int n = 0; n < 3000; ++n)
    patterns.push_back(static_cast<uint8_t>(rng()));
  std::vector<int16_t> out(patterns.size() / 10 * 80);
  for (size_t f = 0; f < patterns.size() / 10; ++f)
    g729_decode(d, &patterns[f * 10], &out[f * 80]);
  SUCCEED();  // the sanitizer stages catch out-of-range reads and overflow
}

// The first five are SNRs in dB. The first four measure a decode against the original input, while
// bcg_mutual compares the two decoders on the same frames and so leaves out the coding loss.
struct interop_figures {
  double ours_to_bcg, bcg_to_ours, ours_round, bcg_round, bcg_mutual;
  int differing_frames, frames;
};

interop_figures interop(const std::vector<int16_t>& in) {
  std::vector<uint8_t> ours = our_encode(in), theirs = bcg_encode(in);
  interop_figures f;
  f.ours_to_bcg = aligned_snr(in, bcg_decode(ours));
  f.bcg_to_ours = aligned_snr(in, our_decode(theirs));
  f.ours_round = aligned_snr(in, our_decode(ours));
  f.bcg_round = aligned_snr(in, bcg_decode(theirs));
  f.bcg_mutual = aligned_snr(bcg_decode(theirs), our_decode(theirs));
  f.frames = static_cast<int>(ours.size() / frame_bytes);
  f.differing_frames = 0;
  // A frame counts once however many of its 10 bytes differ.
  for (size_t i = 0; i < ours.size(); i += frame_bytes)
    f.differing_frames +=
        std::memcmp(&ours[i], &theirs[i], frame_bytes) != 0 ? 1 : 0;
  return f;
}

TEST(G729, InteroperatesWithTheReferencePeer) {
  struct {
    const char* name;
    std::vector<int16_t> samples;
  } signals[] = {{"speech", whole_frames(codec_signals::speech())},
                 {"sweep", whole_frames(codec_signals::sweep())}};
  for (const auto& s : signals) {
    ASSERT_GE(s.samples.size(), 8000u) << s.name;
    interop_figures f = interop(s.samples);
    // The count of differing frames is printed but has no bound: frames with other bits may still
    // decode equally well, which the SNRs judge.
    std::printf(
        "%s: ours->bcg729 %.2f dB, bcg729->ours %.2f dB, ours->ours %.2f dB, "
        "bcg729->bcg729 %.2f dB; decoders on bcg729's frames agree at "
        "%.2f dB; %d of %d frames differ from bcg729's\n",
        s.name, f.ours_to_bcg, f.bcg_to_ours, f.ours_round, f.bcg_round,
        f.bcg_mutual, f.differing_frames, f.frames);
    // The bound follows bcg729's own round trip because the SNR depends strongly on the signal. If
    // that trip gives 8.0 dB, each mix of coders must reach 7.0.
    EXPECT_GE(f.ours_to_bcg, f.bcg_round - 1.0) << s.name;
    EXPECT_GE(f.bcg_to_ours, f.bcg_round - 1.0) << s.name;
    EXPECT_GE(f.ours_round, f.bcg_round - 1.0) << s.name;
    // An absolute bound suits this figure, as both decoders are given identical frames and should
    // give nearly the same samples.
    EXPECT_GE(f.bcg_mutual, 25.0) << s.name;
  }
}

}  // namespace
