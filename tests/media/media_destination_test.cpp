// Where a media-only leg sends: address, codec, keys, multicast sockets.
#include <gtest/gtest.h>

#include "foundation/ip_address.h"
#include "media/codecs/codec_registry.h"
#include "port_fixture.h"

namespace media_test {
namespace {

class MediaDestination : public port_test {};

TEST_F(MediaDestination, SettersOfAMediaOnlyLeg) {
  int a = leg("m", "1");
  ASSERT_GE(a, 0);
  call_port& p = call_ports[a];
  ip_port target;
  target.address = ip_from_text(str("127.0.0.1"));
  target.port = 5004;
  p.set_remote_rtp(target);
  EXPECT_EQ(p.remote_rtp, target);
  EXPECT_EQ(p.rtp_destination, target);
  EXPECT_EQ(log_count("Sending RTP for m#1 to 127.0.0.1:5004", 6), 1);

  p.set_send_codec(codec_alaw);
  EXPECT_EQ(p.send_codec, codec_alaw);
  EXPECT_EQ(p.remote_codecs.codec_for_payload(8), codec_alaw);
  EXPECT_EQ(p.remote_codecs.payload_for_codec(codec_alaw), 8);
  p.set_send_codec(codec_linear);  // no static payload type: nothing mapped
  EXPECT_EQ(p.send_codec, codec_linear);
  EXPECT_EQ(p.remote_codecs.payload_for_codec(codec_linear), -1);

  p.remote_key = str(char(1), 30);
  p.local_key = str(char(2), 30);
  p.clear_keys();
  EXPECT_TRUE(p.remote_key.empty());
  EXPECT_TRUE(p.local_key.empty());
}

}  // namespace
}  // namespace media_test
