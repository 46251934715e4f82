// The decision server's reply to an IVR node's question.
#include "callcontrol/calls.h"
#include "config/schema.h"
#include "foundation/log.h"
#include "foundation/xml.h"
#include "services/ivr_node.h"

namespace {
constexpr int http_ok_low = 200;
constexpr int http_ok_high = 299;

void log_line(int category, int level, const str& text) {
  if (log_enabled(category, level)) log_write(category, level, text, str::null);
}
}  // namespace

void ivr_output_read(const str& body, str& call_id, str& destination) {
  call_id = str::null;
  destination = str::null;
  xml_element root(body, true);
  if (!soap_local_name(root.name()).equals_nocase("Envelope")) return;
  xml_element soap_body, output;
  if (!soap_child_named(root, "Body", soap_body)) return;
  if (!soap_child_named(soap_body, "IVROutput", output)) return;
  str rest = output.raw_content();
  while (!rest.empty()) {
    xml_element child(xml_pop_element(rest), false);
    str name = soap_local_name(child.name());
    if (name.equals_nocase("CallID") || name.equals_nocase("Call-ID"))
      call_id = child.content();
    else if (name.equals_nocase("Destination"))
      destination = child.content();
  }
}

void ivr_node_http_reply(const str& tag, const str& address, const str& path,
                         int status, const str& body, const str&) {
  {
    int asking = calls.find(col_id, tag);
    if (!asking) {
      log_line(log_app, 5,
               str::format("IVR Node: Call %s has left the node", &tag));
      return;
    }
  }
  ivr_node node(tag);
  // A call routed on to another node meanwhile keeps what it has there.
  if (!node.at_node() || !node.asks_at(address, path)) {
    log_line(log_app, 5,
             str::format("IVR Node: Call %s has left the node", &tag));
    node.row = 0;
    return;
  }
  if (status < http_ok_low || status > http_ok_high) {
    node.act(str::null, false);
    log_line(log_app, 3,
             str::format("IVR Node: Received http code %d", status));
    return;
  }
  str call_id, destination;
  ivr_output_read(body, call_id, destination);
  // A reply acts only on the call that asked.
  if (call_id != tag) {
    node.act(str::null, false);
    log_line(log_app, 3, str::format("IVR Node: Unknown call %s", &call_id));
    return;
  }
  log_line(log_soap, 8,
           str::format("Received response code %d with destination %s", status,
                       &destination));
  node.act(destination, false);
}
