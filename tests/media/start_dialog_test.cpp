// StartDialog, SetDialogCID and the short form in the core, on real call
// ports: the leg as the INVITE will present it, the refusals, and RTP from
// a media-only leg.
// Starts the RTP thread: the file sorts after the single-thread tests of
// the bus, whose locks stay switched off only while no second thread ran.
#include <gtest/gtest.h>

#include "bus/dispatch.h"
#include "bus/envelope.h"
#include "bus/outgoing_dialog_messages.h"
#include "bus/queues.h"
#include "config/setting_numbers.h"
#include "foundation/xml.h"
#include "rtp_fixture.h"

namespace {

using namespace media_test;

void run_posted() {
  while (!srv_queue.empty()) {
    str text = srv_queue.front();
    srv_queue.pop_front();
    srv_soap_dispatch(text);
  }
  srv_queue_timeout.clear();
}

class StartDialog : public rtp_test {
 protected:
  void SetUp() override {
    rtp_test::SetUp();
    srv_queue.clear();
  }
  void TearDown() override {
    srv_queue.clear();
    srv_queue_timeout.clear();
    multicast_ports4.clear();
    multicast_ports6.clear();
    rtp_test::TearDown();
  }
  // A full-form StartDialog to 127.0.0.1:5999 (nothing listens there).
  static void start(const char* key,
                    const char* from = "\"Alice\" <sip:101@pbx>",
                    const char* trunk = "", const char* other = "",
                    const char* identity = "", bool hide = false,
                    const char* style = "") {
    send_start_dialog(str(key), str("sip:102@127.0.0.1:5999"), str(from),
                      str("<sip:102@pbx>;tag=old"), str(""), str(""),
                      str(identity), hide, str(style), str(""), str(trunk),
                      str(""), str(other), false, str("u"), str("p"), str(""),
                      true, str("pcma pcmu"), true, true);
    run_posted();
  }
  static int port_of(const char* key) { return call_port_find_key(str(key)); }
};

const char* const three_keys[] = {"aa11@pbx#101", "bb22@pbx#202",
                                  "cc33@pbx#303"};
const char* const three_callids[] = {"aa11@pbx", "bb22@pbx", "cc33@pbx"};
const char* const three_tags[] = {"101", "202", "303"};

// Each key its own port, with the key's tag as From tag also when the From
// text had one, no To tag, and the texts of the command.
TEST_F(StartDialog, ThreeKeysThreePortsAndTheirTags) {
  start(three_keys[0]);
  start(three_keys[1], "<sip:101@pbx>;tag=given");
  start(three_keys[2]);
  for (int i = 0; i < 3; ++i) {
    int p = port_of(three_keys[i]);
    ASSERT_GE(p, 0) << three_keys[i];
    call_port& port = call_ports[p];
    EXPECT_TRUE(port.state_known);
    EXPECT_FALSE(port.incoming);
    EXPECT_EQ(text_of(port.local_party.tag()), three_tags[i]);
    EXPECT_TRUE(port.remote_party.tag().empty());
    EXPECT_EQ(text_of(port.remote_party.get_uri().to_string()), "sip:102@pbx");
    EXPECT_EQ(text_of(port.auth_user), "u");
    EXPECT_EQ(text_of(port.auth_password), "p");
    EXPECT_TRUE(port.accept_redirect);
    EXPECT_TRUE(port.report_dtmf);
    EXPECT_TRUE(port.codec_locked);
    EXPECT_TRUE(port.media_started);
    ASSERT_FALSE(port.offer_codecs.empty());
    EXPECT_EQ(port.offer_codecs.front(), codec_alaw);
  }
  EXPECT_EQ(
      text_of(call_ports[port_of(three_keys[0])].local_party.display_name()),
      "Alice");
  EXPECT_EQ(call_port_index_size(), 3);
}

// The INVITE of each leg: Call-ID the key's text before "#", From tag the
// text after it (the From text's own tag and the To's are dropped), to the
// command's URI.
TEST_F(StartDialog, TheInvitesCarryTheKeys) {
  for (const char* key : three_keys) start(key, "<sip:101@pbx>;tag=given");
  for (int i = 0; i < 3; ++i) {
    const sip_packet& invite =
        call_ports[port_of(three_keys[i])].last_invite_sent;
    ASSERT_FALSE(invite.is_empty()) << three_keys[i];
    EXPECT_EQ(text_of(invite.method), "INVITE") << three_keys[i];
    EXPECT_EQ(text_of(invite.call_id), three_callids[i]);
    EXPECT_EQ(text_of(invite.from.tag()), three_tags[i]);
    EXPECT_TRUE(invite.to.tag().empty());
    EXPECT_EQ(text_of(invite.request_uri.to_string()),
              "sip:102@127.0.0.1:5999");
  }
}

TEST_F(StartDialog, TheSameKeyTwiceLeavesTheFirstLeg) {
  start("dup@pbx#1");
  int p = port_of("dup@pbx#1");
  ASSERT_GE(p, 0);
  log_capture_start(0);
  send_start_dialog(str("dup@pbx#1"), str("sip:999@127.0.0.1:5998"),
                    str("<sip:9@x>"), str("<sip:8@x>"), str(""), str(""),
                    str(""), false, str(""), str(""), str(""), str(""), str(""),
                    false, str(""), str(""), str(""), false, str(""), false,
                    false);
  run_posted();
  EXPECT_EQ(log_count("Call already exists (call-id=dup@pbx#1)", 5), 1);
  EXPECT_EQ(port_of("dup@pbx#1"), p);
  EXPECT_EQ(text_of(call_ports[p].remote_party.get_uri().to_string()),
            "sip:102@pbx");
  EXPECT_EQ(text_of(call_ports[p].auth_user), "u");
  EXPECT_EQ(call_port_index_size(), 1);
}

TEST_F(StartDialog, TheLegBeyondTheTableIsRefused) {
  raise_file_limit();
  rlimit r;
  if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur < 2300)
    GTEST_SKIP() << "open-file limit below 2300";
  for (int i = 0; i < call_port_count; ++i)
    ASSERT_GE(leg("full", std::to_string(i).c_str()), 0);
  log_capture_start(0);
  send_start_media(str("extra@pbx#1"), str("ip:127.0.0.1:5004:0"));
  run_posted();
  EXPECT_EQ(log_count("Cannot allocate Call-ID extra@pbx#1", 5), 1);
  EXPECT_LT(port_of("extra@pbx#1"), 0);
}

