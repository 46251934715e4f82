#include "config/config_backup.h"
#include "config/config_import.h"
#include "config/prompts.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "foundation/files.h"
#include "foundation/hash.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/log_writer.h"
#include "foundation/memory_dump.h"
#include "foundation/system_log.h"
#include "provisioning/plug_and_play.h"
#include "provisioning/ringtones.h"
#include "services/system_actions.h"
#include "transport/access_list.h"
#include "web/http_request.h"
#include "webadmin/adrbook_lists.h"
#include "webadmin/default_domain.h"
#include "webadmin/process_entries.h"
#include "webadmin/refusals.h"
#include "webadmin/system_actions.h"

namespace {

constexpr int ipv4_length = 4, ipv6_length = 16;
constexpr int ipv4_bits = 32, ipv6_bits = 128;

// The settings whose field a form leaves empty to keep them: the page never
// shows their values.
bool secret_setting(int index) {
  return index == setting_pw_pass || index == setting_email_pass ||
         index == setting_mysql_password || index == setting_http_cert_file;
}

// "pw_user" with text after its first run of "@" names another domain.
bool user_name_refused(const str& value) {
  int at = 0;
  while (at < value.length() && value[at] != '@') ++at;
  if (at == value.length()) return false;
  while (at < value.length() && value[at] == '@') ++at;
  return at < value.length();
}

// The session for the system log: its id cut to four characters.
str session_for_log(const http_request& request) {
  str id = request.has_session() ? request.session->first : str();
  return id.left(4) + str("...");
}

void system_log(const char* format, const str& what, const str& session) {
  syslog_write(str::format(format, &what, &session));
}

// A file name that could leave the working directory is refused: logged
// (category 0, level 2) and left for the page as a refusal of kind
// "name". True when refused.
bool refuse_path(form_context& c, const str& path) {
  if (!upload_path_refused(path)) return false;
  if (log_enabled(log_general, 2))
    log_write(log_general, 2,
              str::format("Upload refused for file name %s", &path), str::null);
  note_refusal(c.session, "name", path);
  return true;
}

// Writes a description file of "loadcore" into html/; true when written.
bool write_description(form_context& c, int setting, const str& content) {
  str path = str("html/") + get_setting(setting);
  return !refuse_path(c, path) && write_file(content, path);
}

}  // namespace

bool upload_path_refused(const str& path) {
  return path.empty() || path[0] == '/' || path[0] == '\\' ||
         path_has_parent_or_nul(path);
}

void save_settings_form(const form_fields& fields) {
  for (const auto& [name, value] : fields) {
    if (name == "pw_pass1") {
      // An empty pair keeps the password: an empty one admits nobody.
      if (value == form_field(fields, "pw_pass2") && !value.empty())
        set_setting(setting_pw_pass, md5_hex(value), false);
      continue;
    }
    if (name == "email_pass") {
      if (value == form_field(fields, "email_pass2") && !value.empty())
        set_setting(setting_email_pass, value, false);
      continue;
    }
    if (name.empty() || name == "pw_pass2" || name == "email_pass2" ||
        name == "save" || name == "session")
      continue;
    if (name.equals_nocase("pw_user") &&
        (value.empty() || user_name_refused(value)))
      continue;
    int index = setting_index(name);
    if (index >= setting_count) continue;
    if (secret_setting(index) && value.empty()) continue;
    set_setting(index, value, false);
  }
  save_settings();
}

void action_save(form_context& c) { save_settings_form(c.fields); }

void action_savetar(form_context& c) {
  str archive = form_field(c.fields, "tar");
  if (archive.empty()) return;
  str session = session_for_log(c.request);
  syslog_write(str::format("Restore config (%d bytes, session=%s)",
                           archive.length(), &session));
  config_restore(archive);
}

void action_restore(form_context& c) {
  str session = session_for_log(c.request);
  syslog_write(str::format("Restore default config (session=%s)", &session));
  restore_default_configuration();
}

void action_getconfig(form_context& c) {
  str uri = form_field(c.fields, "pnp_uri");
  system_log("Request config from %s (session=%s)", uri,
             session_for_log(c.request));
  create_default_domain(uri);
}

void action_savepnp(form_context& c) {
  for (const auto& [name, value] : c.fields) {
    int row = pnp_parms.find(col_name, name);
    if (row != 0) pnp_parms.set(row, col_value, value, true, true);
  }
}

