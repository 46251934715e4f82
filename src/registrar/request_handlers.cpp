/*
 * Turns three kinds of application message into SIP requests sent through a binding. Each handler
 * expects srv_run_mutex to be held, reads its content, finds the binding in reg_ins and calls one
 * of its send methods. The application gets no answer from here when a binding is missing.
 */
#include "bus/in_dialog_messages.h"
#include "bus/messages/in_dialog.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "foundation/text_util.h"
#include "registrar/bindings.h"
#include "sip/sip_packet.h"

namespace {

const str method_refer("REFER");
const str header_refer_to("Refer-To");
const str contact_placeholder(
    "<sip:{x-pre-adr}:{x-pre-port};transport={x-pre-trans}>");

void log_unknown(const char* format, const str& call_id) {
  if (log_enabled(log_general, 8))
    log_write(log_general, 8, str::format(format, &call_id), str::null);
}

}  // namespace

void soap_send_notify(const str& content) {
  assert_locked(srv_run_mutex, "soap_send_notify");
  using m = send_notify_message;
  bus_reader<m> r(content);
  str call_id = r.text(m::call_id);
  auto it = reg_ins.find(call_id);
  if (it == reg_ins.end()) {
    log_unknown("Did not find call-id %s", call_id);
    return;
  }
  it->second.send_notify(r.text(m::event), r.text(m::type), r.text(m::body));
}

void soap_send_message(const str& content) {
  assert_locked(srv_run_mutex, "soap_send_message");
  send_message_content c = read_send_message(content);
  // An unknown registration is skipped and the others still get the message. All copies carry the
  // same Call-ID, but if the From has no tag, send_message draws a new one for each binding.
  for (const str& id : c.registrations) {
    auto it = reg_ins.find(id);
    if (it == reg_ins.end()) {
      log_unknown("Send Message: Did not find call-id %s", c.call_id);
      continue;
    }
    it->second.send_message(c.method, c.to, c.from, c.call_id, c.type, c.body,
                            c.headers);
  }
}

void soap_send_refer(const str& content) {
  assert_locked(srv_run_mutex, "soap_send_refer");
  using m = send_refer_message;
  bus_reader<m> r(content);
  auto it = reg_ins.find(r.text(m::registration));
  if (it == reg_ins.end()) return;
  name_addr party(r.text(m::from));
  // A request outside a dialog carries a From tag (RFC 3261 8.1.1.3).
  name_addr from = party;
  // The tag goes on the copy only, so party, which becomes the To, is left as the application gave
  // it.
  if (from.tag().empty()) from.set_tag(str::format("%u", secret_random32()));
  // Only the part before the first "#" goes on the wire: "abc#2" is sent as "abc".
  str call_id = r.text(m::call_id).field(0, '#');
  sip_packet refer(method_refer, from, party, call_id, method_refer);
  refer.contacts.push_back(name_addr(contact_placeholder));
  refer.set_header(header_refer_to, r.text(m::to));
  it->second.send_request(refer);
}