// Related-Call-ID only when both this leg and the other side are on trunks.
TEST_F(StartDialog, RelatedCallIdNeedsTwoTrunkLegs) {
  int other = leg("caller-callid", "x");
  call_ports[other].trunk = str("7");
  start("r1@pbx#1", "<sip:101@pbx>", "3", "caller-callid#x");
  start("r2@pbx#2", "<sip:101@pbx>", "", "caller-callid#x");
  call_ports[other].trunk.clear();
  start("r3@pbx#3", "<sip:101@pbx>", "3", "caller-callid#x");
  EXPECT_EQ(text_of(call_ports[port_of("r1@pbx#1")].related_call_id),
            "caller-callid");
  EXPECT_TRUE(call_ports[port_of("r2@pbx#2")].related_call_id.empty());
  EXPECT_TRUE(call_ports[port_of("r3@pbx#3")].related_call_id.empty());
  for (const char* k : {"r1@pbx#1", "r2@pbx#2", "r3@pbx#3"})
    EXPECT_EQ(call_ports[port_of(k)].single_peer, other) << k;
  // An other side that names no port leaves the peer unset.
  start("r4@pbx#4", "<sip:101@pbx>", "3", "gone#1");
  EXPECT_EQ(call_ports[port_of("r4@pbx#4")].single_peer, -1);
}

