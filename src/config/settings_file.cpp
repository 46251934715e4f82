#include "config/settings_file.h"

#include "config/prompts.h"
#include "config/settings.h"
#include "foundation/files.h"
#include "foundation/xml.h"

str settings_file_name("pbx.xml");
str default_config_file_name("default.tar");
str legacy_record_start;
str legacy_record_end;
str legacy_mailbox_call;
bool legacy_recording_times = false;

namespace {

void read_settings_file() {
  str text = read_file(settings_file_name, false);
  if (text.empty()) return;
  xml_element root(text, true);
  if (!(root.name() == "pbx-config")) return;
  str rest = root.raw_content();
  while (!rest.empty()) {
    xml_element child(xml_pop_element(rest), false);
    str name = child.name();
    // White space and comments between the elements give no name; they
    // must not reach the keyless setting 22.
    if (name.empty()) continue;
    int number = setting_index(name);
    if (number < setting_count) {
      str value = child.content();
      settings_mutex.lock();
      setting_values[number] = value;
      settings_mutex.unlock();
    } else if (name == "record_start") {
      legacy_record_start = child.content();
      legacy_recording_times = true;
    } else if (name == "record_end") {
      legacy_record_end = child.content();
      legacy_recording_times = true;
    } else if (name == "mailbox_call") {
      legacy_mailbox_call = child.content();
    }
  }
}

}  // namespace

void load_settings() {
  settings_assign_defaults();
  read_settings_file();
  detect_prompt_languages();
}

bool save_settings() {
  settings_mutex.lock();
  xml_element root;
  root.set_name(str("pbx-config"));
  for (int i = 0; i < setting_count; ++i) {
    str key = setting_key(i);
    if (key.empty()) continue;
    root.add_child(xml_element(key, setting_values[i]));
  }
  bool written = root.to_string(true).write_file(settings_file_name);
  settings_mutex.unlock();
  return written;
}
