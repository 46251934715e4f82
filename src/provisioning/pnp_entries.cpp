#include "config/schema.h"
#include "foundation/log.h"
#include "foundation/regex.h"
#include "foundation/run_locks.h"
#include "foundation/text_util.h"
#include "foundation/xml.h"
#include "provisioning/plug_and_play.h"

std::map<str, pnp_entry> pnp_entries;
std::vector<str> pnp_user_agents;
std::map<str, str> pnp_mac_ranges;

namespace {

const str c_root("plug-and-play");
const str c_file("file");
const str c_http("http");
const str c_https("https");
const str c_tftp("tftp");
const str c_ua("ua");
const str c_mac_range("mac-range");
const str c_parameter("parameter");
const str c_value("value");
const str c_display("display");
const str c_name("name");
const str c_encoding("encoding");
const str c_vendor("vendor");

void read_protocols(pnp_entry& e, const str& text) {
  e.tftp = e.http = e.https = false;
  for (const str& piece : split_to_list(text, ',')) {
    str name = trim(piece, str::lws);
    if (name.equals_nocase(c_tftp)) e.tftp = true;
    if (name.equals_nocase(c_http)) e.http = true;
    if (name.equals_nocase(c_https)) e.https = true;
  }
}

void read_parameter(const xml_element& element, const str& vendor) {
  str name = element.attribute(c_name);
  if (name.empty()) return;
  int row = pnp_parms.find(col_name, name);
  if (row) {
    pnp_parms.set(row, col_active, str::t, true, true);
    return;
  }
  str value, display, rest = element.raw_content();
  while (!rest.empty()) {
    xml_element child(xml_pop_element(rest), false);
    str child_name = to_lower(child.name());
    if (child_name == c_value) value = child.content();
    if (child_name == c_display) display = child.content();
  }
  if (display.empty()) return;
  if (vendor.empty()) {
    if (log_enabled(log_general, 2))
      log_write(log_general, 2,
                str::format("No vendor specified for parameter %s", &display),
                str::null);
    return;
  }
  row = pnp_parms.new_row(false);
  pnp_parms.set(row, col_name, name, false, false);
  pnp_parms.set(row, col_value, value, false, false);
  pnp_parms.set(row, col_display, display, false, false);
  pnp_parms.set(row, col_vendor, vendor, false, false);
  pnp_parms.set(row, col_active, str::t, true, true);
}

pnp_entry read_file_element(const xml_element& file) {
  pnp_entry e;
  e.encoding = file.attribute(c_encoding);
  str rest = file.raw_content();
  while (!rest.empty()) {
    xml_element child(xml_pop_element(rest), false);
    str name = to_lower(child.name());
    if (name == "pattern")
      e.pattern = child.content();
    else if (name == c_vendor)
      e.vendor = child.content();
    else if (name == "pnp-vendor")
      e.pnp_vendor = child.content();
    else if (name == "pnp-model")
      e.pnp_model = child.content();
    else if (name == "pnp-version")
      e.pnp_version = child.content();
    else if (name == "pnp-url")
      e.pnp_url = child.content();
    else if (name == "pnp-content-type")
      e.pnp_content_type = child.content();
    else if (name == "protocol")
      read_protocols(e, child.content());
    else if (name == c_parameter)
      read_parameter(child, e.vendor);
  }
  return e;
}

void read_mac_range(const xml_element& element, std::map<str, str>& ranges) {
  str vendor = element.attribute(c_vendor);
  str rest = element.content();
  while (!rest.empty()) {
    str prefix = rest.field(0, ' ');
    str next = rest.field_rest(1, ' ');
    if (!prefix.empty() && !vendor.empty()) ranges[prefix] = vendor;
    if (next.length() >= rest.length()) break;
    rest = next;
  }
}

// A text cut off inside the root is no description: it ends with the root's
// end tag (or the root closes itself).
bool complete_root(const str& text, const xml_element& root) {
  str t = trim(text, str::lws);
  return t.right(16) == "</plug-and-play>" ||
         (t.right(2) == "/>" && root.raw_content().empty());
}

}  // namespace

void load_pnp_entries(const str& text) {
  xml_element root(text, true);
  if (root.name() != c_root || !complete_root(text, root)) return;
  std::vector<str> agents;
  std::map<str, str> ranges;
  std::map<str, pnp_entry> entries;
  for (int row : pnp_parms.rows(table::all, 0, false))
    pnp_parms.set(row, col_active, str::f, true, true);
  str rest = root.raw_content();
  while (!rest.empty()) {
    xml_element child(xml_pop_element(rest), false);
    str name = to_lower(child.name());
    if (name == c_file) {
      entries[child.attribute(c_name)] = read_file_element(child);
    } else if (name == c_http) {
      str agents_rest = child.raw_content();
      while (!agents_rest.empty()) {
        xml_element ua(xml_pop_element(agents_rest), false);
        if (to_lower(ua.name()) == c_ua) agents.push_back(ua.content());
      }
    } else if (name == c_mac_range) {
      read_mac_range(child, ranges);
    }
  }
  // The core reads the entries under its own lock (ua-profile answers).
  srv_run_mutex.lock();
  for (auto& e : entries) pnp_entries[e.first] = e.second;
  pnp_user_agents = agents;
  pnp_mac_ranges = ranges;
  srv_run_mutex.unlock();
}

bool is_hex_digit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

bool pnp_name_matches(const str& name, const str& pattern) {
  if (name.length() != pattern.length()) return false;
  for (int i = 0; i < name.length(); ++i) {
    unsigned char p = pattern[i], c = name[i];
    if (p == '?') continue;
    if (p == '#') {
      if (!is_hex_digit(c)) return false;
      continue;
    }
    if (p != c) return false;
  }
  return true;
}

str pnp_find_entry(const str& name, const str& protocol) {
  for (const auto& [entry_name, e] : pnp_entries) {
    if (e.pattern.empty() || !pnp_name_matches(name, e.pattern)) continue;
    bool allowed = (protocol == c_tftp && e.tftp) ||
                   (protocol == c_http && e.http) ||
                   (protocol == c_https && e.https);
    return allowed ? entry_name : str();
  }
  return str();
}

str vendor_for_mac(const str& mac) {
  auto it = pnp_mac_ranges.find(to_upper(mac.left(6)));
  return it == pnp_mac_ranges.end() ? str() : it->second;
}

bool pnp_known_user_agent(const str& user_agent) {
  for (const str& pattern : pnp_user_agents)
    if (!regex_substitute(user_agent, pattern).empty()) return true;
  return false;
}

int pnp_entry_count() { return int(pnp_entries.size()); }
int pnp_user_agent_count() { return int(pnp_user_agents.size()); }
