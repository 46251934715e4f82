// The common sender of a leg's requests inside its dialog.
#include "foundation/log.h"
#include "media/callport/call_port.h"
#include "registrar/digest.h"
#include "transport/dialog_cseqs.h"
#include "transport/send_packet.h"

namespace {

const str method_ack("ACK");
const str method_invite("INVITE");
const str method_cancel("CANCEL");
const str lr_param("lr");

}  // namespace

sip_packet call_port::make_request(const str& method) const {
  return sip_packet(method, local_party, remote_party, call_key_callid(key),
                    method);
}

void call_port::send_request(sip_packet& request) {
  add_identity(request);
  if (!icid_value.empty() && !orig_ioi.empty())
    request.append_header(
        str("P-Charging-Vector"),
        str::format("icid-value=%s;icid-generated-at={x-pre-adr};orig-ioi=%s",
                    &icid_value, &orig_ioi));

  bool is_ack = request.method == method_ack;
  str tag = request.to.tag();
  auto entry = route_sets.find(tag);
  if (entry == route_sets.end() && is_ack) {
    tag = str();
    entry = route_sets.find(tag);
  }
  if (entry == route_sets.end() || entry->second.entries.empty()) {
    if (log_enabled(log_sip, 4))
      log_write(log_sip, 4,
                str::format("Call %s: No route set, %s not sent", &key,
                            &request.method),
                str::null);
    return;
  }
  const std::vector<name_addr>& list = entry->second.entries;
  request.routes = list;
  if (list.front().get_uri().has_param(lr_param)) {
    request.request_uri = list.back().get_uri();
    request.routes.pop_back();
    request.strict_route = false;
  } else {
    request.request_uri = list.front().get_uri();
    request.routes.erase(request.routes.begin());
    request.strict_route = true;
  }

  set_contact(request, contact_user(request));
  if (tag.empty() || force_proxy) request.outbound_proxy = outbound_proxy;
  request.public_address = public_address;
  request.request_timeout = request_timeout;
  request.local_socket = local_socket;
  request.auth_username = auth_user;
  request.auth_password = auth_password;
  request.call_port_index = index;

  if (!digest.header.empty()) {
    str value = digest_authorization(digest, request.method,
                                     request.request_uri.to_string());
    if (!value.empty()) request.append_header(digest.header, value);
  }

  // The request is open before it leaves: a final answer made up while it
  // is being sent (no destination) closes it again.
  bool invite = request.method == method_invite;
  sip_packet& open = invite ? last_invite_sent : last_request_sent;
  if (!is_ack) {
    if (!open.is_empty() && log_enabled(log_sip, 5))
      log_write(
          log_sip, 5,
          invite
              ? str::format("Call %s: Last INVITE request not finished", &key)
              : str::format("Call %s: Last request not finished", &key),
          str::null);
    open = request;
  }
  send_packet(request);
  if (is_ack || is_free()) return;
  // The transaction layer numbered the copy it sent: the leg keeps the same
  // number for matching the final response.
  dialog_cseq& counter = dialog_cseqs_entry(call_key_callid(key));
  if (invite)
    request.cseq = counter.invite_cseq;
  else
    request.cseq = request.method == method_cancel ? counter.invite_cseq
                                                   : counter.next - 1;
  if (!open.is_empty()) open.cseq = request.cseq;
}