// The identity texts reach the leg as given (the INVITE's presentation of
// them is the leg's).
TEST_F(StartDialog, IdentityPresentationTexts) {
  start("i1@pbx#1", "<sip:101@pbx>", "", "", "<sip:+4930123@pbx>", true,
        "RFC3325");
  call_port& port = call_ports[port_of("i1@pbx#1")];
  EXPECT_EQ(text_of(port.identity), "<sip:+4930123@pbx>");
  EXPECT_TRUE(port.hide_identity);
  EXPECT_EQ(text_of(port.privacy_style), "RFC3325");
}

TEST_F(StartDialog, ShortFormSendsRtpToTheDestination) {
  set_setting_raw(setting_mcast_addresses, str("127.0.0.1"));
  multicast_ports_open();
  far_end far;
  std::string destination = "ip:127.0.0.1:" + std::to_string(far.port) + ":0";
  lock();
  send_start_media(str("page@pbx#1"), str(destination.c_str()));
  run_posted();
  int p = port_of("page@pbx#1");
  ASSERT_GE(p, 0);
  call_port& port = call_ports[p];
  EXPECT_EQ(port.remote_rtp, far.address());
  EXPECT_EQ(port.send_codec, codec_ulaw);
  EXPECT_TRUE(port.local_key.empty());
  EXPECT_TRUE(port.remote_key.empty());
  EXPECT_TRUE(port.use_multicast);
  EXPECT_TRUE(port.media_started);
  EXPECT_TRUE(port.state_known);
  EXPECT_EQ(port.media_timeout, 3600);  // timeout_conference
  unlock();
  start_thread();
  std::string got = far.receive(1000);
  stop_thread();
  ASSERT_GE(got.size(), 12u);
  EXPECT_EQ(payload_type_of(got), 0);
}

TEST_F(StartDialog, ShortFormForms) {
  set_setting_raw(setting_timeout_conference, str("4"));
  send_start_media(str("v6@pbx#1"), str("ip:[::1]:6000:8"));
  send_start_media(str("x@pbx#2"), str("x:127.0.0.1:5000:0"));
  run_posted();
  call_port& v6 = call_ports[port_of("v6@pbx#1")];
  EXPECT_EQ(v6.remote_rtp.address, ip_from_text(str("::1")));
  EXPECT_EQ(v6.remote_rtp.port, 6000);
  EXPECT_EQ(v6.send_codec, codec_alaw);
  EXPECT_EQ(v6.media_timeout, 10);  // never below 10 s
  // Another first field: allocated, nothing started.
  int x = port_of("x@pbx#2");
  ASSERT_GE(x, 0);
  EXPECT_FALSE(call_ports[x].media_started);
  EXPECT_FALSE(call_ports[x].use_multicast);
  EXPECT_TRUE(call_ports[x].remote_rtp.is_empty());
}

// Only is exact: "true" keeps the parties of a far end that announced only
// from-change, "TRUE" counts as false and changes them (tags kept).
TEST_F(StartDialog, SetDialogCidOnlyIsExact) {
  int p = leg("cid", "1");
  call_port& port = call_ports[p];
  port.peer_from_change = true;
  port.local_party = "<sip:101@pbx>;tag=own";
  port.remote_party = "<sip:200@pbx>;tag=far";
  struct {
    const char* only;
    const char* from_after;
  } cases[] = {{"true", "sip:101@pbx"},
               {"True", "sip:555@pbx"},
               {"false", "sip:556@pbx"}};
  int n = 555;
  for (const auto& c : cases) {
    std::string from =
        "<sip:" + std::to_string(c.only[0] == 't' ? 999 : n++) + "@pbx>";
    srv_soap_dispatch(
        soap_envelope(str("<qmx:SetDialogCID><CallID>cid#1</CallID><From>") +
                      xml_escape(str(from.c_str())) +
                      str("</From><To>&lt;sip:300@pbx&gt;</To><Only>") +
                      str(c.only) + str("</Only></qmx:SetDialogCID>")));
    EXPECT_EQ(text_of(port.local_party.get_uri().to_string()), c.from_after)
        << c.only;
    EXPECT_EQ(text_of(port.local_party.tag()), "own");
    EXPECT_EQ(text_of(port.remote_party.tag()), "far");
  }
}

}  // namespace
