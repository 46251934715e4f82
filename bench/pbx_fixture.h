// The set-up the benchmarks of the call objects share: the tables of
// bench_tables.h, the feature and service entries and one domain; accounts
// with one alias; and the core's queue emptied unread.
#pragma once

#include <string>

#include "bench_tables.h"
#include "bus/queues.h"
#include "features/entries.h"
#include "services/entries.h"

// Drops what the code under test posted to the core, without reading it.
inline void drop_posted() {
  srv_queue_mutex.lock();
  srv_queue.clear();
  srv_queue_mutex.unlock();
  srv_queue_timeout.clear();
}

struct pbx_fixture : bench_tables {
  int domain = 0;

  // bench_tables(name), then fills the feature and service entries and adds
  // the domain (its row stored when save_domain).
  pbx_fixture(const std::string& name, const char* domain_name,
              bool save_domain = false)
      : bench_tables(name) {
    fill_feature_entries();
    fill_service_entries();
    domain = domains.new_row(false);
    domains.set(domain, col_name, str(domain_name), save_domain, false);
  }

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