void action_loadcore(form_context& c) {
  str pnp = form_field(c.fields, "pnp");
  if (!pnp.empty() && write_description(c, setting_pnp_description, pnp))
    load_pnp_entries(pnp);
  str tones = form_field(c.fields, "ringtones");
  if (!tones.empty() && write_description(c, setting_ring_description, tones))
    load_ringtones(tones);
}

void action_upload(form_context& c) {
  str content = form_field(c.fields, "file");
  if (content.empty()) return;
  str name = form_field(c.fields, "name");
  if (refuse_path(c, name)) return;
  write_file(content, name);  // a failure is logged by the writer
  if (log_enabled(log_general, 0))
    log_write(
        log_general, 0,
        str::format("Uploaded file %s (%d bytes)", &name, content.length()),
        str::null);
}

void action_templates(form_context& c) {
  for (int i = 1;; ++i) {
    str entry = form_field(c.fields, str(i, 1).c_str());
    if (entry.empty()) break;
    str sw = entry.word(0, str(" \t"));
    str name = entry.word(1, str(" \t"));
    if (name.empty()) continue;
    int row = 0;
    for (int r : email_templates.select(col_name, name, table::all, 0, false))
      if (email_templates.get(r, col_domain).empty()) {
        row = r;
        break;
      }
    if (form_field(c.fields, sw.c_str()) == "true") {
      if (row == 0) {
        row = email_templates.new_row(false);
        email_templates.set(row, col_name, name, false, false);
      }
      email_templates.set(row, col_content, form_field(c.fields, name.c_str()),
                          true, true);
    } else {
      email_templates.delete_rows2(col_name, name, col_domain, str());
    }
  }
}

void action_restart(form_context&) { reboot_system(); }
void action_dump(form_context&) { dump_memory(); }
void action_quickdump(form_context&) { dump_quickinfo(); }
void action_clearlog(form_context&) { log_close(); }
void action_midnight_event(form_context&) {
  webadmin_process_calls.midnight_job();
}

void action_addaccess(form_context& c) {
  str ip = ip_from_text(form_field(c.fields, "ip"));
  str mask = form_field(c.fields, "netmask");
  int bits = mask.to_int();
  bool flag = form_field(c.fields, "type") == "true";
  // ip_from_text reads any text as some IPv4 address: a typing error
  // must not become 0.0.0.0.
  bool v4 = ip.length() == ipv4_length &&
            looks_like_ipv4_text(form_field(c.fields, "ip"));
  bool v6 = ip.length() == ipv6_length;
  if (!mask.is_number() || bits < 0 || !(v4 || v6) ||
      bits > (v4 ? ipv4_bits : ipv6_bits))
    return;
  str address = ip_to_text(ip, 1);
  str bits_text(bits, 1);
  int row = accesslist.find2(col_adr, address, col_mask, bits_text);
  if (row == 0) {
    row = accesslist.new_row(false);
    accesslist.set(row, col_adr, address, false, false);
    accesslist.set(row, col_mask, bits_text, false, false);
  }
  access_list::set(ip, bits, flag);
  accesslist.set(row, col_type, flag ? str::t : str::f, true, true);
}

void action_da(form_context& c) {
  int row = c.value.to_int();
  if (row <= 0 || !accesslist.row_exists(row)) return;
  access_list::erase(ip_from_text(accesslist.get(row, col_adr)),
                     accesslist.get(row, col_mask).to_int());
  accesslist.delete_row(row);
}

void action_savemoh(form_context& c) {
  str name = form_field(c.fields, "name"), type = form_field(c.fields, "type");
  if (name.empty() || type.empty()) return;
  str file = form_field(c.fields, "file");
  int row = form_field(c.fields, "moh").to_int();
  if (row <= 0 || !mohs.row_exists(row)) row = mohs.new_row(false);
  mohs.set(row, col_name, name, false, false);
  mohs.set(row, col_type, type, false, false);
  mohs.set(row, col_file, file, false, false);
  mohs.set(row, col_domain, form_field(c.fields, "domain"), false, false);
  mohs.set(row, col_string, audio_source_text(type, file), true, true);
  load_moh_form(c.session, row);
}

void action_deletemoh(form_context& c) {
  int row = form_field(c.fields, "moh").to_int();
  if (row > 0 && mohs.row_exists(row)) mohs.delete_row(row);
  load_moh_form(c.session, 0);
}
