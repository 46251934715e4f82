// Media state the application sets on a port: the prompt list, its speed,
// the music-on-hold source and gains, recordings, and the move of all of it
// to another port.
#include "port_fixture.h"

namespace media_test {
namespace {

std::vector<std::string> queue_of(const call_port& p) {
  std::vector<std::string> out;
  for (const str& name : p.playback_queue) out.push_back(text_of(name));
  return out;
}

class AppMedia : public port_test {};

TEST_F(AppMedia, PlaybackListStartsSplitsAndStops) {
  call_port& p = call_ports[leg("c", "1")];
  p.set_playback(str("  ../a.wav   b.wav c.wav "));
  EXPECT_EQ(text_of(p.playback_list), "  ../a.wav   b.wav c.wav ");
  // The first name is opened; the rest wait in order.
  EXPECT_EQ(queue_of(p), (std::vector<std::string>{"b.wav", "c.wav"}));
  // The first name is refused: its end is still to be reported.
  EXPECT_TRUE(p.eof_pending);

  // The same list again changes nothing (the queue is not refilled).
  p.playback_queue.pop_front();
  p.eof_pending = false;
  p.set_playback(str("  ../a.wav   b.wav c.wav "));
  EXPECT_EQ(queue_of(p), (std::vector<std::string>{"c.wav"}));
  EXPECT_FALSE(p.eof_pending);

  p.set_playback(str(""));
  EXPECT_TRUE(p.playback_list.empty());
  EXPECT_TRUE(p.playback_queue.empty());
  EXPECT_FALSE(p.eof_pending);
}

TEST_F(AppMedia, SpeedStaysForLaterLists) {
  call_port& p = call_ports[leg("c", "1")];
  EXPECT_EQ(p.playback_speed, 1);
  p.set_playback_speed(-2);
  p.set_playback(str("x.wav"));
  EXPECT_EQ(p.playback_speed, -2);
  EXPECT_EQ(p.playback_reader.speed(), -2);
  // A new leg on the slot starts at normal speed.
  int i = p.index;
  call_port_free(i);
  call_port& q = call_ports[leg("d", "1")];
  EXPECT_EQ(q.playback_speed, 1);
}

TEST_F(AppMedia, MusicSourceAndGains) {
  call_port& p = call_ports[leg("c", "1")];
  p.set_moh_source(str("audio_moh/jazz.wav"));
  EXPECT_EQ(text_of(p.moh_text), "audio_moh/jazz.wav");
  EXPECT_TRUE(p.media_started);
  p.set_moh_volume(100);
  p.set_moh_delta(4);
  p.set_moh_target(65536);
  EXPECT_EQ(p.moh_volume, 100);
  EXPECT_EQ(p.moh_delta, 4);
  EXPECT_EQ(p.moh_target, 65536);
  p.set_moh_source(str(""));
  EXPECT_TRUE(p.moh_text.empty());
}

TEST_F(AppMedia, RecordingsById) {
  call_port& p = call_ports[leg("c", "1")];
  p.set_record_file(str("tape"), str("recordings/a.wav"), true, 60);
  p.set_record_file(str("name"), str("recordings/n.wav"), false, 5);
  ASSERT_EQ(p.recordings.size(), 2u);
  EXPECT_TRUE(p.recordings[str("tape")].compressed);
  EXPECT_EQ(p.recordings[str("name")].max_seconds, 5);
  // Setting a running id again takes the new file.
  p.set_record_file(str("tape"), str("recordings/b.wav"), false, 10);
  EXPECT_EQ(text_of(p.recordings[str("tape")].file), "recordings/b.wav");
  EXPECT_FALSE(p.recordings[str("tape")].compressed);
  // Stopping one leaves the other; stopping an unknown id does nothing.
  p.set_record_file(str("name"), str(""), false, 0);
  p.set_record_file(str("never"), str(""), false, 0);
  ASSERT_EQ(p.recordings.size(), 1u);
  EXPECT_EQ(p.recordings.count(str("tape")), 1u);
  // A rename keeps the stored name; an unknown id does nothing.
  p.change_record_file(str("tape"), str("recordings/c.wav"));
  p.change_record_file(str("never"), str("recordings/d.wav"));
  EXPECT_EQ(text_of(p.recordings[str("tape")].file), "recordings/b.wav");
  EXPECT_EQ(p.recordings.count(str("never")), 0u);
}

TEST_F(AppMedia, CopyMediaTakesTheApplicationState) {
  call_port& s = call_ports[leg("s", "1")];
  call_port& p = call_ports[leg("p", "1")];
  call_port& other = call_ports[leg("o", "1")];
  s.set_playback(str("a.wav b.wav"));
  s.playback_loop = true;
  s.report_dtmf = true;
  s.set_playback_speed(2);
  s.set_moh_source(str("audio_moh/x.wav"));
  s.moh_volume = 7;
  s.moh_delta = -3;
  s.moh_target = 1;
  s.set_record_file(str("tape"), str("recordings/t.wav"), false, 30);
  s.set_conference(12);
  p.add_peer(other.key);
  ASSERT_EQ(p.peers.size(), 1u);

  p.copy_media(s);
  EXPECT_EQ(text_of(p.playback_list), "a.wav b.wav");
  EXPECT_EQ(queue_of(p), (std::vector<std::string>{"b.wav"}));
  EXPECT_TRUE(p.playback_loop);
  EXPECT_TRUE(p.report_dtmf);
  EXPECT_EQ(p.playback_speed, 2);
  EXPECT_EQ(text_of(p.moh_text), "audio_moh/x.wav");
  EXPECT_EQ(p.moh_volume, 7);
  EXPECT_EQ(p.moh_delta, -3);
  EXPECT_EQ(p.moh_target, 1);
  EXPECT_EQ(p.recordings.count(str("tape")), 1u);
  EXPECT_EQ(p.conference_id, 12);
  EXPECT_TRUE(p.peers.empty());
  // The source keeps its own state.
  EXPECT_EQ(text_of(s.playback_list), "a.wav b.wav");
  EXPECT_EQ(s.conference_id, 12);
  EXPECT_EQ(s.recordings.count(str("tape")), 1u);
}

}  // namespace
}  // namespace media_test
