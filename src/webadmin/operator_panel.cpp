// The operator panel's replies (watched extensions with their calls, agent
// groups, conference rooms, the own do-not-disturb switch) and the agent
// groups' statistics and waiting calls with their caches.
#include <map>
#include <vector>

#include "callcontrol/extension_settings.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/acd_reports.h"
#include "foundation/clock.h"
#include "foundation/run_locks.h"
#include "foundation/text_util.h"
#include "foundation/xml.h"
#include "web/http_session.h"
#include "webadmin/ajax_replies.h"

namespace {

const str reply_head("<?xml version=\"1.0\"?>\r\n<ResultSet>");
const str reply_tail("</ResultSet>\r\n");
const str idle_state("idle");
constexpr int acd_agents_lifetime_s = 60;
constexpr int acd_calls_lifetime_s = 5;

// A group's reply and when it goes stale; guarded by ctrl_run_mutex.
struct cached_reply {
  rtimestamp expiry;
  str text;
};
std::map<int, cached_reply> acd_agents_cache;
std::map<int, cached_reply> acd_calls_cache;

// The text of a fresh entry (at least half a second left), else null.
const str* fresh_entry(const std::map<int, cached_reply>& cache, int group) {
  auto it = cache.find(group);
  if (it == cache.end()) return nullptr;
  if (rtimestamp::seconds_between(it->second.expiry, rtimestamp::now()) <= 0)
    return nullptr;
  return &it->second.text;
}

const str& store_entry(std::map<int, cached_reply>& cache, int group,
                       const str& text, int lifetime_s) {
  cached_reply& entry = cache[group];
  entry.expiry = rtimestamp::now();
  entry.expiry += rtimestamp::from_s(lifetime_s);
  entry.text = text;
  return entry.text;
}

// "<name>" + escaped value + "</name>".
void element(str& out, const char* name, const str& value) {
  out += '<';
  out += name;
  out += '>';
  out += xml_escape(value);
  out += "</";
  out += name;
  out += '>';
}

// The panel list of the account: each word stripped, with its account in
// the domain (0 when it names none), in the list's order.
struct panel_entry {
  str name;
  int account;
};
std::vector<panel_entry> panel_list(int account, int domain) {
  std::vector<panel_entry> list;
  for (const str& piece :
       split_to_list(get_extension_setting(account, col_pacusers), ' ')) {
    str name = trim(piece, str::lws);
    if (!name.empty())
      list.push_back({name, find_account(domain, name, false)});
  }
  return list;
}

bool has_type(int account, const str& type) {
  return account != 0 && users.get(account, col_type) == type;
}

// The user part of a calls address: field 0 at "@", then field 1 at ":".
str leg_user(const str& address) { return address.field(0, '@').field(1, ':'); }

// The domain's legs with the user parts of their From and To, read once
// per reply.
struct leg_parties {
  int row;
  str from, to;
};
std::vector<leg_parties> domain_legs(const str& domain) {
  std::vector<leg_parties> legs;
  for (int r : calls.select(col_domain, domain, table::all, 0, false))
    legs.push_back(
        {r, leg_user(calls.get(r, col_from)), leg_user(calls.get(r, col_to))});
  return legs;
}

str extension_calls(const std::vector<leg_parties>& legs, const str& name) {
  str out;
  for (const leg_parties& l : legs) {
    if (l.from != name && l.to != name) continue;
    if (calls.get(l.row, col_state) == idle_state) continue;
    out += "<Call>";
    element(out, "To", l.to == name ? l.from : l.to);
    element(out, "Type", calls.get(l.row, col_type));
    element(out, "State", calls.get(l.row, col_state));
    element(out, "Id", calls.get(l.row, col_id));
    element(out, "Start", calls.get(l.row, col_start));
    element(out, "Trunk", calls.get(l.row, col_trunk));
    out += "</Call>";
  }
  if (out.empty()) return out;
  return str("<Calls>") + out + str("</Calls>");
}

}  // namespace

