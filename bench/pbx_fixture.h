// The set-up the benchmarks of the call objects share: the tables of
// bench_tables.h, the feature and service entries and one domain.
#pragma once

#include <string>

#include "bench_tables.h"
#include "features/entries.h"
#include "services/entries.h"

struct pbx_fixture : bench_tables {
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
};
