// MAC binding ("*" for good, "?" until the phone registers, a domain's own
// accounts only) and generation with its copies and log lines.
#include "provisioning/pnp_generate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "../support/pbx_config.h"
#include "callcontrol/extension_settings.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "foundation/files.h"
#include "foundation/run_locks.h"
#include "provisioning/plug_and_play.h"
#include "provisioning/pnp_web.h"

namespace {

// Follows a phone's MAC address to its generated file. pnp_bind_mac turns the address into account
// numbers, either because it is known or by giving it to a waiting account. pnp_generate takes
// such a list and a file name, fills the template and leaves a copy on disk or in the log, as the
// TFTP log setting decides. The template comes from this one string through a replaced pnp_web
// hook, so a test changes the file by assigning the string before it generates.
str test_template;
str template_file(const str&) { return test_template; }

struct PnpGenerate : pbx_config {
  const str mac = str("000B821A2B3C");
  // Copied while the fixture object is built, before SetUp replaces web_file, so TearDown restores
  // the table as it was.
  pnp_web_call_table saved = pnp_web;
  void SetUp() override {
    pbx_config::SetUp();
    set_log_length(-1);
    ctrl_run_mutex.lock();
    pnp_entries.clear();
    // Indexing creates an entry with default fields, which is enough for pnp_generate to accept
    // the name. The template hook ignores the name it is given, so the missing entry is what makes
    // none.cfg come out empty.
    pnp_entries[str("p.cfg")];
    pnp_web.web_file = template_file;
    test_template = str("acct={account} pass={password}");
  }
  void TearDown() override {
    pnp_web = saved;
    pnp_entries.clear();
    ctrl_run_mutex.unlock();
    pbx_config::TearDown();
  }
  std::vector<int> bind(const str& m, int domain = 0) {
    return pnp_bind_mac(m, domain);
  }
  void registered(int account) {
    int r = registrations.new_row(false);
    // The domain is fixed, so this helper suits only accounts of d1.
    registrations.set(r, col_domain, str(d1, 1), false, false);
    registrations.set(r, col_fuser, users.get(account, col_alias), false,
                      false);
    registrations.set(r, col_tuser, str(account, 1), false, false);
    registrations.set(r, col_contact, str("<sip:x@127.0.0.1>"), true, false);
  }
};

TEST_F(PnpGenerate, KnownMacListsItsAccountsByAlias) {
  // 205 holds the MAC first, 203 later: 203's alias sorts first.
  set_extension_setting(ext[5], col_mac, mac);
  set_extension_setting(ext[3], col_mac, mac);
  EXPECT_EQ(bind(mac), (std::vector<int>{ext[3], ext[5]}));
  // An empty address has to give an empty list and must not match accounts that have no MAC set.
  EXPECT_TRUE(bind(str()).empty());
  EXPECT_TRUE(bind(str("000000000001")).empty());  // nobody waits for it
}

TEST_F(PnpGenerate, StarBindsForGood) {
  set_extension(ext[4], col_mac, "*");
  EXPECT_EQ(bind(mac), std::vector<int>{ext[4]});
  EXPECT_EQ(count_log("TFTP: Bound (permanent) 000B821A2B3C to "
                      "sip:204@d1.example"),
            1);
  // The star is used up: the setting now holds the address and macs has one row for it. The next
  // call takes the known-address path, so the log line is not written again.
  EXPECT_EQ(s(get_extension_setting(ext[4], col_mac)), s(mac));
  EXPECT_EQ(macs.count(col_adr, mac), 1);
  EXPECT_EQ(bind(mac), std::vector<int>{ext[4]});  // found in macs
  EXPECT_EQ(count_log("TFTP: Bound (permanent) 000B821A2B3C to "
                      "sip:204@d1.example"),
            1);
  // Nothing left to bind a second phone to.
  EXPECT_TRUE(bind(str("000B82FFFFFF")).empty());
}

TEST_F(PnpGenerate, QuestionMarkLendsUntilRegistered) {
  set_extension(ext[3], col_mac, "?");
  set_extension(ext[4], col_mac, "?");
  EXPECT_EQ(bind(mac), std::vector<int>{ext[3]});
  EXPECT_EQ(s(get_extension_setting(ext[3], col_mac)), "?");  // nothing stored
  // Registering ends the loan. Nothing was stored for 203, so the same address moves on to 204,
  // and to nobody once that account has registered too.
  registered(ext[3]);
  EXPECT_EQ(bind(mac), std::vector<int>{ext[4]});
  registered(ext[4]);
  EXPECT_TRUE(bind(mac).empty());
}

TEST_F(PnpGenerate, RefusedMacStillBindsTheAccount) {
  int far = add_extension(d2, "401");
  set_extension_setting(far, col_mac, str("000B82AAAAAA"));
  set_extension(ext[1], col_mac, "*");
  EXPECT_EQ(bind(str("000B82AAAAAA")), std::vector<int>{far});  // known
  macs.clear();
  set_extension(far, col_mac, "000B82AAAAAA");
  // This address is not known to any account, so it goes to 201, which still waits with its star;
  // the known address in the first call left that star unused.
  EXPECT_EQ(bind(str("000B82BBBBBB")), std::vector<int>{ext[1]});
}

TEST_F(PnpGenerate, DomainRestriction) {
  int far = add_extension(d2, "401");
  set_extension(far, col_mac, "*");
  EXPECT_TRUE(bind(mac, d1).empty());  // the "*" is another domain's
  set_extension(ext[2], col_mac, "*");
  EXPECT_EQ(bind(mac, d1), std::vector<int>{ext[2]});
  // Account 401 still waits with its star in d2, so an answer from that domain is allowed. What
  // must not come back is 202, an account of d1.
  EXPECT_TRUE(bind(mac, d2).empty() || bind(mac, d2)[0] != ext[2]);
  EXPECT_TRUE(pnp_bound_accounts(mac, d2).empty());
}

TEST_F(PnpGenerate, CopiesOnDisk) {
  set_setting(setting_tftp_log, str::t, false);
  std::map<str, str> vars;
  set_extension(ext[1], col_password, "secret");
  // Two accounts give one text, filled in from the first of them, while a copy is filed under the
  // directory of each.
  EXPECT_EQ(s(pnp_generate({ext[1], ext[2]}, str("p.cfg"), vars)),
            "acct=201 pass=secret");
  EXPECT_EQ(s(read_file(str("generated/d1.example/201/p.cfg"))),
            "acct=201 pass=secret");
  EXPECT_TRUE(file_exists(str("generated/d1.example/202/p.cfg")));
  // The copy holds the password in clear, so its mode matters: 0600 for the file and 0700 for its
  // directory leave access to the owner alone. The mask 0777 drops the file-type bits before
  // comparing.
  struct stat st;
  ASSERT_EQ(::stat("generated/d1.example/201/p.cfg", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat("generated/d1.example/201", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The bound of the copy: 262,143 bytes written, one more not.
  test_template = str(std::string(pnp_copy_limit, 'a').c_str());
  // The two size steps use 203 and 204, which have no copies yet, so a file from an earlier step
  // cannot decide the checks.
  pnp_generate({ext[3]}, str("p.cfg"), vars);
  EXPECT_EQ(file_size(str("generated/d1.example/203/p.cfg")), pnp_copy_limit);
  test_template = str(std::string(pnp_copy_limit + 1, 'b').c_str());
  EXPECT_EQ(pnp_generate({ext[4]}, str("p.cfg"), vars).length(),
            pnp_copy_limit + 1);  // still handed to the phone
  EXPECT_FALSE(file_exists(str("generated/d1.example/204/p.cfg")));
  EXPECT_EQ(count_log("Did not write file p.cfg because size 262144 is too "
                      "big:"),
            1);
  EXPECT_TRUE(pnp_generate({ext[1]}, str("none.cfg"), vars).empty());
}

TEST_F(PnpGenerate, LoggedCopiesMaskSecrets) {
  set_setting(setting_tftp_log, str::f, false);
  set_extension(ext[1], col_password, "s3cret");
  std::map<str, str> vars;
  pnp_generate({ext[1]}, str("p.cfg"), vars);
  bool found = false;
  // The log is shared, so its lock is held for the whole walk over the entries.
  log_mutex.lock();
  for (const log_entry& e : log_entries) {
    std::string text = s(e.text), extra_text = s(e.extra);
    if (text != "Generated PnP file:") continue;
    found = true;
    // The password has six characters and the mask eight, so the logged copy does not show the
    // length either.
    EXPECT_EQ(extra_text, "acct=201 pass=********");
  }
  log_mutex.unlock();
  EXPECT_TRUE(found);
  EXPECT_FALSE(file_exists(str("generated/d1.example/201/p.cfg")));
  // The two sizes lie on either side of the bound: one below it keeps the plain heading, and the
  // bound itself already gets the "first 2K" one.
  for (int size : {pnp_log_limit - 1, pnp_log_limit}) {
    // Taken before generating, so the loop below can skip the lines of the earlier run and the
    // earlier size and count only the new one.
    int from = log_entry_count();
    test_template = str(std::string(size, 'c').c_str());
    // An empty account list still generates and logs; the template here has no placeholders that
    // would need an account.
    pnp_generate({}, str("p.cfg"), vars);
    bool cut = size >= pnp_log_limit;
    log_mutex.lock();
    int lines = 0, at = 0;
    for (const log_entry& e : log_entries) {
      if (at++ < from) continue;
      std::string text = s(e.text);
      if (text.rfind("Generated PnP file", 0) != 0) continue;
      ++lines;
      EXPECT_EQ(text,
                cut ? "Generated PnP file (first 2K):" : "Generated PnP file:");
      // At the bound the cut keeps just as many characters as the text has, so the logged length
      // equals size in both rounds.
      EXPECT_EQ(e.extra.length(), size);
    }
    log_mutex.unlock();
    EXPECT_EQ(lines, 1) << size;
  }
}

}  // namespace
