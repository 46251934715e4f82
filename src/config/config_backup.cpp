#include "config/config_backup.h"

#include <cstring>
#include <set>
#include <vector>

#include "config/config_files.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "config/tar.h"
#include "foundation/files.h"
#include "foundation/log.h"

namespace {

constexpr int block = 512;

// The backed-up table directories, in archive order.
const str* const backup_tables[] = {
    &t_domain_alias,    &t_domains,       &t_trunks,      &t_user_alias,
    &t_users,           &t_acds,          &t_adrbook,     &t_attendants,
    &t_callingcards,    &t_colines,       &t_conferences, &t_dial_plan,
    &t_dial_plan_entry, &t_extensions,    &t_hoots,       &t_hunts,
    &t_ivrnodes,        &t_lamps,         &t_messages,    &t_mohs,
    &t_regidx,          &t_registrations, &t_schedules,   &t_srvflags,
    &t_button_lists,    &t_buttons,       &t_pnp_parms,   &t_accesslist,
};

void log0(const str& text) {
  if (log_enabled(log_general, 0)) log_write(log_general, 0, text, str::null);
}

struct restore_member {
  str name;     // a directory without its "/"
  str content;  // shares the archive's storage
  bool directory;
};

bool zero_block(const str& s) {
  static const char zeros[block] = {};
  return s.length() >= block && memcmp(s.data(), zeros, block) == 0;
}

// The first path segment that is not ".": the top-level entry of the working
// directory that a member lies in. Empty for an absolute name.
str top_level(const str& name) {
  str rest = name;
  while (!rest.empty()) {
    int slash = 0;
    while (slash < rest.length() && rest[slash] != '/' && rest[slash] != '\\')
      slash++;
    str segment = rest.left(slash);
    if (!segment.empty() && !(segment == ".")) return segment;
    if (slash >= rest.length()) break;
    rest = rest.substr(slash + 1);
  }
  return str::null;
}

bool refuse_name(const str& name) {
  log0(str::format(
      "Configuration: Refusing tar member %s outside the working directory",
      &name));
  return false;
}

// Walks the whole archive by the header rules and collects its members;
// false (logged) at the first member that cannot be restored.
bool check_archive(const str& archive, std::vector<restore_member>& members) {
  str rest = archive;
  while (!rest.empty()) {
    str name = tar_member_name(rest);
    if (name.empty()) {
      if (zero_block(rest)) {
        rest = rest.substr(block);
        continue;
      }
      log0(str("Configuration: This is not a tar file"));
      return false;
    }
    int size = tar_parse_octal(rest.substr(124, 11));
    unsigned char type = rest[156];
    if (size == 0 && type == '5' && name[name.length() - 1] == '/') {
      str dir = name.left(name.length() - 1);
      if (!config_path_is_safe(dir)) return refuse_name(name);
      // "./" of an archive made with "tar -C dir .": emptying the working
      // directory would remove far more than the archive holds; skip it.
      if (!names_working_directory(dir))
        members.push_back({dir, str::null, true});
      rest = rest.substr(block);
      continue;
    }
    if (size < 1 || type != '0') {
      log0(str("Configuration: This is not a tar file"));
      return false;
    }
    if (!(name == settings_file_name) && !config_path_is_safe(name))
      return refuse_name(name);
    if (rest.length() < block + size) {
      log0(str::format("Configuration: The tar file ends inside member %s",
                       &name));
      return false;
    }
    members.push_back({name, rest.substr(block, size), false});
    int64_t skip =
        block + (static_cast<int64_t>(size) + block - 1) / block * block;
    rest =
        skip >= rest.length() ? str::null : rest.substr(static_cast<int>(skip));
  }
  return true;
}

// Empties every table of the backup set, whether or not the archive holds its
// directory (a table that was empty at backup time has none, and must not
// keep the rows added since), and every other table whose directory the
// archive holds. The calls rows are left to the restart, which ends each
// call properly; macs and rates are never part of a restore.
void clear_restored_tables(const std::set<str>& held) {
  std::set<str> cleared;
  for (const str* name : backup_tables) {
    config_table_by_name(*name).clear();
    cleared.insert(*name);
  }
  for (const str& name : held) {
    if (cleared.count(name) || name == t_calls || name == t_macs) continue;
    if (config_table_exists(name) || name == t_email_templates)
      config_table_by_name(name).clear();
  }
}

void restored_nothing_to_reload() {}

}  // namespace

void (*on_configuration_restored)() = restored_nothing_to_reload;

str config_backup() {
  int limit = get_setting(setting_max_tar).to_int();
  tar_writer writer;
  writer.set_max_size(limit);
  writer.add_file_from_disk(settings_file_name);
  for (const str* name : backup_tables) writer.add_tree(*name);
  writer.add_tree(str("recordings"));
  str archive = writer.finish();
  if (writer.refused() > 0 || archive.empty()) {
    log0(
        str::format("Configuration: Backup failed because it would exceed "
                    "max_tar (%d bytes)",
                    limit));
    return str::null;
  }
  return archive;
}

bool config_restore(const str& archive) {
  if (archive.empty()) {
    log0(str("Configuration: No tar file specified"));
    return false;
  }
  std::vector<restore_member> members;
  if (!check_archive(archive, members)) {
    log0(str(
        "Configuration: Restore refused, the configuration was not changed"));
    return false;
  }

  std::set<str> held;
  for (const restore_member& m : members) {
    if (m.name == settings_file_name && !config_path_is_safe(m.name)) continue;
    str top = top_level(m.name);
    if (!top.empty()) held.insert(top);
  }
  clear_restored_tables(held);
  for (const str& top : held) {
    if (top.left(6) == "audio_") continue;
    clean_config_files(top);
  }

  for (const restore_member& m : members) {
    if (m.directory)
      empty_directory(m.name);
    else
      write_file(m.content, m.name);
  }

  log0(str("Configuration: Successfully loaded configuration"));
  on_configuration_restored();
  return true;
}
