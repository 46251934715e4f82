#include "provisioning/ringtones.h"

#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "foundation/xml.h"

ringtone_table ringtone_entries;
str call_info_auto_answer;
str ringtone_internal;
str ringtone_external;

namespace {

const str c_ringtones("ringtones");
const str c_tone("tone");
const str c_vendor("vendor");
const str c_name("name");
const str c_type("type");
const str c_ua("ua");
const str c_intercom("intercom");
const str c_internal("internal");
const str c_external("external");
const str c_call_info("call-info");

bool has_line_break(const str& value) {
  for (int i = 0; i < value.length(); ++i) {
    char c = value[i];
    if (c == '\r' || c == '\n' || c == '\0') return true;
  }
  return false;
}

// The vendor records of one tone element, in file order; a record whose
// pattern or value would break a header line is dropped and logged.
std::vector<ringtone_entry> tone_vendors(const xml_element& tone,
                                         const str& name) {
  std::vector<ringtone_entry> vendors;
  str rest = tone.raw_content();
  while (!rest.empty()) {
    xml_element child(xml_pop_element(rest), false);
    if (child.name() != c_vendor) continue;
    ringtone_entry e;
    e.ua = child.attribute(c_ua);
    e.type = child.attribute(c_type) == c_call_info ? c_call_info : str();
    e.value = child.content();
    if (has_line_break(e.value) || has_line_break(e.ua)) {
      if (log_enabled(log_sip, 3))
        log_write(
            log_sip, 3,
            str::format("Ringtone %s: value with a line break dropped", &name),
            str::null);
      continue;
    }
    vendors.push_back(e);
  }
  return vendors;
}

}  // namespace

void load_ringtones(const str& text) {
  xml_element root(text, true);
  if (root.name() != c_ringtones) return;
  ringtone_table tones;
  str intercom = call_info_auto_answer, internal = ringtone_internal,
      external = ringtone_external;
  str rest = root.raw_content();
  while (!rest.empty()) {
    xml_element tone(xml_pop_element(rest), false);
    if (tone.name() != c_tone) continue;
    str name = tone.attribute(c_name);
    str type = tone.attribute(c_type);
    std::vector<ringtone_entry> vendors = tone_vendors(tone, name);
    if (name.empty()) continue;
    tones[name] = vendors;
    if (type == c_intercom) intercom = name;
    if (type == c_internal) internal = name;
    if (type == c_external) external = name;
  }
  // The core reads the list under its own lock while calls are placed.
  srv_run_mutex.lock();
  for (auto& tone : tones) ringtone_entries[tone.first] = tone.second;
  call_info_auto_answer = intercom;
  ringtone_internal = internal;
  ringtone_external = external;
  srv_run_mutex.unlock();
}

int ringtone_count() { return int(ringtone_entries.size()); }
