// Prompts and music in the 10-ms frame: the list going on from file to
// file, its loop and end report, the wait for flowing media, the mix with a
// peer, the music gain and ramp, the music source's file position and the
// music receivers (ring, drift, streams, real sockets through the RTP
// thread).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../support/work_dir.h"
#include "foundation/process_facts.h"
#include "media/audio/moh_receiver.h"
#include "media/audio/wav_cache.h"
#include "media/codecs/g711.h"
#include "media/rtp/media_path.h"
#include "media/rtp/output_slot.h"
#include "rtp_fixture.h"

namespace {

using media_test::text_of;

std::string le16(int v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = char(v >> (8 * i));
  return s;
}

// A PCM WAV file whose sample n is base + n (16-bit).
void pcm_wav(const std::string& name, int samples, int base) {
  std::string data;
  for (int n = 0; n < samples; ++n) data += le16(base + n);
  std::string f = "RIFF" + le32(uint32_t(36 + data.size())) + "WAVEfmt " +
                  le32(16) + le16(1) + le16(1) + le32(8000) + le32(16000) +
                  le16(2) + le16(16) + "data" + le32(uint32_t(data.size())) +
                  data;
  std::ofstream(name, std::ios::binary) << f;
}

int16_t sample(const str& frame, int i) {
  int16_t v;
  std::memcpy(&v, frame.data() + 2 * i, 2);
  return v;
}

int eof_count(const std::string& files) {
  int n = 0;
  for (const std::string& t : media_test::ctrl_texts())
    if (t.find("DialogEOF") != std::string::npos &&
        t.find("<File>" + files + "</File>") != std::string::npos)
      ++n;
  return n;
}

class PromptMix : public media_test::rtp_test {
 protected:
  work_dir dir;
  void SetUp() override {
    rtp_test::SetUp();
    ASSERT_TRUE(dir.ok());
    audio_reset_for_test();
    i_ = leg("c", "1");
    port().media_flowing = true;
  }
  void TearDown() override {
    lock();
    media_test::free_all_ports();
    unlock();
    audio_run_requests();
    audio_reset_for_test();
    rtp_test::TearDown();
  }
  call_port& port() { return call_ports[i_]; }
  // One prompt frame at `ms` after the test's clock start, with the loads
  // the audio file thread would have done by then.
  str frame(int ms = 0) {
    audio_run_requests();
    return port().next_prompt_frame(media_test::plus_ms(t0_, ms));
  }
  int i_ = -1;
  rtimestamp t0_ = rtimestamp::now();
};

TEST_F(PromptMix, ListPlaysOnReportsOnceAndIsForgotten) {
  pcm_wav("a.wav", 160, 100);  // two frames
  pcm_wav("b.wav", 80, 1000);  // one frame
  port().set_playback_alert(true);
  port().set_playback("a.wav b.wav");
  std::vector<int> firsts;
  for (int k = 0; k < 6; ++k) {
    str f = frame(k * 10);
    firsts.push_back(f.empty() ? -1 : sample(f, 0));
  }
  // b.wav follows a.wav at once.
  EXPECT_EQ(firsts, (std::vector<int>{100, 180, 1000, -1, -1, -1}));
  EXPECT_EQ(eof_count("a b"), 0);
  EXPECT_EQ(eof_count("a.wav b.wav"), 1);
  EXPECT_TRUE(port().playback_list.empty());
  EXPECT_FALSE(port().prompt_pending());
  // The same list again starts again.
  port().set_playback("a.wav b.wav");
  EXPECT_TRUE(port().prompt_pending());
  EXPECT_EQ(sample(frame(100), 0), 100);
}

TEST_F(PromptMix, LoopReportsEveryPassWithoutAGap) {
  pcm_wav("a.wav", 160, 100);
  pcm_wav("b.wav", 80, 1000);
  port().set_playback_loop(true);
  port().set_playback_alert(true);
  port().set_playback("a.wav b.wav");
  std::vector<int> firsts;
  for (int k = 0; k < 9; ++k) firsts.push_back(sample(frame(10 * k), 0));
  EXPECT_EQ(firsts,
            (std::vector<int>{100, 180, 1000, 100, 180, 1000, 100, 180, 1000}));
  // The third pass ends at the next frame.
  EXPECT_EQ(eof_count("a.wav b.wav"), 2);
}

TEST_F(PromptMix, EmptyListStopsAtOnceSilently) {
  pcm_wav("a.wav", 800, 100);
  port().set_playback_alert(true);
  port().set_playback("a.wav");
  frame();
  port().set_playback("");
  EXPECT_FALSE(port().playback_reader.is_open());
  EXPECT_TRUE(frame(10).empty());
  EXPECT_TRUE(media_test::ctrl_texts().empty());
}

TEST_F(PromptMix, ListWithoutAudioReportsOnceAfterASecond) {
  struct silent_case {
    const char* list;
    bool loop;
  } cases[] = {{"gone.wav", false},
               {"gone.wav lost.wav", false},
               {"../refused.wav", false},
               {"gone.wav lost.wav", true}};
  for (const silent_case& c : cases) {
    media_test::drop_ctrl_queue();
    port().set_playback("");
    port().set_playback_loop(c.loop);
    port().set_playback_alert(true);
    t0_ = rtimestamp::now();
    port().set_playback(c.list);
    int first_report = -1, reports = 0;
    for (int ms = 0; ms <= 2500; ms += 10) {
      frame(ms);
      int n = eof_count(c.list);
      if (n > reports && first_report < 0) first_report = ms;
      reports = n;
    }
    EXPECT_GE(first_report, 990) << c.list;
    EXPECT_LE(first_report, 1010) << c.list;
    EXPECT_EQ(reports, c.loop ? 2 : 1) << c.list;
  }
}

TEST_F(PromptMix, PromptWaitsForFlowingMedia) {
  pcm_wav("a.wav", 800, 100);
  port().media_flowing = false;
  port().state_code = 200;
  port().set_playback("a.wav");
  audio_run_requests();
  str f = port().next_frame(codec_linear);
  EXPECT_FALSE(port().media_flowing);
  EXPECT_TRUE(port().playback_reader.is_open());
  port().packets_sent = 51;
  port().next_frame(codec_linear);
  EXPECT_TRUE(port().media_flowing);
  // Early media: a provisional state lets the prompt start at once.
  int j = leg("c", "2");
  call_ports[j].state_code = 183;
  call_ports[j].set_playback("a.wav");
  audio_run_requests();
  call_ports[j].next_frame(codec_linear);
  EXPECT_TRUE(call_ports[j].media_flowing);
}

// The samples of a linear (network order) frame.
std::vector<int> linear_samples(const str& payload) {
  std::vector<int> out;
  for (int i = 0; i + 1 < payload.length(); i += 2)
    out.push_back(int16_t(payload[i] << 8 | payload[i + 1]));
  return out;
}

TEST_F(PromptMix, PromptMusicAndPeerMixClamped) {
  pcm_wav("p.wav", 800, 20000);
  pcm_wav("m.wav", 8000, 10000);
  rtimestamp saved = start_time;
  start_time = rtimestamp::now();
  int peer = leg("c", "2");
  call_ports[peer].add_peer(port().key);
  port().set_moh_source("m.wav");
  port().set_moh_volume(32768);
  port().set_playback("p.wav");
  audio_run_requests();
  // Prompt and music at their starts, the music at half gain.
  std::vector<int> got = linear_samples(port().next_frame(codec_linear));
  ASSERT_EQ(got.size(), 80u);
  for (int n = 0; n < 80; ++n)
    ASSERT_EQ(got[n], 20000 + n + (10000 + n) / 2) << n;
  // A loud peer: every sum is held at the limit.
  output_slot_append(port(), peer, codec_ulaw, str(char(0x80), 80));
  got = linear_samples(port().next_frame(codec_linear));
  for (int n = 0; n < 80; ++n) ASSERT_EQ(got[n], 32767) << n;
  start_time = saved;
}

TEST_F(PromptMix, MovedLegGoesOnInTheSameFiles) {
  pcm_wav("a.wav", 800, 100);
  port().set_playback("a.wav");
  port().set_record_file("r", "rec.wav", false, 60);
  for (int k = 0; k < 3; ++k) sample(frame(k * 10), 0);
  for (int k = 0; k < 20; ++k)
    port().recordings.begin()->second.writer.write(str('a', 160));
  int j = leg("c", "2");
  call_ports[j].media_flowing = true;
  call_ports[j].copy_media(port());
  port().set_playback("");
  port().set_record_file("r", "", false, 0);
  EXPECT_EQ(sample(call_ports[j].next_prompt_frame(t0_), 0), 100 + 3 * 80);
  for (int k = 0; k < 20; ++k)
    call_ports[j].recordings.begin()->second.writer.write(str('b', 160));
  call_ports[j].set_record_file("r", "", false, 0);
  audio_run_requests();
  std::ifstream f("rec.wav", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  // 40 chunks: 2 dropped, 12 held back: 18 of the old leg, 8 of the new.
  ASSERT_EQ(bytes.size(), 44u + 26u * 160u);
  EXPECT_EQ(bytes.substr(44 + 17 * 160, 160), std::string(160, 'a'));
  EXPECT_EQ(bytes.substr(44 + 18 * 160, 160), std::string(160, 'b'));
}

int file_size_of(const char* name) {
  std::ifstream f(name, std::ios::binary | std::ios::ate);
  return f.good() ? int(f.tellg()) : -1;
}

int written_reports(const std::string& file) {
  int n = 0;
  for (const std::string& t : media_test::ctrl_texts())
    if (t.find("FileWritten") != std::string::npos &&
        t.find("<File>" + file + "</File>") != std::string::npos)
      ++n;
  return n;
}

TEST_F(PromptMix, RecordingsOfOneLegSideBySide) {
  port().set_record_file("a", "one.wav", false, 60);
  port().set_record_file("b", "two.wav", true, 60);
  for (int k = 0; k < 30; ++k) port().next_frame(codec_ulaw);
  port().set_record_file("a", "", false, 0);  // stops a only
  for (int k = 0; k < 30; ++k) port().next_frame(codec_ulaw);
  // Setting a running id with a new file finishes the first.
  port().set_record_file("b", "three.wav", false, 60);
  port().change_record_file("nope", "moved.wav");
  for (int k = 0; k < 20; ++k) port().next_frame(codec_ulaw);
  port().set_record_file("b", "", false, 0);
  audio_run_requests();
  EXPECT_EQ(file_size_of("one.wav"), 44 + 16 * 160);
  EXPECT_EQ(file_size_of("two.wav"), 60 + 11 * 65);  // 46 chunks: 11 blocks
  EXPECT_EQ(file_size_of("three.wav"), 44 + 6 * 160);
  EXPECT_EQ(file_size_of("moved.wav"), -1);
  EXPECT_EQ(written_reports("one.wav"), 1);
  EXPECT_EQ(written_reports("two.wav"), 1);
  EXPECT_EQ(written_reports("three.wav"), 1);
}

TEST(SamplesGain, VolumesAndRamps) {
  str music(char(0), 160);
  for (int i = 0; i < 80; ++i) {
    int16_t v = 1000;
    std::memcpy(music.writable_data() + 2 * i, &v, 2);
  }
  struct gain_case {
    int volume;
    int expect;
  } cases[] = {{0, 0}, {1, 0}, {32768, 500}, {65536, 1000}, {70000, 1000}};
  for (const gain_case& c : cases) {
    str mix(char(0), 160);
    int volume = c.volume, delta = 0;
    samples_gain(mix, music, volume, delta, 0);
    EXPECT_EQ(sample(mix, 5), c.expect) << c.volume;
  }
  // A ramp from 0 by 4 reaches unity after 16384 samples and holds it.
  int volume = 0, delta = 4;
  int samples = 0;
  while (volume < 65536 && samples < 100000) {
    str mix(char(0), 160);
    samples_gain(mix, music, volume, delta, 65536);
    samples += 80;
  }
  EXPECT_EQ(samples, 16400);  // 16384 samples, in whole frames
  str mix(char(0), 160);
  samples_gain(mix, music, volume, delta, 65536);
  EXPECT_EQ(volume, 65536);
  EXPECT_EQ(delta, 0);
  EXPECT_EQ(sample(mix, 79), 1000);
  // A negative step towards a higher target jumps there after one sample.
  volume = 1000;
  delta = -4;
  str one(char(0), 2);
  samples_gain(one, music, volume, delta, 5000);
  EXPECT_EQ(volume, 5000);
  EXPECT_EQ(delta, 0);
  // Sums are clamped both ways.
  str loud(char(0), 4);
  int16_t hi[2] = {32000, -32000};
  std::memcpy(loud.writable_data(), hi, 4);
  str add(char(0), 4);
  int16_t more[2] = {5000, -5000};
  std::memcpy(add.writable_data(), more, 4);
  volume = 65536;
  delta = 0;
  samples_gain(loud, add, volume, delta, 0);
  EXPECT_EQ(sample(loud, 0), 32767);
  EXPECT_EQ(sample(loud, 1), -32767);
}

TEST_F(PromptMix, MusicFileFollowsTheUptime) {
  pcm_wav("m.wav", 80000, 0);  // 10 s; sample n is n (mod 65536)
  rtimestamp saved = start_time;
  start_time = media_test::plus_ms(rtimestamp::now(), -125375);
  audio_source a, b;
  a.open("m.wav");
  b.open("m.wav");
  EXPECT_EQ(text_of(a.read(160)), std::string(160, '\0'));  // loading
  audio_run_requests();
  a.read(160);  // the first read after the load reads the header
  b.read(160);
  str fa = a.read(160), fb = b.read(160);
  EXPECT_EQ(sample(fa, 0), int16_t(5370 * 8));
  EXPECT_EQ(text_of(fa), text_of(fb));
  // At its end the file starts again.
  for (int k = 0; k < 461; ++k) a.read(160);
  EXPECT_EQ(sample(a.read(160), 0), int16_t(79920));
  EXPECT_EQ(sample(a.read(160), 0), 0);
  // The music file stays cached after the last listener.
  a.close();
  b.close();
  audio_run_requests();
  EXPECT_EQ(wav_cache_size(), 1);
  // A missing file plays silence.
  a.open("none.wav");
  audio_run_requests();
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(text_of(a.read(160)), std::string(160, '\0'));
  start_time = saved;
}

// An RTP datagram of PCMU with the SSRC, CSRC count and extension words.
std::string moh_packet(uint32_t ssrc, int csrcs, int ext_words,
                       const std::string& payload) {
  std::string d;
  d += char(0x80 | (ext_words >= 0 ? 0x10 : 0) | csrcs);
  d += char(0);
  d += std::string(6, '\0');
  for (int i = 3; i >= 0; --i) d += char(ssrc >> (8 * i));
  d += std::string(size_t(4 * csrcs), '\x11');
  if (ext_words >= 0) {
    d += "\xbe\xde";
    d += char(0);
    d += char(ext_words);
    d += std::string(size_t(4 * ext_words), '\x22');
  }
  return d + payload;
}

TEST_F(PromptMix, MusicReceiverRingAndDrift) {
  moh_receiver& r = moh_receiver_for(5000);
  r.set_write_position(400);
  audio_source s;
  s.open("rtp:5000");
  rtimestamp now = rtimestamp::now();
  // Before the first packet: zeros.
  EXPECT_EQ(text_of(s.read(160)), std::string(160, '\0'));
  // Payload after two CSRCs and a 3-word extension: byte 36 on.
  std::string payload(80, char(0x10));
  std::string d = moh_packet(7, 2, 3, payload);
  ASSERT_EQ(d.size(), 36u + 80u);
  r.receive(media_test::to_str(d), ip_port(), now);
  EXPECT_EQ(r.write_position(), 480);
  int16_t expect = g711::ulaw_to_linear[0x10];
  EXPECT_EQ(sample(r.read(400, 80, now), 0), expect);
  EXPECT_EQ(sample(r.read(400, 80, now), 79), expect);
  // Short or foreign datagrams change nothing.
  r.receive(str("\x80\x00short"), ip_port(), now);
  r.receive(media_test::to_str("\x40" + d.substr(1)), ip_port(), now);
  EXPECT_EQ(r.write_position(), 480);
  // A second stream is ignored while the first sends, then takes over.
  std::string other = moh_packet(9, 0, -1, std::string(80, char(0x20)));
  r.receive(media_test::to_str(other), ip_port(), media_test::plus_ms(now, 20));
  EXPECT_EQ(r.write_position(), 480);
  r.receive(media_test::to_str(other), ip_port(),
            media_test::plus_ms(now, 101));
  EXPECT_EQ(r.write_position(), 560);
  // Stale after 200 ms without a packet.
  EXPECT_EQ(text_of(r.read(480, 80, media_test::plus_ms(now, 302))),
            std::string(160, '\0'));
}

// Fills the ring with 16 frames, frame k all of mu-law byte 0x10 + k; the
// write index ends at 0.
void fill_ring(moh_receiver& r, rtimestamp now) {
  for (int k = 0; k < 16; ++k)
    r.receive(media_test::to_str(
                  moh_packet(5, 0, -1, std::string(80, char(0x10 + k)))),
              ip_port(), now);
}

int frame_number(const str& f) {
  for (int k = 0; k < 16; ++k)
    if (sample(f, 0) == g711::ulaw_to_linear[0x10 + k]) return k;
  return -1;
}

TEST_F(PromptMix, MusicReceiverStartAndDrift) {
  moh_receiver& r = moh_receiver_for(5002);
  rtimestamp now = rtimestamp::now();
  fill_ring(r, now);
  ASSERT_EQ(r.write_position(), 0);
  // Opened while the writer is at 400: the first read takes 1040 to 1119.
  r.set_write_position(400);
  audio_source first;
  first.open("rtp:5002");
  EXPECT_EQ(frame_number(first.read(160)), 13);
  struct backlog_case {
    int backlog;     // at the check of the first read
    int next_frame;  // the frame the second read takes
  } cases[] = {{1000, 10}, {300, 8}, {320, 9}, {960, 9}, {640, 9}};
  for (const backlog_case& c : cases) {
    r.set_write_position(0);
    audio_source s;
    s.open("rtp:5002");  // read index 640
    // After the first read the index is 720.
    r.set_write_position((720 + c.backlog) % 1280);
    EXPECT_EQ(frame_number(s.read(160)), 8);
    EXPECT_EQ(frame_number(s.read(160)), c.next_frame) << c.backlog;
  }
}

TEST_F(PromptMix, MusicReceiverServedByTheRtpThread) {
  audio_source s;
  lock();
  s.open("rtp:0");  // port 0: the system picks one, read back below
  int udp_port = moh_rtps[0]->socket4.local_port();
  unlock();
  ASSERT_GT(udp_port, 0);
  start_thread();
  media_test::far_end sender;
  for (int k = 0; k < 10; ++k) {
    sender.send_to(udp_port,
                   moh_packet(77, 0, -1, std::string(160, char(0x30))));
    usleep(2000);
  }
  usleep(20000);
  stop_thread();
  lock();
  EXPECT_EQ(moh_rtps[0]->write_position(), (10 * 160 / 80 * 80) % 1280);
  // A second open on the port keeps its bound sockets.
  uint64_t serial = moh_rtps[0]->socket4.serial();
  audio_source again;
  again.open("rtp:0");
  EXPECT_EQ(moh_rtps[0]->socket4.serial(), serial);
  unlock();
}

}  // namespace
