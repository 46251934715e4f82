// The requests a call leg builds itself to follow its dialog: BYE, CANCEL,
// ACK and PRACK, and the RTP statistics headers.
#include "media/callport/call_port.h"
#include "sip/methods.h"

namespace {

// Whole seconds from `since` to `now`; 0 while `since` is zero.
unsigned whole_seconds(rtimestamp since, rtimestamp now) {
  // A start later than now also gives 0, which keeps a negative difference out of the unsigned
  // cast. The value counts nanoseconds, so 2900000000 gives 2.
  if (since.is_zero() || now < since) return 0;
  return static_cast<unsigned>((now - since).value / 1000000000);
}

unsigned counter(int value) { return static_cast<unsigned>(value); }

}  // namespace

// Receive time counts from rx_stat_start but send time from connect_time, so a leg that never
// connected reports Dur=0 for sending.
void call_port::add_rtp_stats(sip_packet& message) {
  rtimestamp now = rtimestamp::now();
  message.set_header(str("RTP-RxStat"),
                     str("Dur=") + str(whole_seconds(rx_stat_start, now), 1) +
                         str(",Pkt=") + str(counter(packets_received), 1) +
                         str(",Oct=") + str(counter(bytes_received), 1) +
                         str(",Underun=") + str(counter(empty_frames), 1));
  message.set_header(str("RTP-TxStat"),
                     str("Dur=") + str(whole_seconds(connect_time, now), 1) +
                         str(",Pkt=") + str(counter(packets_sent), 1) +
                         str(",Oct=") + str(counter(bytes_sent), 1));
}

void call_port::send_bye(const str& tag) {
  // The tag goes into remote_party before make_request builds the BYE from the dialog.
  remote_party.set_tag(tag);
  sip_packet bye = make_request(m_bye);
  add_rtp_stats(bye);
  if (!bye_reason.empty()) bye.set_header(str("Reason"), bye_reason);
  send_request(bye);
}

void call_port::send_cancel() {
  // Once the INVITE has its final response there is nothing left to cancel.
  if (!invite_pending) return;
  sip_packet cancel = make_request(m_cancel);
  if (completed_elsewhere)
    cancel.set_header(str("Reason"),
                      str("SIP;cause=200;text=\"Call completed elsewhere\""));
  // CANCEL must carry the To of the INVITE it cancels, which had no tag; only the packet is
  // changed, not remote_party.
  cancel.to.set_tag(str());
  send_request(cancel);
}

void call_port::send_ack(const str& tag) {
  remote_party.set_tag(tag);
  sip_packet ack = make_request(m_ack);
  send_request(ack);
}

void call_port::send_error_ack(const str& tag) {
  sip_packet ack = make_request(m_ack);
  // Unlike send_ack, this leaves remote_party alone: the response's tag fills a missing one in
  // this packet only, so a refused INVITE does not change the dialog.
  if (!tag.empty() && ack.to.tag().empty()) ack.to.set_tag(tag);
  send_request(ack);
}

// The caller builds rack from RSeq, CSeq number and method, for example "7 2 INVITE".
void call_port::send_prack(const str& tag, const str& rack) {
  remote_party.set_tag(tag);
  sip_packet prack = make_request(m_prack);
  prack.to.set_tag(tag);
  prack.append_header(str("RAck"), rack);
  send_request(prack);
}
