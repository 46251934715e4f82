#include "config/config_import.h"

#include <map>

#include "config/config_backup.h"
#include "config/config_files.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "config/tar.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/xml.h"

namespace {

const str a_table("table");
const str a_name("name");
const str a_row("row");

void log0(const str& text) {
  if (log_enabled(log_general, 0)) log_write(log_general, 0, text, str::null);
}

// Settings whose values name files that the system writes.
bool is_file_name_setting(int number) {
  return number == setting_log_filename ||
         number == setting_soap_mailbox_file || number == setting_cdr_file_name;
}

void apply_set_setting(const xml_element& e) {
  str key = e.attribute(a_name);
  int number = setting_index(key);
  if (number >= setting_count) return;
  str value = e.content();
  if (is_file_name_setting(number) && !value.empty() &&
      !tar_name_is_safe(value)) {
    log0(
        str::format("Configuration: Refusing setting %s because its file "
                    "leaves the working directory",
                    &key));
    return;
  }
  set_setting(number, value, true);
}

void apply_set_entry(const xml_element& e) {
  str name = e.attribute(a_table);
  int row = e.attribute(a_row).to_int();
  if (row <= 0 || !config_table_exists(name)) return;
  std::map<str, str> columns;
  str rest = e.raw_content();
  while (!rest.empty()) {
    xml_element child(xml_pop_element(rest), false);
    if (!soap_local_name(child.name()).equals_nocase("Column")) continue;
    str column = child.attribute(a_name);
    if (!column.empty()) columns[column] = child.content();
  }
  table& t = config_table_by_name(name);
  if (columns.empty()) {
    t.delete_row(row);
    return;
  }
  for (const auto& c : columns) t.set(row, c.first, c.second, false, true);
  t.save_row(row, true);
}

// Depth guard of restore_default_configuration.
bool default_restore_running = false;

str no_fallback_file(const str&) { return str::null; }

}  // namespace

str (*default_configuration_fallback)(const str& name) = no_fallback_file;

void config_apply(const str& content) {
  str rest = content;
  while (!rest.empty()) {
    xml_element e(xml_pop_element(rest), false);
    str name = soap_local_name(e.name());
    if (name.empty()) continue;
    if (name.equals_nocase("DeleteTable")) {
      str t = e.attribute(a_table);
      if (config_table_exists(t)) config_table_by_name(t).clear();
    } else if (name.equals_nocase("SetSetting")) {
      apply_set_setting(e);
    } else if (name.equals_nocase("DeleteDirectory")) {
      delete_directory_files(e.content());
    } else if (name.equals_nocase("SetEntry")) {
      apply_set_entry(e);
    }
  }
}

void config_load_response(const str& tag, const str& address, const str& path,
                          int status, const str& body,
                          const str& content_type) {
  if (status < 200 || status > 299) {
    if (log_enabled(log_web, 2))
      log_write(
          log_web, 2,
          str::format("Loading Configuration: Server returned %d", status),
          str::null);
    return;
  }
  str rest = body;
  while (!rest.empty()) {
    xml_element e(xml_pop_element(rest), false);
    if (soap_local_name(e.name()).equals_nocase("Config"))
      config_apply(e.raw_content());
  }
}

bool restore_default_configuration(bool fresh_start) {
  if (default_restore_running) {
    // The reload that ends a default restore found no domain again.
    if (log_enabled(log_general, 5))
      log_write(log_general, 5,
                str("Configuration: The default configuration is already being "
                    "restored"),
                str::null);
    return false;
  }
  if (default_config_file_name.empty()) {
    log0(
        str("Cannot restore default configuration because there is no filename "
            "for this."));
    return false;
  }
  str text = read_file(default_config_file_name, false);
  if (text.empty())
    text = default_configuration_fallback(default_config_file_name);
  if (text.empty()) {
    str why(
        "Cannot restore default configuration because the default "
        "configuration cannot be found.");
    // A first start without a default file is an ordinary start.
    if (!fresh_start)
      log0(why);
    else if (log_enabled(log_general, default_missing_at_start_level))
      log_write(log_general, default_missing_at_start_level, why, str::null);
    return false;
  }
  log0(str("Restoring default configuration"));
  default_restore_running = true;
  bool restored = true;
  if (text.left(5) == "<?xml")
    config_load_response(str::null, str::null, str::null, 200, text, str::null);
  else
    restored = config_restore(text);
  save_settings();
  default_restore_running = false;
  return restored;
}
