// INFO requests of a leg (advice of charge, digits, caller identity) and
// the change of the dialog's From and To.
#include "media/callport/call_port.h"

namespace {

const str method_info("INFO");
const str method_update("UPDATE");
constexpr int event_star = 10;
constexpr int event_hash = 11;
constexpr int event_a = 12;
constexpr int event_d = 15;

// Replaces the address of a party by the text, keeping its tag.
void replace_address(name_addr& party, const str& text) {
  // The tag is read first because the assignment overwrites the whole party, its tag included.
  str tag = party.tag();
  party = text;
  party.set_tag(tag);
}

// Takes an event number or the ASCII code of a digit: 53 ('5') is first reduced to 5 and then
// gives '5', while 12 gives 'A' and 15 gives 'D'. A value outside both ranges gives 'F'.
char signal_character(int event) {
  if (event >= '0' && event <= '9') event -= '0';
  if (event >= 0 && event <= 9) return char('0' + event);
  if (event == event_star) return '*';
  if (event == event_hash) return '#';
  if (event >= event_a && event <= event_d) return char('A' + event - event_a);
  return 'F';
}

}  // namespace

void call_port::send_info(const str& value) {
  sip_packet info = make_request(method_info);
  info.append_header(str("AOC"), value);
  send_request(info);
}

void call_port::send_dtmf_info(int event) {
  sip_packet info = make_request(method_info);
  str body("Signal=");
  body += signal_character(event);
  body += "\r\nDuration=160\r\n";
  info.content_type = str("application/dtmf-relay");
  info.bodies().push_back(sip_body{info.content_type, body});
  send_request(info);
}

// A peer that announced callerid gets the new parties in a sipfrag body, and local_party and
// remote_party stay as they are. Otherwise, unless only is set, a peer that announced from-change
// has the dialog's parties themselves rewritten, before make_request builds the request.
void call_port::set_dialog_cid(const str& from, const str& to, bool only) {
  if (peer_callerid) {
    sip_packet info = make_request(method_info);
    info.content_type = str("message/sipfrag");
    info.bodies().push_back(sip_body{
        info.content_type, str("From: ") + from + "\r\nTo: " + to + "\r\n"});
    send_request(info);
    return;
  }
  if (!peer_from_change || only) return;
  replace_address(local_party, from);
  replace_address(remote_party, to);
  sip_packet change = make_request(peer_update ? method_update : method_info);
  send_request(change);
}

// Changes the parties without sending anything, for a peer that announced from-change.
void sip_leg::replace_from_to(const str& from, const str& to) {
  if (!peer_from_change) return;
  replace_address(local_party, from);
  replace_address(remote_party, to);
}
