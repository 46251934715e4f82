#include "features/acd_status.h"

#include <set>

#include "callcontrol/instant_messages.h"
#include "callcontrol/phone_entries.h"
#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/acd.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/xml.h"
#include "sip/name_addr.h"
#include "sip/uri.h"

namespace {

const str status_file("im_queue_status.txt");
const str welcome_headers("SOAPAction: IvrInput\r\nContent-Type: text/xml\r\n");
const str reason_soap("soap");
const str blanks(" \t\r\n");

void stand_in(const char* name, const str& what) {
  if (!log_enabled(log_app, 9)) return;
  str n(name);
  log_write(log_app, 9, str::format("Stand-in %s: %s", &n, &what), str::null);
}

str no_welcome(const str&, const std::vector<acd_queue_call>&) { return str(); }
void no_post(const str& tag, const str& url, const str&, const str&,
             acd_http_completion) {
  stand_in("http_client_request", tag + " " + url);
}
str no_file(const str&) { return str(); }
str no_rows(const std::map<str, str>&, bool) { return str(); }
str no_display(const str&, int) { return str(); }
str no_time(const str&, const str&) { return str(); }

// Queues whose last_state was written by this run.
std::set<int>& reported_queues() {
  static std::set<int> queues;
  return queues;
}

str user_of(const str& header) {
  name_addr a(header);
  return a.valid() ? a.get_uri().user() : str();
}

}  // namespace

acd_entries default_acd_entries() {
  return {no_welcome, no_post, no_file,   no_rows,
          no_display, no_time, xml_escape};
}
acd_entries acd_hooks = default_acd_entries();

void acd_reset_last_states() { reported_queues().clear(); }

void acd_queue_calls(int queue, std::vector<acd_queue_call>& out) {
  time_ms now = time_ms_now();
  for (int r :
       calls.select(col_ivr_user, str(queue, 1), table::all, 0, false)) {
    if (calls.get(r, col_type) != c_type_acd) continue;
    acd_queue_call c;
    c.id = calls.get(r, col_id);
    c.from = calls.get(r, col_from);
    c.to = calls.get(r, col_to);
    c.state = calls.get(r, col_ivr_state);
    int extension = calls.get(r, col_extension).to_int();
    if (extension) c.extension = user_at_domain(extension);
    time_ms entered = time_ms_from_text(calls.get(r, col_start));
    c.waited =
        now.value > entered.value ? int((now.value - entered.value) / 1000) : 0;
    int agent = calls.get(r, col_ivr_var3).to_int();
    if (agent) c.agent = user_alias_name(agent);
    out.push_back(c);
  }
}

void acd_queue_update(int queue) {
  int group = users.get(queue, col_id).to_int();
  str welcome = acds.get(group, col_soap_welcome);
  str im = acds.get(group, col_im);
  if (welcome.empty() && im.empty()) return;
  // The waiting set alone first: most updates leave it as it was.
  str short_text;
  int count = 0;
  for (int r :
       calls.select(col_ivr_user, str(queue, 1), table::all, 0, false)) {
    if (calls.get(r, col_type) != c_type_acd ||
        calls.get(r, col_ivr_state) == acd_connected)
      continue;
    if (count++) short_text += ' ';
    short_text += user_of(calls.get(r, col_from));
  }
  // A last_state saved by an earlier run is not trusted.
  if (reported_queues().insert(queue).second)
    acds.set(group, col_last_state, str(), false, false);
  if (short_text == acds.get(group, col_last_state)) return;
  acds.set(group, col_last_state, short_text, false, false);
  std::vector<acd_queue_call> records;
  acd_queue_calls(queue, records);
  str long_text;
  for (const acd_queue_call& c : records) {
    if (c.state == acd_connected) continue;
    str to_user = user_of(c.to);
    str from = name_addr(c.from).to_string();
    long_text += str::format("%s %s %d\r\n", &to_user, &from, c.waited);
  }
  if (!welcome.empty())
    acd_hooks.http_post(str(queue, 1), welcome,
                        acd_hooks.welcome_body(user_sip_uri(queue, 0), records),
                        welcome_headers, acd_route_reply);
  phone_notices.notify_dialog_state(queue, 0);
  std::map<str, str> texts;
  int domain = user_domain(queue);
  for (int i = 0;; ++i) {
    str word = im.word(i, blanks);
    if (word.empty()) break;
    int account = find_account(domain, word, false);
    if (!account) continue;
    str lang = user_language(account);
    auto found = texts.find(lang);
    if (found == texts.end()) {
      std::map<str, str> v;
      v[str("queue_empty")] = count ? str::f : str::t;
      v[str("short_text")] = short_text;
      v[str("long_text")] = long_text;
      v[str("user")] = str(queue, 1);
      v[str("name")] = user_alias_name(queue);
      v[str("lang")] = lang;
      v[str("size")] = str(count, 1);
      found = texts
                  .emplace(lang,
                           voicemail_calls.expand_email_template(
                               acd_hooks.web_file(status_file), v, status_file))
                  .first;
    }
    if (!found->second.empty())
      send_instant_message(queue, account, found->second, c_text_plain, str());
  }
}

void acd_route_reply(const str& tag, const str&, const str&, int status,
                     const str& body, const str&) {
  if (status < 200 || status > 299) {
    if (log_enabled(log_app, 3))
      log_write(log_app, 3, str::format("ACD: Received http code %d", status),
                str::null);
    return;
  }
  int queue = tag.to_int();
  xml_element envelope(body, true);
  if (!soap_local_name(envelope.name()).equals_nocase("Envelope")) return;
  str rest = envelope.raw_content();
  while (!rest.empty()) {
    xml_element part(xml_pop_element(rest), false);
    if (!soap_local_name(part.name()).equals_nocase("Body")) continue;
    str inner = part.raw_content();
    while (!inner.empty()) {
      xml_element route(xml_pop_element(inner), false);
      if (soap_local_name(route.name()) == "ACDRoute")
        acd_route_response(route.raw_content(), queue ? queue : -1);
    }
  }
}

void acd_route_response(const str& text, int queue) {
  str call_id, destination;
  str rest = text;
  while (!rest.empty()) {
    xml_element e(xml_pop_element(rest), false);
    str name = soap_local_name(e.name());
    if (name.equals_nocase("CallID") || name.equals_nocase("Call-ID"))
      call_id = e.content();
    else if (name.equals_nocase("Destination"))
      destination = e.content();
  }
  if (call_id.empty()) return;
  int r = calls.find(col_id, call_id);
  if (!r || calls.get(r, col_type) != c_type_acd) return;
  if (queue && calls.get(r, col_ivr_user).to_int() != queue) return;
  acd call(call_id);
  call.redirect(destination, reason_soap);
}
