/*
 * Exercises the writing of a domain's accounts as semicolon-separated text and the creation of
 * accounts from such text. The fixture holds one domain and a session that names it. An import
 * takes its domain and level from that session and leaves its count there, and the tests then read
 * its effects back from the tables and the log. The last two tests feed an export back into an
 * import, and run an export while a second thread wants the run lock.
 */
#include "webadmin/account_csv.h"

#include <string>
#include <thread>
#include <vector>

#include "../config/account_fixture.h"
#include "callcontrol/extension_settings.h"
#include "config/account_lookups.h"
#include "config/csv.h"
#include "config/name_lookups.h"
#include "foundation/run_locks.h"
#include "webadmin/accounts.h"
#include "webadmin/domain_index.h"
#include "webadmin/list_pages.h"

namespace {

std::string s_(const str& v) { return std::string(v.data(), v.length()); }

struct account_csv : account_fixture {
  http_session session;
  int d = 0;
  void SetUp() override {
    account_fixture::SetUp();
    d = add_domain("pbx.example");
    session.level = 1;
    session.variable(str("domain")) = str(d, 1);
  }
  list_word_map labels() {
    return {{t_extensions, str("Extension")}, {t_hunts, str("Hunt")}};
  }
  std::string exported(int domain = 0) {
    return s_(get_users_csv(domain ? domain : d, labels()));
  }
  int imported() { return session.variables[str("csv_imported")].to_int(); }
  int account(const char* name) { return find_account(d, str(name), false); }
};

TEST_F(account_csv, export_sorts_numerically_and_quotes_names) {
  add_extension(d, {"12"}, "Ann", "Lee");
  add_extension(d, {"101"}, "Bo;b", "say \"hi\"");
  // Created last but expected first: compared as numbers the order is 9, 12, 101, 500, while
  // compared as text 101 would lead.
  int u9 = add_extension(d, {"9"});
  extensions.set(users.get(u9, col_id).to_int(), col_mac, str("001122334455"),
                 true, false);
  users.set(u9, col_epid, str("ep9"), true, false);
  add_account(d, t_hunts, {"500"});
  int other = add_domain("other.example");
  // Alias 1 would sort before all the others, so a row leaking in from another domain would show
  // at the top.
  add_extension(other, {"1"});
  EXPECT_EQ(exported(),
            "9;9;Extension;\"001122334455\";\"ep9\"\r\n"
            "12;Ann Lee;Extension;\"\";\"\"\r\n"
            "101;\"Bo;b say \"\"hi\"\"\";Extension;\"\";\"\"\r\n"
            "500;;Hunt;\"\";\"\"\r\n");
}

TEST_F(account_csv, cells_a_spreadsheet_would_run_are_defused) {
  // A leading plus or minus gets the apostrophe only when the rest does not read as a number:
  // +4930123 stays, +1=2 becomes '+1=2. Restoring takes off just an added apostrophe, so 'plain
  // passes both calls unchanged.
  struct {
    const char *cell, *written;
  } cases[] = {
      {"=HYPERLINK(\"x\")", "'=HYPERLINK(\"x\")"},
      {"@SUM(1)", "'@SUM(1)"},
      {"+1=2", "'+1=2"},
      {"-cmd", "'-cmd"},
      {"\tx", "'\tx"},
      {"+4930123", "+4930123"},
      {"-1", "-1"},
      {"+1 (212) 555-1234/5", "+1 (212) 555-1234/5"},
      {"'plain", "'plain"},
      {"", ""},
  };
  for (const auto& c : cases) {
    str cell(c.cell);
    csv_defuse_cell(cell);
    EXPECT_EQ(s_(cell), c.written) << c.cell;
    EXPECT_EQ(s_(csv_restore_cell(cell)), c.cell);
  }
  // In the export: quoted, read back with the reader, restored.
  add_extension(d, {"201"}, "=1+1", "");
  std::string line = exported();
  EXPECT_EQ(line, "201;\"'=1+1\";Extension;\"\";\"\"\r\n");
  str record(line.c_str());
  record = csv_next_line(record, ';');
  csv_next_field(record, ';');
  EXPECT_EQ(s_(csv_restore_cell(csv_next_field(record, ';'))), "=1+1");
}

TEST_F(account_csv, import_creates_accounts_with_their_columns) {
  // The byte order mark must be dropped, or the first column would not be recognised as type. Two
  // records have both a type and an alias; the blank line and the incomplete ones do not count.
  import_accounts_csv(
      str("\xEF\xBB\xBFtype;alias;first_name;email_address;ani\r\n"
          "extensions;201 202;Ann;a@x.example;'=5\r\n"
          "hunts;300;;;\r\n"
          "\r\n"
          "extensions;;nobody;;\r\n"
          ";203;no type;;\r\n"),
      session);
  EXPECT_EQ(imported(), 2);
  int u = account("201");
  ASSERT_NE(u, 0);
  // Both aliases of the one cell belong to a single account, which is why the index ends at 3
  // (201, 202, 300) for 2 accounts.
  EXPECT_EQ(account("202"), u);
  EXPECT_EQ(account("203"), 0);
  EXPECT_EQ(s_(get_extension_setting(u, col_first_name)), "Ann");
  EXPECT_EQ(s_(get_extension_setting(u, col_email_address)), "a@x.example");
  EXPECT_EQ(s_(users.get(u, col_ani)), "=5");
  EXPECT_FALSE(users.get(u, col_epid).empty());
  int h = account("300");
  ASSERT_NE(h, 0);
  EXPECT_TRUE(hunts.row_exists(users.get(h, col_id).to_int()));
  // The index was brought up to date at the end.
  EXPECT_EQ(domain_account_count(d), 3);
}

TEST_F(account_csv, separators_and_line_ends) {
  const char* texts[] = {
      "type\talias\textensions\t401\n",  // no: one line, no records
      "type\talias\nextensions\t401\n",
      "type,alias\nextensions,401\n",
      "\"type\";\"alias\"\r\n\"extensions\";\"401\"\r\n",
  };
  int expected[] = {0, 1, 1, 1};
  for (int i = 0; i < 4; i++) {
    // Each text uses alias 401, so the account of the previous round has to go first, or the new
    // record would fail as a duplicate.
    if (int u = account("401")) delete_account(u);
    import_accounts_csv(str(texts[i]), session);
    EXPECT_EQ(imported(), expected[i]) << texts[i];
    EXPECT_EQ(account("401") != 0, expected[i] == 1) << texts[i];
  }
}

TEST_F(account_csv, header_needs_type_and_alias) {
  import_accounts_csv(str("alias;first_name\n201;Ann\n"), session);
  EXPECT_EQ(imported(), 0);
  EXPECT_EQ(users.size(), 0);
}

TEST_F(account_csv, import_never_moves_or_takes_over_accounts) {
  int other = add_domain("other.example");
  int theirs = add_extension(other, {"1"});
  users.set(theirs, col_epid, str("taken"), true, false);
  // The record is still imported although it asks for columns it may not set: those are left out
  // one by one, and dial_plan from the same row takes effect.
  std::string text =
      "type;alias;domain;id;admin;epid;dial_plan\nextensions;201;" +
      std::to_string(other) + ";77;true;taken;5\n";
  import_accounts_csv(str(text.c_str()), session);
  int u = account("201");
  ASSERT_NE(u, 0);
  EXPECT_EQ(s_(users.get(u, col_domain)), s_(str(d, 1)));
  EXPECT_NE(s_(users.get(u, col_id)), "77");
  EXPECT_NE(s_(users.get(u, col_epid)), "taken");
  EXPECT_EQ(s_(get_extension_setting(u, col_admin)), "");
  EXPECT_EQ(s_(users.get(u, col_dial_plan)), "5");  // an administrator's import
  EXPECT_EQ(count_log("Column domain cannot be set at this level"), 1);
  EXPECT_EQ(count_log("Column admin cannot be set at this level"), 1);
  EXPECT_EQ(count_log("Column epid cannot be set at this level"), 1);
  // The system administrator may make an administrator.
  session.level = 0;
  import_accounts_csv(str("type;alias;admin\nextensions;202;true\n"), session);
  EXPECT_EQ(s_(get_extension_setting(account("202"), col_admin)), "true");
}

TEST_F(account_csv, a_record_that_fails_is_skipped_the_rest_go_on) {
  add_extension(d, {"201"});
  // The limit of 3 counts the existing 201: after 202 and 204 the domain is full, so 205 fails.
  // The duplicate 201 and the domains record use up no place.
  domains.set(d, col_max_accounts, str("3"), true, false);
  import_accounts_csv(str("type;alias\nextensions;201\nextensions;202\n"
                          "domains;203\nextensions;204\nextensions;205\n"),
                      session);
  EXPECT_EQ(imported(), 2);
  EXPECT_NE(account("202"), 0);
  EXPECT_EQ(account("203"), 0);  // no account of a table without accounts
  EXPECT_NE(account("204"), 0);
  EXPECT_EQ(account("205"), 0);  // the domain is full
  EXPECT_EQ(domains.size(), 1);
}

TEST_F(account_csv, bad_input_ends_clearly) {
  // The third line carries 2 MiB of padding. The import stops there: 201 before it stays, 203
  // after it is not made.
  std::string long_line = "type;alias\nextensions;201\nextensions;202;" +
                          std::string(2 << 20, 'x') + "\nextensions;203\n";
  std::string wide = "type;alias";
  for (int i = 0; i < 10000; i++) wide += ";c" + std::to_string(i);
  wide += "\nextensions;301\n";
  std::string empty_lines =
      "type;alias\n" + std::string(100000, '\n') + "extensions;401\n";
  // The octal escape \0 ends at the x, so the bytes are 5, nul, x, 1. The size comes from the
  // array, less its terminator, because a length found by searching for a nul would lose the 501
  // record.
  const char nul_bytes[] = "type;alias\nextensions;5\0x1\nextensions;501\n";
  std::string nul(nul_bytes, sizeof nul_bytes - 1);
  struct {
    std::string text;
    std::vector<const char*> made, not_made;
    const char* logged;
  } cases[] = {
      {long_line, {"201"}, {"202", "203"}, "CSV import: line 3 too long"},
      {wide, {}, {"301"}, "CSV import: line 1 too long"},
      {empty_lines, {"401"}, {}, nullptr},
      {"type;alias\nextensions;\"601 602\n", {"601"}, {}, nullptr},
      {nul, {"501"}, {}, nullptr},
  };
  for (const auto& c : cases) {
    import_accounts_csv(str(c.text.data(), (int)c.text.size()), session);
    for (const char* n : c.made) EXPECT_NE(account(n), 0) << n;
    for (const char* n : c.not_made) EXPECT_EQ(account(n), 0) << n;
    if (c.logged) {
      EXPECT_EQ(count_log(c.logged), 1) << c.logged;
    }
  }
}

TEST_F(account_csv, export_then_import_gives_the_same_text) {
  add_extension(d, {"9"}, "=cmd", "");
  add_extension(d, {"12"}, "Ann; \"Q\"", "");
  add_extension(d, {"101"}, "+4930123", "");
  add_extension(d, {"102"}, "", "");
  // Maps the type to its own table name instead of a display word, because the import takes the
  // type cell as a table name.
  list_word_map types = {{t_extensions, t_extensions}};
  std::string first = s_(get_users_csv(d, types));
  int fresh = add_domain("fresh.example");
  session.variable(str("domain")) = str(fresh, 1);
  // The export has no header; the import needs one.
  std::string text = "alias;first_name;type;mac;epid\r\n" + first;
  import_accounts_csv(str(text.c_str()), session);
  EXPECT_EQ(imported(), 4);
  EXPECT_EQ(s_(get_users_csv(fresh, types)), first);
}

// The export gives the lock up between accounts: another thread gets it
// while the export runs, and an account deleted meanwhile is not listed.
TEST_F(account_csv, export_lets_other_threads_in) {
  const int n = 5000;
  for (int i = 0; i < n; i++)
    add_account(d, t_hunts, {std::to_string(10000 + i).c_str()});
  bool saved_mode = single_thread_mode;
  single_thread_mode = false;
  // The test holds the run lock when it enters the export, so the other thread can get it only if
  // the export lets go between accounts.
  ctrl_run_mutex.lock();
  std::atomic<int> seen{-1};
  users_csv_progress = 0;
  // Spins without the lock until the export has made progress, then queues for the lock. Alias
  // 14999 sorts last, so it is still ahead of the export when deleted.
  std::thread other([&] {
    while (users_csv_progress.load() == 0) std::this_thread::yield();
    ctrl_run_mutex.lock();
    seen = users_csv_progress.load();
    delete_account(account("14999"));
    ctrl_run_mutex.unlock();
  });
  std::string out = exported();
  // Released before the join: had the export kept the lock throughout, the thread would still be
  // waiting for it and the join would never return.
  ctrl_run_mutex.unlock();
  other.join();
  single_thread_mode = saved_mode;
  EXPECT_GE(seen.load(), 1);
  EXPECT_LE(seen.load(), n - 1);
  EXPECT_EQ(out.find("14999;"), std::string::npos);
  EXPECT_NE(out.find("14998;"), std::string::npos);
}

}  // namespace
