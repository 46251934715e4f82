// An outgoing leg: the dialog state the application sets and the responses
// the far end sends to the leg's INVITE.
#include <gtest/gtest.h>

#include "sipleg_fixture.h"
#include "transport/dispatch_hooks.h"

namespace media_test {
namespace {

// Drives an outgoing leg from its INVITE to its end, with the test acting as both the application
// and the far end. calling() sends the INVITE and keeps the copy read from the wire, response()
// builds an answer from that copy or from another sent request, and deliver() hands it to the port
// and returns what the leg sent back. Because wire() empties what it returns, a test has to
// collect the messages of one step before it can judge the next. The tests cover answers,
// refusals, cancelling, forking, redirection and the freeing of the port.
class outgoing_leg : public sipleg_test {
 protected:
  sip_packet invite;  // as the far end received it

  // An outgoing leg from alice to bob whose INVITE is out.
  call_port& calling() {
    int i = leg("out-1@test", "own9");
    EXPECT_GE(i, 0);
    call_port& p = call_ports[i];
    p.local_party = name_addr("<sip:alice@127.0.0.1>;tag=own9");
    // The far end has no tag yet; the leg learns it from the answer, which later tests check
    // through remote_party.
    p.remote_party = name_addr("<sip:bob@127.0.0.1>");
    p.set_destination(str("sip:bob@127.0.0.1:5070"), str(), str());
    p.state_known = true;
    // The application's first state, 100, is what makes the INVITE leave.
    p.set_dialog_state(100, str("Trying"));
    std::vector<sip_packet> w = wire();
    EXPECT_EQ(firsts(w), std::vector<std::string>{"INVITE"});
    // Must be kept before a test calls response(), which copies the Via, Call-ID and CSeq from it.
    if (!w.empty()) invite = w[0];
    return p;
  }

