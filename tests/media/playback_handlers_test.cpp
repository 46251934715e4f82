// The core's playback handlers on real call ports, fed hand-written message
// texts through the core's dispatcher.
#include <gtest/gtest.h>

#include <string>

#include "bus/dispatch.h"
#include "bus/envelope.h"
#include "port_fixture.h"

namespace {

using media_test::text_of;

// One message element in the application's envelope, dispatched by the core.
void core_gets(const std::string& element) {
  srv_soap_dispatch(soap_envelope(str(element.c_str())));
}

class PlaybackHandlers : public media_test::port_test {
 protected:
  call_port& port() { return call_ports[i_]; }
  void SetUp() override {
    media_test::port_test::SetUp();
    i_ = leg("c", "1");
  }
  int i_ = -1;
};

TEST_F(PlaybackHandlers, SetPlayfileLoopListAndSpeed) {
  core_gets(
      "<qmx:SetPlayfile><CallID>c#1</CallID><PlayLoop>TRUE</PlayLoop>"
      "<PlayFile>a.wav b.wav</PlayFile><Speed>3</Speed>"
      "</qmx:SetPlayfile>");
  EXPECT_TRUE(port().playback_loop);
  EXPECT_EQ(text_of(port().playback_list), "a.wav b.wav");
  EXPECT_EQ(port().playback_speed, 3);
  ASSERT_EQ(port().playback_queue.size(), 1u);

  // The same list with another loop flag and no Speed: only the flag
  // changes, the list goes on where it was, the speed stays.
  port().playback_queue.clear();
  core_gets(
      "<qmx:SetPlayfile><CallID>c#1</CallID><PlayLoop>false</PlayLoop>"
      "<PlayFile>a.wav b.wav</PlayFile></qmx:SetPlayfile>");
  EXPECT_FALSE(port().playback_loop);
  EXPECT_TRUE(port().playback_queue.empty());
  EXPECT_EQ(port().playback_speed, 3);

  // An empty list stops; an empty Speed is not applied.
  core_gets(
      "<qmx:SetPlayfile><CallID>c#1</CallID><PlayFile></PlayFile>"
      "<Speed></Speed></qmx:SetPlayfile>");
  EXPECT_TRUE(port().playback_list.empty());
  EXPECT_EQ(port().playback_speed, 3);
}

TEST_F(PlaybackHandlers, SetPlaybackSpeedReadings) {
  struct {
    const char* children;
    int speed;
  } cases[] = {
      {"<Speed>-2</Speed>", -2},
      {"", 1},
      {"<Speed></Speed>", 0},
      {"<Speed>fast</Speed>", 0},
      {"<Speed>2</Speed><Speed>-1</Speed>", -1},
      {"<Other>5</Other><Speed> +4</Speed>", 4},
  };
  for (auto& c : cases) {
    port().playback_speed = 99;
    core_gets(std::string("<qmx:SetPlaybackSpeed><CallID>c#1</CallID>") +
              c.children + "</qmx:SetPlaybackSpeed>");
    EXPECT_EQ(port().playback_speed, c.speed) << c.children;
  }
}

TEST_F(PlaybackHandlers, SetMohFileRule) {
  struct {
    const char* children;
    const char* source;
    int volume, delta, target;
  } cases[] = {
      // What the application sends: source, target and step; the gain the
      // port has stays.
      {"<MOHFile>audio_moh/j.wav</MOHFile><MOHDestination>65536"
       "</MOHDestination><MOHDelta>4</MOHDelta>",
       "audio_moh/j.wav", 50, 4, 65536},
      // Music off: the gain drops to 0 at once.
      {"<MOHFile></MOHFile><MOHDestination>0</MOHDestination><MOHDelta>-512"
       "</MOHDelta>",
       "", 0, -512, 0},
      // An explicit volume wins over the off rule.
      {"<MOHFile></MOHFile><MOHVolume>300</MOHVolume>", "", 300, 1, 2},
      // Without MOHFile nothing but the given gains changes.
      {"<MOHVolume>x</MOHVolume><MOHDelta>-4</MOHDelta>", "old", 0, -4, 2},
      {"<MOHDestination>8192</MOHDestination>", "old", 50, 1, 8192},
  };
  for (auto& c : cases) {
    port().moh_text = str("old");
    port().moh_volume = 50;
    port().moh_delta = 1;
    port().moh_target = 2;
    core_gets(std::string("<qmx:SetMohFile><CallID>c#1</CallID>") + c.children +
              "</qmx:SetMohFile>");
    EXPECT_EQ(text_of(port().moh_text), c.source) << c.children;
    EXPECT_EQ(port().moh_volume, c.volume) << c.children;
    EXPECT_EQ(port().moh_delta, c.delta) << c.children;
    EXPECT_EQ(port().moh_target, c.target) << c.children;
  }
}

TEST_F(PlaybackHandlers, UnknownLegDoesNothing) {
  int before = log_entry_count();
  core_gets(
      "<qmx:SetPlayfile><CallID>c#2</CallID><PlayFile>a.wav</PlayFile>"
      "</qmx:SetPlayfile><qmx:SetPlaybackSpeed><CallID>x#1</CallID>"
      "</qmx:SetPlaybackSpeed><qmx:SetMohFile><CallID>c</CallID>"
      "<MOHFile>m.wav</MOHFile></qmx:SetMohFile>");
  EXPECT_TRUE(port().playback_list.empty());
  EXPECT_TRUE(port().moh_text.empty());
  EXPECT_EQ(port().playback_speed, 1);
  EXPECT_EQ(log_entry_count(), before);
}

}  // namespace
