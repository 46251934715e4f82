// The set-up the benchmarks of the call objects share: a working folder of
// their own below /tmp, the settings at their defaults, the configuration
// tables, the feature and service entries and one domain; accounts with one
// alias; and the core's queue emptied unread. One fixture at a time.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bus/queues.h"
#include "config/schema.h"
#include "config/settings.h"
#include "features/entries.h"
#include "foundation/log.h"
#include "services/entries.h"

// Drops what the code under test posted to the core, without reading it.
inline void drop_posted() {
  srv_queue_mutex.lock();
  srv_queue.clear();
  srv_queue_mutex.unlock();
  srv_queue_timeout.clear();
}

struct pbx_fixture {
  std::string path, old;
  int domain = 0;

  // Makes /tmp/bench_NAME_XXXXXX the working folder, logs nothing, sets the
  // settings to their defaults and the tables up, fills the feature and
  // service entries and adds the domain (its row stored when save_domain).
  pbx_fixture(const std::string& name, const char* domain_name,
              bool save_domain = false) {
    std::string t = "/tmp/bench_" + name + "_XXXXXX";
    path = mkdtemp(t.data());
    char buf[4096];
    old = getcwd(buf, sizeof buf);
    if (chdir(path.c_str()) != 0) std::abort();
    log_up = false;
    for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
    settings_assign_defaults();
    config_tables_setup();
    fill_feature_entries();
    fill_service_entries();
    domain = domains.new_row(false);
    domains.set(domain, col_name, str(domain_name), save_domain, false);
  }
  // Clears the tables, goes back to the old folder and removes the own one.
  ~pbx_fixture() {
    config_tables_clear();
    if (chdir(old.c_str()) != 0) std::abort();
    std::string cmd = "rm -rf " + path;
    if (std::system(cmd.c_str()) != 0) std::abort();
  }
  pbx_fixture(const pbx_fixture&) = delete;
  pbx_fixture& operator=(const pbx_fixture&) = delete;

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