  // A response to the INVITE (or to another request of the leg).
  sip_packet response(int code, const char* reason, const char* tag,
                      const std::string& extra = "", bool sdp = false,
                      const sip_packet* to = nullptr) {
    // Pass the sent BYE or INFO to answer that request; its CSeq number and method are what tie
    // the response to it.
    const sip_packet& r = to ? *to : invite;
    std::string body = sdp ? offer_sdp() : "";
    std::string text =
        "SIP/2.0 " + std::to_string(code) + " " + reason + "\r\n" +
        "Via: " + text_of(r.vias.front()) + "\r\n" +
        "From: " + text_of(r.from.to_string()) + "\r\n" +
        "To: " + text_of(r.to.to_string()) +
        (tag[0] ? std::string(";tag=") + tag : "") +
        "\r\nCall-ID: " + text_of(r.call_id) +
        "\r\nCSeq: " + std::to_string(r.cseq) + " " + text_of(r.cseq_method) +
        "\r\n" + extra + (sdp ? "Content-Type: application/sdp\r\n" : "") +
        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    sip_packet p;
    p.parse(str(text.c_str()));
    // The packet was parsed from text and never crossed a socket, so its source has to be filled
    // in by hand.
    p.source.address = ip_from_text(str("127.0.0.1"));
    p.source.port = far_end_port;
    p.transport = 1;
    return p;
  }
  // Calls the port directly. The tests that expect a port to be freed go through
  // call_port_receive_response with the index instead.
  std::vector<sip_packet> deliver(call_port& port, sip_packet response) {
    port.receive_response(response);
    return wire();
  }
};

// The line end is part of the text because response() places extra between whole header lines.
const char* const contact_c = "Contact: <sip:bob@127.0.0.1:5070>\r\n";

TEST_F(outgoing_leg, invite_leaves_with_the_offer) {
  call_port& port = calling();
  EXPECT_EQ(port.sdp_state, sdp_offer_sent);
  EXPECT_TRUE(port.invite_pending);
  EXPECT_FALSE(invite.sdps().empty());
  // A later provisional code sends no second INVITE.
  port.set_dialog_state(180, str("Ringing"));
  // calling() has already taken the INVITE off the wire, so a message found here would be a new
  // one.
  EXPECT_TRUE(wire().empty());
}

TEST_F(outgoing_leg, completed_elsewhere_cancels_with_the_reason) {
  call_port& port = calling();
  // The application's 1487 is stored as 487; what it adds is the Reason header on the CANCEL.
  port.set_dialog_state(1487, str("Request Terminated"));
  std::vector<sip_packet> w = wire();
  ASSERT_EQ(firsts(w), std::vector<std::string>{"CANCEL"});
  EXPECT_EQ(port.state_code, 487);
  // A CANCEL is matched to its INVITE by the same CSeq number, and it repeats the INVITE's To,
  // which had no tag.
  EXPECT_EQ(w[0].cseq, invite.cseq);
  EXPECT_TRUE(w[0].to.tag().empty());
  EXPECT_EQ(header(w[0], "Reason"),
            "SIP;cause=200;text=\"Call completed elsewhere\"");
  EXPECT_TRUE(port.cancel_sent);
}

TEST_F(outgoing_leg, answered_leg_ends_with_a_bye_and_statistics) {
  call_port& port = calling();
  deliver(port, response(200, "OK", "bob1", contact_c, true));
  // No media flows in this test, so the counters are set by hand to give RTP-TxStat a known packet
  // and octet count.
  port.packets_sent = 4;
  port.bytes_sent = 688;
  port.set_dialog_state(487, str("Request Terminated"));
  std::vector<sip_packet> w = wire();
  ASSERT_EQ(firsts(w), std::vector<std::string>{"BYE"});
  EXPECT_EQ(text_of(w[0].to.tag()), "bob1");
  EXPECT_EQ(header(w[0], "RTP-TxStat"), "Dur=0,Pkt=4,Oct=688");
  // The receive values are not fixed by the test, so just the start of the header is compared.
  EXPECT_EQ(header(w[0], "RTP-RxStat").substr(0, 4), "Dur=");
}

TEST_F(outgoing_leg, reliable_provisional_is_pracked_once) {
  call_port& port = calling();
  const std::string rel =
      std::string(contact_c) + "Require: 100rel\r\nRSeq: 5\r\n";
  std::vector<sip_packet> w =
      deliver(port, response(183, "Ringing", "bob1", rel, true));
  ASSERT_EQ(firsts(w), std::vector<std::string>{"PRACK"});
  EXPECT_EQ(text_of(w[0].to.tag()), "bob1");
  // RAck joins the RSeq of the 183 with the CSeq of the INVITE: RSeq 5 and an INVITE numbered 1
  // would give "5 1 INVITE".
  EXPECT_EQ(header(w[0], "RAck"),
            "5 " + std::to_string(invite.cseq) + " INVITE");
  // The same 183 again: nothing.
  EXPECT_TRUE(
      deliver(port, response(183, "Ringing", "bob1", rel, true)).empty());
  // The repeated 183 left no second entry, so the list can tell an RSeq already acknowledged from
  // a new one.
  EXPECT_EQ(port.answers.pracked.size(), 1u);
  // The next one (RSeq 6) is PRACKed.
  const std::string next =
      std::string(contact_c) + "Require: 100rel\r\nRSeq: 6\r\n";
  EXPECT_EQ(firsts(deliver(port, response(183, "Ringing", "bob1", next))),
            std::vector<std::string>{"PRACK"});
}

TEST_F(outgoing_leg, answer_is_acked_and_repetitions_only_acked_again) {
  call_port& port = calling();
  std::vector<sip_packet> w =
      deliver(port, response(200, "OK", "bob1", contact_c, true));
  ASSERT_EQ(firsts(w), std::vector<std::string>{"ACK"});
  EXPECT_EQ(w[0].cseq, invite.cseq);
  EXPECT_EQ(text_of(w[0].to.tag()), "bob1");
  EXPECT_FALSE(port.connect_time.is_zero());
  EXPECT_EQ(text_of(port.remote_party.tag()), "bob1");
  EXPECT_FALSE(port.invite_pending);
  EXPECT_EQ(
      log_count("Determine pass-through mode after receiving response", 7), 1);
  // A repeated 200 means the far end may have missed the ACK. It is acknowledged again, but the
  // connect time must not move or the call would seem to start later.
  rtimestamp connected = port.connect_time;
  w = deliver(port, response(200, "OK", "bob1", contact_c, true));
  EXPECT_EQ(firsts(w), std::vector<std::string>{"ACK"});
  EXPECT_EQ(port.connect_time, connected);
  EXPECT_EQ(
      log_count("Determine pass-through mode after receiving response", 7), 1);
}

TEST_F(outgoing_leg, forked_answer_is_acked_and_byed_under_its_own_tag) {
  call_port& port = calling();
  deliver(port, response(200, "OK", "bob1", contact_c, true));
  // A second 200 with another To tag is a separate dialog from a forked INVITE. The ACK stops its
  // repetitions and the BYE ends it, while the leg stays with bob1.
  std::vector<sip_packet> w = deliver(
      port, response(200, "OK", "bob2",
                     "Contact: <sip:bob@127.0.0.1:5070;fork=2>\r\n", true));
  ASSERT_EQ(firsts(w), (std::vector<std::string>{"ACK", "BYE"}));
  for (const sip_packet& m : w) {
    EXPECT_EQ(text_of(m.to.tag()), "bob2");
    // Both requests go to the Contact of the second answer, fork=2 included, and not to the one
    // learned from bob1.
    EXPECT_EQ(text_of(m.request_uri.to_string()),
              "sip:bob@127.0.0.1:5070;fork=2");
  }
  EXPECT_EQ(text_of(port.remote_party.tag()), "bob1");
}

TEST_F(outgoing_leg, answer_after_the_cancel_is_acked_and_byed) {
  call_port& port = calling();
  // Sends the CANCEL, which the next line takes off the wire. The 200 below then plays an answer
  // that crossed it on the way.
  port.set_dialog_state(487, str("Request Terminated"));
  wire();
  std::vector<sip_packet> w =
      deliver(port, response(200, "OK", "bob1", contact_c, true));
  EXPECT_EQ(firsts(w), (std::vector<std::string>{"ACK", "BYE"}));
  // The call was over for the application before the answer came, so it must not count as
  // connected.
  EXPECT_TRUE(port.connect_time.is_zero());
}

TEST_F(outgoing_leg, keyless_answer_on_a_secure_leg_is_ended) {
  call_port& port = calling();
  // Set after the INVITE has gone, so it affects how the answer is judged and not the offer.
  port.secure_media = true;
  std::vector<sip_packet> w =
      deliver(port, response(200, "OK", "bob1", contact_c, true));
  EXPECT_EQ(firsts(w), (std::vector<std::string>{"ACK", "BYE"}));
  EXPECT_TRUE(port.connect_time.is_zero());
  EXPECT_FALSE(port.sip_active);
  EXPECT_EQ(port.media_timeout, 8);
  // The leg is ended before the step that settles the media path, so that log line must not
  // appear.
  EXPECT_EQ(
      log_count("Determine pass-through mode after receiving response", 7), 0);
}

TEST_F(outgoing_leg, error_answers_are_acked_unless_made_up) {
  call_port& port = calling();
  std::vector<sip_packet> w = deliver(port, response(486, "Busy Here", "bob1"));
  ASSERT_EQ(firsts(w), std::vector<std::string>{"ACK"});
  EXPECT_EQ(text_of(w[0].to.tag()), "bob1");
  // The ACK of an error answer belongs to the INVITE's own transaction and therefore repeats its
  // request URI, while the To tag comes from the 486.
  EXPECT_EQ(text_of(w[0].request_uri.to_string()), "sip:bob@127.0.0.1:5070");
  // A refused INVITE sets up no dialog, so the tag bob1 must not stay on the leg.
  EXPECT_EQ(text_of(port.remote_party.tag()), "");
  EXPECT_FALSE(port.invite_pending);
  EXPECT_EQ(log_count("Call out-1@test#own9: Clear last INVITE", 7), 1);
  free_all_ports();
  call_port& silent = calling();
  sip_packet timeout = response(408, "Request Timeout", "");
  // A made-up response has no far end behind it that could take an ACK, yet it closes the INVITE
  // like a real one.
  timeout.made_up = true;
  EXPECT_TRUE(deliver(silent, timeout).empty());
  EXPECT_FALSE(silent.invite_pending);
}

TEST_F(outgoing_leg, redirection_with_one_contact_sends_a_new_invite) {
  call_port& port = calling();
  port.accept_redirect = true;
  port.outbound_proxy = str("sip:127.0.0.1:5070");
  std::vector<sip_packet> w =
      deliver(port, response(302, "Moved", "bob1",
                             "Contact: <sip:carol@127.0.0.1:5070>\r\n"));
  ASSERT_EQ(firsts(w), (std::vector<std::string>{"ACK", "INVITE"}));
  EXPECT_EQ(text_of(w[1].request_uri.to_string()), "sip:carol@127.0.0.1:5070");
  // The new INVITE starts a dialog of its own; the tag bob1 belonged to the refused one.
  EXPECT_TRUE(w[1].to.tag().empty());
  EXPECT_EQ(log_count("Redirecting call", 5), 1);
  // The proxy is cleared along with the redirect, so it no longer stands between the leg and the
  // new contact.
  EXPECT_TRUE(port.outbound_proxy.empty());
}

TEST_F(outgoing_leg, responses_clear_the_open_request) {
  call_port& port = calling();
  deliver(port, response(200, "OK", "bob1", contact_c, true));
  sip_packet info = port.make_request(str("INFO"));
  port.send_request(info);
  std::vector<sip_packet> w = wire();
  ASSERT_EQ(firsts(w), std::vector<std::string>{"INFO"});
  EXPECT_FALSE(port.last_request_sent.is_empty());
  // Built from the INFO as it was on the wire, so that the CSeq fits the open request and clears
  // it.
  deliver(port, response(200, "OK", "bob1", "", false, &w[0]));
  EXPECT_TRUE(port.last_request_sent.is_empty());
  EXPECT_EQ(log_count("Call out-1@test#own9: Clear last request", 7), 1);
  // The same response once more finds no open request: it is logged and changes nothing.
  deliver(port, response(200, "OK", "bob1", "", false, &w[0]));
  EXPECT_EQ(
      log_count("Call out-1@test#own9: Response does not correspond to open "
                "request",
                8),
      1);
}

TEST_F(outgoing_leg, an_ended_leg_is_freed_by_its_last_response) {
  // Answered, then ended: the BYE's 200 frees the port.
  call_port& port = calling();
  // The index is kept because the port is looked up again by it once the response may have freed
  // it.
  int index = port.index;
  deliver(port, response(200, "OK", "bob1", contact_c, true));
  port.set_dialog_state(487, str("Request Terminated"));
  std::vector<sip_packet> w = wire();
  ASSERT_EQ(firsts(w), std::vector<std::string>{"BYE"});
  sip_packet ok = response(200, "OK", "bob1", "", false, &w[0]);
  call_port_receive_response(index, ok);
  EXPECT_TRUE(call_ports[index].is_free());
  // Unanswered, then cancelled: the 487 is acknowledged, then the port is
  // free.
  call_port& other = calling();
  int second = other.index;
  other.set_dialog_state(487, str("Request Terminated"));
  EXPECT_EQ(firsts(wire()), std::vector<std::string>{"CANCEL"});
  sip_packet cancelled = response(487, "Request Terminated", "bob2");
  call_port_receive_response(second, cancelled);
  // The ACK has to leave before the port is freed, since it is built from the leg's own data.
  EXPECT_EQ(firsts(wire()), std::vector<std::string>{"ACK"});
  EXPECT_TRUE(call_ports[second].is_free());
  // A leg still in its call is not freed by a response.
  call_port& live = calling();
  int third = live.index;
  // The application has not ended this leg, so the 486 closes the INVITE but the port stays for
  // the application's next state.
  sip_packet busy = response(486, "Busy Here", "bob3");
  call_port_receive_response(third, busy);
  EXPECT_FALSE(call_ports[third].is_free());
}

// An INVITE that no destination takes is answered by a made-up 503 while
// it is being sent: the leg's INVITE is over (a request left open would
// answer every later INVITE of the far end 491), and ending the leg sends
// no CANCEL.
TEST_F(outgoing_leg, invite_without_destination_is_over_before_it_returns) {
  // Made-up answers travel back to the port as in the server.
  dispatch_hook_table saved = dispatch_hooks;
  call_port_fill_dispatch_hooks(dispatch_hooks);
  int i = leg("out-2@test", "own8");
  ASSERT_GE(i, 0);
  call_port& p = call_ports[i];
  p.local_party = name_addr("<sip:alice@127.0.0.1>;tag=own8");
  // The URI has no host between the @ and the semicolon, so no address can be found for the
  // INVITE.
  p.remote_party = name_addr("<sip:5551234@;user=phone>");
  p.set_destination(str("sip:5551234@;user=phone"), str(), str());
  p.state_known = true;
  p.set_dialog_state(100, str("Trying"));
  EXPECT_TRUE(wire().empty());
  EXPECT_TRUE(p.last_invite_sent.is_empty());
  EXPECT_FALSE(p.invite_pending);
  // The 503 arrives inside the call that sends the INVITE. A count of zero shows that it found the
  // INVITE already recorded as open; recording it after the send would make the answer look
  // unrelated and leave the INVITE open.
  EXPECT_EQ(log_count("Call out-2@test#own8: Response does not correspond "
                      "to open request",
                      8),
            0);
  // There is no open INVITE to cancel and no dialog to end with a BYE, so the wire stays empty.
  p.set_dialog_state(487, str("Request Terminated"));
  EXPECT_TRUE(wire().empty());
  EXPECT_TRUE(p.last_request_sent.is_empty());
  // The hook table is shared by the whole program, so it is put back for the tests that follow.
  dispatch_hooks = saved;
}

// The same inside the dialog: a far end whose Contact the system cannot
// reach (an IPv6 address with no IPv6 socket) answers nothing, and the
// leg's INFO is over as soon as it was sent.
TEST_F(outgoing_leg, in_dialog_request_to_an_unreachable_contact_is_over) {
  dispatch_hook_table saved = dispatch_hooks;
  call_port_fill_dispatch_hooks(dispatch_hooks);
  call_port& port = calling();
  // The Contact of the 200 becomes the target of later requests in the dialog, here an address the
  // leg cannot reach.
  deliver(port, response(200, "OK", "bob1",
                         "Contact: <sip:bob@[2001:db8::1]:5070>\r\n", true));
  port.send_info(str("AOC-D"));
  EXPECT_TRUE(wire().empty());
  EXPECT_TRUE(port.last_request_sent.is_empty());
  dispatch_hooks = saved;
}

TEST_F(outgoing_leg, next_nonce_replaces_the_nonce) {
  call_port& port = calling();
  port.digest.qop = str("auth");
  port.digest.nonce = str("old");
  // The far end may hand over a new nonce in a response that is no challenge. It replaces "old"
  // without its quotes, ready for the next request that needs credentials.
  deliver(port, response(180, "Ringing", "bob1",
                         std::string(contact_c) +
                             "Authentication-Info: qop=auth, "
                             "nextnonce=\"fresh\", rspauth=\"x\"\r\n"));
  EXPECT_EQ(text_of(port.digest.nonce), "fresh");
}

}  // namespace
}  // namespace media_test
