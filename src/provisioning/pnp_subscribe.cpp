#include "provisioning/pnp_subscribe.h"

#include <map>

#include "foundation/braces.h"
#include "foundation/form_data.h"
#include "foundation/host_network.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/regex.h"
#include "foundation/run_locks.h"
#include "provisioning/plug_and_play.h"
#include "provisioning/pnp_web.h"
#include "provisioning/tftp.h"
#include "sip/params.h"
#include "sip/sip_packet.h"
#include "sip/status_codes.h"
#include "sip/transport_name.h"
#include "sip/uri.h"
#include "transport/dialog_cseqs.h"
#include "transport/dispatch.h"
#include "transport/dispatch_hooks.h"

namespace {

const str c_notify("NOTIFY");
const str c_unsupported("Unsupported User-Agent");
const str c_contact_placeholder(
    "<sip:{x-pre-adr}:{x-pre-port};transport={x-pre-trans}>");

// The first entry (name order) whose SIP patterns take the phone.
const pnp_entry* matching_entry(const str& vendor, const str& model,
                                const str& version) {
  for (const auto& e : pnp_entries) {
    const pnp_entry& p = e.second;
    if (p.pnp_vendor.empty()) continue;
    if (!vendor.empty() && regex_match(vendor, p.pnp_vendor, true).empty())
      continue;
    if (!p.pnp_model.empty() && !model.empty() &&
        regex_match(model, p.pnp_model, true).empty())
      continue;
    if (!p.pnp_version.empty() && !version.empty() &&
        regex_match(version, p.pnp_version, true).empty())
      continue;
    return &p;
  }
  return nullptr;
}

std::map<str, str> url_values(const sip_packet& request, const str& source,
                              const str& vendor, const str& model) {
  // The address lookup takes mutex_ip and may probe: without the core lock.
  srv_run_mutex.unlock();
  str address = ip_to_text(local_ip_for(source), 1);
  srv_run_mutex.lock();
  std::map<str, str> v;
  v[str("ip-adr")] = address;
  v[str("tftp-port")] = tftp_read_ports.empty()
                            ? str()
                            : str(tftp_read_ports.front().local_port(), 1);
  str http = pnp_web.http_port_for(false, source);
  str https = pnp_web.http_port_for(true, source);
  v[str("http-port")] = http;
  v[str("https-port")] = https;
  v[str("mac")] = uri_unescape(request.request_uri.user()).field(1, ':');
  v[str("vendor")] = vendor;
  v[str("model")] = model;
  v[str("path")] = str("provisioning");
  str http_url = str::format("http://%s:%s/provisioning", &address, &http);
  str https_url = str::format("https://%s:%s/provisioning", &address, &https);
  v[str("http-url")] = http_url;
  v[str("https-url")] = https_url;
  v[str("http-arg")] = url_encode(http_url);
  v[str("https-arg")] = url_encode(https_url);
  return v;
}

}  // namespace

bool handle_pnp(sip_packet& request, const str& event, const ip_port& source) {
  str vendor = param_value(event, str("vendor"), ';');
  str model = param_value(event, str("model"), ';');
  str version = param_value(event, str("version"), ';');
  const pnp_entry* entry = request.contacts.size() == 1
                               ? matching_entry(vendor, model, version)
                               : nullptr;
  if (!entry) {
    answer_request(request, sip_not_found, c_unsupported);
    return true;
  }
  str url = entry->pnp_url, content_type = entry->pnp_content_type;
  sip_packet ok = make_answer(request, sip_ok, str("Ok"));
  ok.expires = str("0");
  dispatch_send(ok);
  std::map<str, str> values =
      url_values(request, source.address, vendor, model);
  str body = substitute_braces(url, values);
  // The NOTIFY comes from the accepted subscription (the 200's To tag) and
  // goes where the SUBSCRIBE came from, whatever its Contact says.
  sip_packet notify(c_notify, ok.to, request.from, request.call_id, c_notify);
  notify.request_uri = request.contacts.front().get_uri();
  notify.contacts.push_back(name_addr(c_contact_placeholder));
  notify.set_header(str("Event"), str("ua-profile"));
  notify.set_header(str("Subscription-State"),
                    str("terminated;reason=noresource"));
  notify.content_type = content_type;
  notify.bodies().push_back({content_type, body});
  str proxy("sip:");
  proxy += ip_port_to_text(request.source);
  proxy += ";transport=";
  proxy += transport_name(request.transport);
  notify.outbound_proxy = proxy;
  notify.local_socket = request.local_socket;
  // CSeq 0 on a Call-ID of its own; nothing of it stays once sent (the
  // transaction keeps its copy), so forged SUBSCRIBEs leave no counters.
  bool own_call_id = !dialog_cseqs.count(request.call_id);
  if (own_call_id) dialog_cseqs_entry(request.call_id).next = 0;
  dispatch_send(notify);
  if (own_call_id) dialog_cseqs_erase(request.call_id);
  return true;
}

void provisioning_fill_dispatch_hooks(dispatch_hook_table& table) {
  table.handle_pnp = handle_pnp;
}
