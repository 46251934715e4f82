#include "bus/in_dialog_messages.h"
#include "bus/messages/in_dialog.h"
#include "bus/queues.h"
#include "foundation/xml.h"

namespace {

const str other_header("OtherHeader");

}  // namespace

void send_reinvite(const str& call_id, const str& from, const str& to) {
  using m = send_reinvite_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id).put(m::from, from).put(m::to, to);
  w.send_to_srv();
}

void send_aoc(const str& call_id, const str& aoc) {
  using m = send_aoc_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id).put(m::aoc, aoc);
  w.send_to_srv();
}

void send_notify(const str& call_id, const str& event, const str& type,
                 const str& body) {
  using m = send_notify_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id)
      .put(m::event, event)
      .put(m::type, type)
      .put(m::body, body);
  w.send_to_srv();
}

void send_message(const std::set<str>& registrations, const str& method,
                  const str& from, const str& to, const str& call_id,
                  const str& type, const str& body,
                  const std::map<str, str>& headers) {
  using m = send_message_message;
  bus_writer<m> w;
  for (const str& id : registrations) w.put(m::id, id);
  w.put(m::call_id, call_id)
      .put(m::from, from)
      .put(m::to, to)
      .put(m::method, method)
      .put(m::type, type)
      .put(m::body, body);
  for (const auto& [name, value] : headers)
    w.put_with(m::other_header, name, value);
  w.send_to_srv();
}

send_message_content read_send_message(const str& content) {
  using m = send_message_message;
  send_message_content out;
  {
    bus_reader<m> r(content);
    for (const str& id : r.all(m::id)) out.registrations.insert(id);
    out.call_id = r.text(m::call_id);
    out.from = r.text(m::from);
    out.to = r.text(m::to);
    out.method = r.text(m::method);
    out.type = r.text(m::type);
    out.body = r.text(m::body);
  }
  // The OtherHeader children, by local name, in document order.
  str rest = content;
  while (!rest.empty()) {
    str piece = xml_pop_element(rest);
    xml_element child(piece, true);
    str name = child.name();
    int colon = -1;
    for (int i = 0; i < name.length(); ++i)
      if (name[i] == ':') {
        colon = i;
        break;
      }
    if (colon >= 0) name = name.substr(colon + 1);
    if (name != other_header) continue;
    out.headers[child.attribute(str("name"))] = child.content();
  }
  return out;
}

void send_refer(const str& call_id, const str& uri, const str& from,
                const str& to, const str& outbound_proxy,
                const str& registration) {
  using m = send_refer_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id)
      .put(m::uri, uri)
      .put(m::from, from)
      .put(m::to, to)
      .put(m::outbound_proxy, outbound_proxy)
      .put(m::registration, registration);
  w.send_to_srv();
}

void send_move_ivr(const str& from, const str& to) {
  using m = move_ivr_message;
  bus_writer<m> w;
  w.put(m::from, from).put(m::to, to);
  w.send_to_srv();
}

bool soap_message(const str& from, const str& to, const str& type,
                  const str& body, const str& subject, const str& id) {
  using m = message_message;
  bus_writer<m> w;
  w.put(m::from, from)
      .put(m::to, to)
      .put(m::type, type)
      .put(m::body, body)
      .put(m::subject, subject)
      .put(m::id, id);
  w.send_to_ctrl();
  return true;
}
