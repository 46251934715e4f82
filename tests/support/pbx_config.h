// The configuration fixture of the application tests: a fresh working
// directory with the tables opened empty, default settings, every log
// category on and the real number rules, filled with
//   D1 "d1.example" (country 1, area 212) and D2 "d2.example" (49, 030);
//   extensions 201 to 205 in D1; attendant 100 in D1 with its attendants
//   row; service flag 150 in D1 (mode on/off, state "false"); calling card
//   800 in D1; trunks T1 (D1) and T2 (D2); two registrations rows of 202.
// Tests change rows as they need; the tables are emptied afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callcontrol/global_number.h"
#include "config/global_number.h"
#include "config/schema.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "text.h"
#include "work_dir.h"

struct pbx_config : ::testing::Test {
  work_dir dir;
  global_number_format saved_formatter = global_number_formatter;

  int d1 = 0, d2 = 0;
  int ext[6] = {};  // ext[1] .. ext[5]: accounts 201 .. 205
  int attendant_account = 0, attendant_row = 0;
  int flag_account = 0, flag_row = 0;
  int card_account = 0;
  int t1 = 0, t2 = 0;

  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
    settings_assign_defaults();
    config_tables_setup();
    global_number_formatter = format_global_number;
    log_reset_state();
    log_up = true;
    set_log_level(9);
    for (int c = 0; c < log_category_count; ++c) set_log_category(c, true);

    d1 = add_domain("d1.example", "1", "212");
    d2 = add_domain("d2.example", "49", "030");
    for (int i = 1; i <= 5; ++i) {
      std::string name = std::to_string(200 + i);
      ext[i] = add_extension(d1, name.c_str());
    }
    attendant_row = attendants.new_row(false);
    attendants.set(attendant_row, col_display, str("Reception"), true, false);
    attendant_account = add_account(d1, t_attendants, "100", attendant_row);
    flag_row = srvflags.new_row(false);
    srvflags.set(flag_row, col_state, str::f, true, false);
    flag_account = add_account(d1, t_srvflags, "150", flag_row);
    int card_row = callingcards.new_row(false);
    callingcards.set(card_row, col_domain, str(d1, 1), true, false);
    card_account = add_account(d1, t_callingcards, "800", card_row);
    t1 = add_trunk("T1", d1);
    t2 = add_trunk("T2", d2);
    for (int i = 0; i < 2; ++i) {
      int r = registrations.new_row(false);
      registrations.set(r, col_domain, str(d1, 1), false, false);
      registrations.set(r, col_fuser, str("202"), false, false);
      registrations.set(r, col_contact,
                        str::format("<sip:202@127.0.0.1:%d>", 5070 + i), true,
                        false);
    }
  }
  void TearDown() override {
    config_tables_clear();
    global_number_formatter = saved_formatter;
    log_reset_state();
  }

  static str text(const char* t) { return str(t); }

  int add_domain(const char* name, const char* country, const char* area) {
    int d = domains.new_row(false);
    domains.set(d, col_name, str(name), false, false);
    domains.set(d, col_country_code, str(country), false, false);
    domains.set(d, col_area_code, str(area), true, false);
    int a = domain_alias.new_row(false);
    domain_alias.set(a, col_domain, str(d, 1), false, false);
    domain_alias.set(a, col_name, str(name), true, false);
    return d;
  }

  // A users row of the type with its primary alias; id names the row of
  // the type's table.
  int add_account(int domain, const str& type, const char* name, int id) {
    int u = users.new_row(false);
    users.set(u, col_type, type, false, false);
    users.set(u, col_domain, str(domain, 1), false, false);
    if (id) users.set(u, col_id, str(id, 1), false, false);
    int a = user_alias.new_row(false);
    user_alias.set(a, col_user, str(u, 1), false, false);
    user_alias.set(a, col_domain, str(domain, 1), false, false);
    user_alias.set(a, col_name, str(name), false, false);
    user_alias.set(a, col_display, str(name), true, false);
    users.set(u, col_alias, str(a, 1), true, false);
    return u;
  }

  int add_extension(int domain, const char* name) {
    int e = extensions.new_row(false);
    extensions.set(e, col_first_name, str(""), true, false);
    return add_account(domain, t_extensions, name, e);
  }

  int add_trunk(const char* name, int domain) {
    int t = trunks.new_row(false);
    trunks.set(t, col_name, str(name), false, false);
    trunks.set(t, col_domain, str(domain, 1), true, false);
    return t;
  }

  void set_extension(int account, const str& column, const char* value) {
    int row = users.get(account, col_id).to_int();
    extensions.set(row, column, str(value), true, false);
  }

  int count_log(const std::string& text) {
    int n = 0;
    log_mutex.lock();
    for (const log_entry& e : log_entries)
      n += std::string(e.text.data(), e.text.length()) == text;
    log_mutex.unlock();
    return n;
  }

  // Whether a log line with that text was written at that category and
  // level; the log keeps only the text and level, so the category is the
  // caller's to know.
  bool logged_at(const std::string& text, int level) {
    bool found = false;
    log_mutex.lock();
    for (const log_entry& e : log_entries)
      found |= std::string(e.text.data(), e.text.length()) == text &&
               e.level == level;
    log_mutex.unlock();
    return found;
  }
};
