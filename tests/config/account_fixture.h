// A working directory with the configuration tables opened empty, default
// settings, every log category on, and a global-number formatter that marks
// what it converted. Helpers add domains, accounts and extensions.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../support/work_dir.h"
#include "config/global_number.h"
#include "config/schema.h"
#include "config/settings.h"
#include "foundation/log.h"

// For digit strings: "+<country><number>" from ten digits on, else
// "+<country><area><number>"; anything else unchanged.
inline str test_global_format(const str& country, const str& area,
                              const str& number) {
  for (int i = 0; i < number.length(); i++)
    if (number[i] < '0' || number[i] > '9') return number;
  if (country.empty()) return number;
  if (number.length() >= 10) return str("+") + country + number;
  return str("+") + country + area + number;
}

struct account_fixture : ::testing::Test {
  work_dir dir;
  global_number_format saved_formatter = global_number_formatter;

  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
    settings_assign_defaults();
    config_tables_setup();
    global_number_formatter = test_global_format;
    log_reset_state();
    log_up = true;
    set_log_level(9);
    for (int c = 0; c < log_category_count; ++c) set_log_category(c, true);
  }
  void TearDown() override {
    config_tables_clear();
    global_number_formatter = saved_formatter;
    log_reset_state();
  }

  static str s(const char* t) { return str(t); }

  // A domains row with its primary host name (and further names).
  int add_domain(const char* name, std::vector<const char*> more = {}) {
    int d = domains.new_row(false);
    domains.set(d, col_name, s(name), true, false);
    more.insert(more.begin(), name);
    for (const char* n : more) {
      int a = domain_alias.new_row(false);
      domain_alias.set(a, col_domain, str(d, 1), false, false);
      domain_alias.set(a, col_name, s(n), true, false);
    }
    return d;
  }

  // A users row of the type with one user_alias row per name (the first
  // primary) in the domain; id names the per-type row when not 0.
  int add_account(int domain, const str& type, std::vector<const char*> names,
                  int id = 0) {
    int u = users.new_row(false);
    users.set(u, col_type, type, false, false);
    users.set(u, col_domain, str(domain, 1), false, false);
    if (id) users.set(u, col_id, str(id, 1), false, false);
    bool first = true;
    for (const char* n : names) {
      int a = user_alias.new_row(false);
      user_alias.set(a, col_user, str(u, 1), false, false);
      user_alias.set(a, col_domain, str(domain, 1), false, false);
      user_alias.set(a, col_name, s(n), false, false);
      user_alias.set(a, col_display, s(n), true, false);
      if (first) users.set(u, col_alias, str(a, 1), false, false);
      first = false;
    }
    users.save_row(u, false);
    return u;
  }

  // An extension account with first and display name.
  int add_extension(int domain, std::vector<const char*> names,
                    const char* first = "", const char* display = "") {
    int e = extensions.new_row(false);
    extensions.set(e, col_first_name, s(first), false, false);
    extensions.set(e, col_display_name, s(display), true, false);
    return add_account(domain, t_extensions, names, e);
  }

  int count_log(const std::string& text) {
    int n = 0;
    log_mutex.lock();
    for (const log_entry& e : log_entries)
      n += std::string(e.text.data(), e.text.length()) == text;
    log_mutex.unlock();
    return n;
  }
};