str pac_extension_calls(const str& domain, const str& name) {
  return extension_calls(domain_legs(domain), name);
}

str ajax_pacusers(int account, const str& domain, const str& token) {
  str out = reply_head;
  if (account != 0) {
    str vm = get_extension_setting(account, col_vm_indicator);
    element(out, "Me", vm.empty() ? str("0/0") : vm);
    std::vector<leg_parties> legs = domain_legs(domain);
    for (const panel_entry& e : panel_list(account, domain.to_int())) {
      if (!has_type(e.account, t_extensions)) continue;
      out += "<Ex>";
      element(out, "Account", e.name);
      element(out, "F", get_extension_setting(e.account, col_first_name));
      element(out, "D", get_extension_setting(e.account, col_display_name));
      element(out, "DND", get_extension_setting(e.account, col_dnd));
      element(out, "VM", get_extension_setting(e.account, col_vm_indicator));
      element(out, "Credit", users.get(e.account, col_credit));
      out += extension_calls(legs, e.name);
      out += "</Ex>";
    }
  }
  if (!token.empty()) element(out, "Token", token);
  out += reply_tail;
  return out;
}

str ajax_pacqueue(int account, const str& domain) {
  str out = reply_head;
  if (account != 0) {
    for (const panel_entry& e : panel_list(account, domain.to_int())) {
      if (!has_type(e.account, t_acds)) continue;
      int group = users.get(e.account, col_id).to_int();
      out += "<Acd>";
      element(out, "N", e.name);
      element(out, "agents", acds.get(group, col_agents));
      out += "</Acd>";
    }
  }
  out += reply_tail;
  return out;
}

str ajax_pacconf(int account, const str& domain) {
  str out = reply_head;
  if (account != 0) {
    for (const panel_entry& e : panel_list(account, domain.to_int())) {
      if (!has_type(e.account, t_conferences)) continue;
      int room = users.get(e.account, col_id).to_int();
      out += "<Conf>";
      element(out, "N", e.name);
      element(out, "D", conferences.get(room, col_name));
      element(out, "T", conferences.get(room, col_type));
      out += "</Conf>";
    }
  }
  out += reply_tail;
  return out;
}

str ajax_pacdnd(int account) {
  if (account != 0) {
    bool on = get_extension_setting(account, col_dnd) == "true";
    set_extension_setting(account, col_dnd, str(on ? "false" : "true"));
  }
  return reply_head + reply_tail;
}

str ajax_acd_agents(int group, http_session& session) {
  assert_locked(ctrl_run_mutex, "ajax_acd_agents");
  if (!acd_report_visible(group, session.variable_int(str("id")),
                          session.level < level_user))
    return reply_head + reply_tail;
  if (const str* cached = fresh_entry(acd_agents_cache, group)) return *cached;
  acd_statistics(group, session.variables, false, false);
  str out = reply_head;
  element(out, "RedirectWaiting", session.variable(str("redirect_waiting")));
  element(out, "RedirectRinging", session.variable(str("redirect_ringing")));
  element(out, "HangupWaiting", session.variable(str("hangup_waiting")));
  element(out, "HangupRinging", session.variable(str("hangup_ringing")));
  element(out, "UserInteraction", session.variable(str("user_interaction")));
  element(out, "Agents", session.variable(str("agents")));
  out += reply_tail;
  return store_entry(acd_agents_cache, group, out, acd_agents_lifetime_s);
}

str ajax_acd_calls(int group, http_session& session, const str&,
                   const str& connected, const str& ringing,
                   const str& waiting) {
  assert_locked(ctrl_run_mutex, "ajax_acd_calls");
  if (const str* cached = fresh_entry(acd_calls_cache, group)) return *cached;
  int domain = session.variable_int(str("domain"));
  int queue = session.variable_int(str("queue"));
  str rows =
      acd_calls_html(domain, queue, str(), connected, ringing, waiting, false);
  str out = reply_head;
  element(out, "Calls", rows);
  out += reply_tail;
  return store_entry(acd_calls_cache, group, out, acd_calls_lifetime_s);
}
