#include "transport/sip_trace.h"

#include <mutex>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "foundation/wildcard.h"
#include "sip/methods.h"
#include "sip/transport_name.h"

namespace {

bool setting_true(int number) { return get_setting(number) == "true"; }

bool watched(const str& user, const str& list) {
  if (user.empty()) return false;
  const char* p = list.data();
  int n = list.length();
  int i = 0;
  while (i < n) {
    while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == ',')) ++i;
    int b = i;
    while (i < n && p[i] != ' ' && p[i] != '\t' && p[i] != ',') ++i;
    if (i > b && wildcard_match(user, list.substr(b, i - b))) return true;
  }
  return false;
}

}  // namespace

bool sip_trace_wanted(const sip_packet& m) {
  const str& method = m.request ? m.method : m.cseq_method;
  int key;
  if (method == m_register)
    key = 4;
  else if (method == m_subscribe || method == m_notify || method == m_publish)
    key = 5;
  else if (method == m_options)
    key = 6;
  else
    key = 7;
  if (setting_true(key)) return true;
  str list = get_setting(setting_log_sip_watchlist);
  if (list.empty()) return false;
  return watched(m.from.get_uri().user(), list) ||
         watched(m.to.get_uri().user(), list) ||
         (m.request && watched(m.request_uri.user(), list));
}

void sip_trace(const sip_packet& m, const str& text, bool sent, int transport,
               const ip_port& peer) {
  if (!log_enabled(log_sip, 0))
    return;  // cheap test before the settings are read
  int level = get_setting(setting_log_sip_level).to_int();
  if (!log_enabled(log_sip, level) || !sip_trace_wanted(m)) return;
  str title(sent ? "Send to " : "Received from ");
  title += transport_ip_port_to_text(transport, peer);
  log_write(log_sip, level, title, text);
}

str sip_ip_address_text(const str& address) {
  // Pairs "from/to" read once from the setting.
  static std::once_flag once;
  static std::vector<std::pair<str, str>>* pairs;
  std::call_once(once, [] {
    pairs = new std::vector<std::pair<str, str>>();
    str list = get_setting(setting_ip_replacement_list);
    const char* p = list.data();
    int n = list.length();
    int i = 0;
    while (i < n) {
      while (i < n &&
             (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n'))
        ++i;
      int b = i;
      while (i < n && p[i] != ' ' && p[i] != '\t' && p[i] != '\r' &&
             p[i] != '\n')
        ++i;
      str item = list.substr(b, i - b);
      int slash = item.find(str("/"));
      if (slash > 0)
        pairs->push_back({item.substr(0, slash), item.substr(slash + 1)});
    }
  });
  for (const auto& pr : *pairs)
    if (pr.first == address) return pr.second;
  return address;
}
