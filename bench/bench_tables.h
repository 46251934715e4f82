// The start of every benchmark fixture that runs on the configuration
// tables: a working folder of its own below /tmp, nothing logged, the
// settings at their defaults and the tables set up (one fixture at a time);
// accounts with one alias; and the core's queue emptied unread.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bus/queues.h"
#include "config/schema.h"
#include "config/settings.h"
#include "foundation/log.h"

// Drops what the code under test posted to the core, without reading it.
inline void drop_posted() {
  srv_queue_mutex.lock();
  srv_queue.clear();
  srv_queue_mutex.unlock();
  srv_queue_timeout.clear();
}

// A stored entry of the dial plan: the preference, the trunk field, the
// pattern and the replacement.
inline void add_dial_plan_entry(int plan, int preference, const char* field,
                                const char* pattern, const char* replacement) {
  int e = dial_plan_entry.new_row(false);
  dial_plan_entry.set(e, col_id, str(plan, 1), false, false);
  dial_plan_entry.set(e, col_preference, str(preference, 1), false, false);
  dial_plan_entry.set(e, col_trunk, str(field), false, false);
  dial_plan_entry.set(e, col_pattern, str(pattern), false, false);
  dial_plan_entry.set(e, col_replacement, str(replacement), true, false);
}

struct bench_tables {
  std::string path, old;
  int domain = 0;  // set by the fixture that adds it

  // Makes /tmp/bench_NAME_XXXXXX the working folder, turns the log off,
  // sets every setting to its default and sets the tables up.
  explicit bench_tables(const std::string& name) {
    std::string t = "/tmp/bench_" + name + "_XXXXXX";
    path = mkdtemp(t.data());
    char buf[4096];
    old = getcwd(buf, sizeof buf);
    if (chdir(path.c_str()) != 0) std::abort();
    log_up = false;
    for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
    settings_assign_defaults();
    config_tables_setup();
  }
  // Clears the tables, goes back to the old folder and removes the own one.
  ~bench_tables() {
    config_tables_clear();
    if (chdir(old.c_str()) != 0) std::abort();
    std::filesystem::remove_all(path);
  }
  bench_tables(const bench_tables&) = delete;
  bench_tables& operator=(const bench_tables&) = delete;

  // A users row of the type and id in the domain, with one alias of the
  // name; the alias's name and the account's alias stored when save.
  // Returns the users row.
  int add_account(const str& type, const std::string& name, int id,
                  bool save = false) {
    int u = users.new_row(false);
    users.set(u, col_type, type, false, false);
    users.set(u, col_domain, str(domain, 1), false, false);
    users.set(u, col_id, str(id, 1), false, false);
    int a = user_alias.new_row(false);
    user_alias.set(a, col_user, str(u, 1), false, false);
    user_alias.set(a, col_domain, str(domain, 1), false, false);
    user_alias.set(a, col_name, str(name.c_str()), save, false);
    users.set(u, col_alias, str(a, 1), save, false);
    return u;
  }
};
