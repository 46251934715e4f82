// The application side of trunks: what SetupTrunk carries for a row, the
// start-up push, the change callback and the status the core reports.
#include "webadmin/trunks.h"

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "bus/dispatch.h"
#include "callcontrol/voicemail_entries.h"
#include "foundation/files.h"
#include "foundation/mutex.h"
#include "foundation/run_locks.h"
#include "webadmin/startup.h"

namespace {

// Drives the application side of trunks against a recorded bus. The fixture writes trunk and alias
// rows; a test then either calls setup_trunk or start_trunks and reads the commands back with
// bus.drain, or injects a TrunkStatus event and looks at the row, the log and the mails. Outgoing
// mail is diverted through the voicemail_calls table into the namespace-wide list mails, which
// SetUp empties. The status handler has to be registered before a status is injected, and TearDown
// puts the shared hooks back for the next test.
struct mail {
  int setting;
  std::string subject;
  std::string body;
};
std::vector<mail> mails;
// Takes the place of send_system_email. The texts are copied into std::string, so a record does
// not depend on how long the caller's strings live.
void capture_mail(int setting, const str& subject, const str& body) {
  mails.push_back({setting, subject.c_str(), body.c_str()});
}

struct trunks_app : pbx_config {
  bus_recorder bus;
  // Copied while the fixture object is built, before SetUp replaces send_system_email, so TearDown
  // can restore the whole table.
  voicemail_entries saved_voicemail = voicemail_calls;
  void SetUp() override {
    pbx_config::SetUp();
    mails.clear();
    voicemail_calls.send_system_email = capture_mail;
    set_trunk_status_handler();
  }
  // The callback comes off before the base TearDown runs, so nothing done to the rows there can
  // still trigger it.
  void TearDown() override {
    trunks.set_callback(nullptr);
    voicemail_calls = saved_voicemail;
    pbx_config::TearDown();
  }
  // Plain write with both flags false. Tests that want the change callback to run call trunks.set
  // directly with both flags true.
  void set(int row, const str& column, const char* value) {
    trunks.set(row, column, str(value), false, false);
  }
  void alias(int domain, const char* name) {
    int a = user_alias.new_row(false);
    user_alias.set(a, col_domain, str(domain, 1), false, false);
    user_alias.set(a, col_name, str(name), true, false);
  }
  // A null minor leaves the Minor child out altogether instead of sending it empty. The row
  // travels as decimal text, so a test can also name rows that do not exist, such as 999.
  void status(int row, const char* message, const char* minor) {
    std::vector<std::pair<std::string, std::string>> c = {
        {"Trunk", std::to_string(row)}, {"Message", message}};
    if (minor) c.push_back({"Minor", minor});
    bus.inject("TrunkStatus", c);
  }
  // Counts exact matches instead of stopping at the first, so a check for 1 also catches a line
  // logged twice. log_mutex is held for the whole walk because log_entries is shared.
  static int logged(const std::string& line) {
    int n = 0;
    log_mutex.lock();
    for (const log_entry& e : log_entries)
      if (std::string(e.text.c_str()) == line) ++n;
    log_mutex.unlock();
    return n;
  }
};

}  // namespace

TEST_F(trunks_app, setup_trunk_carries_the_row) {
  const std::pair<const str*, const char*> values[] = {
      {&col_type, "register"},
      {&col_reg_display, "Disp"},
      {&col_reg_account, "acc"},
      {&col_reg_registrar, "reg.example"},
      {&col_reg_user, "user"},
      {&col_reg_pass, "pw<&>"},
      {&col_outbound_proxy, "sip:op"},
      {&col_expires, "600"},
      {&col_reg_keep, "25"},
      {&col_request_timeout, "4000"},
      {&col_rfcrtp, "true"},
      {&col_analog, "false"},
      {&col_dtmf, "TRUE"},
      {&col_use_uuid, "false"},
      {&col_uuid, "urn:uuid:1"},
      {&col_dir, "i"},
      {&col_ring180, "true"},
      {&col_require, "pr"},
      {&col_icid, "icid"}};
  for (const auto& [column, value] : values) set(t1, *column, value);
  alias(d1, "5550100");
  alias(d1, "+12125550101");
  alias(d1, "+12125550101");
  setup_trunk(t1);
  std::vector<bus_command> c = bus.drain();
  ASSERT_EQ(c.size(), 1u);
  ASSERT_EQ(c[0].name, "SetupTrunk");
  // The child names are gathered in sending order, so the comparison fails on a changed order as
  // well as on a missing or extra child.
  std::vector<std::string> names;
  for (const auto& child : c[0].children) names.push_back(child.first);
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "Name",        "TrunkName", "DisplayName",    "Account",
                "Registrar",   "Username",  "Password",       "OutboundProxy",
                "Expires",     "Keepalive", "RequestTimeout", "RfcRtp",
                "AnalogTrunk", "DTMF",      "UseUUID",        "UUID",
                "Direction",   "Ring180",   "ProxyRequire",   "Domains",
                "IcidValue",   "DID",       "AreaCode",       "CountryCode"}));
  // Name is the row number, the same number that status reports carry back as Trunk; TrunkName is
  // the readable one.
  EXPECT_EQ(c[0].child("Name"), std::to_string(t1));
  EXPECT_EQ(c[0].child("TrunkName"), "T1");
  EXPECT_EQ(c[0].child("Password"), "pw<&>");
  EXPECT_EQ(c[0].child("Domains"), "d1.example");
  // Country code 1: only the global names, each once.
  EXPECT_EQ(c[0].child("DID"), "+12125550101");
  EXPECT_EQ(c[0].child("AreaCode"), "212");
  EXPECT_EQ(c[0].child("CountryCode"), "1");

  // A gateway sends no account; the area code loses one leading 0; without a
  // country code every name goes; the STUN server comes last.
  set(t2, col_type, "gateway");
  set(t2, col_reg_account, "acc");
  set(t2, col_stun, "203.0.113.5");
  domains.set(d2, col_country_code, str(""), false, false);
  // The short name is added first, yet DID is expected to begin with +49301234: the list does not
  // follow the order of insertion.
  alias(d2, "5550100");
  alias(d2, "+49301234");
  setup_trunk(t2);
  c = bus.drain();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].child("Account"), "");
  EXPECT_EQ(c[0].child("AreaCode"), "30");
  EXPECT_EQ(c[0].child("DID"), "+49301234 5550100");
  EXPECT_EQ(c[0].children.back().first, "Stun");
  EXPECT_EQ(c[0].child("Stun"), "203.0.113.5");
  EXPECT_FALSE(c[0].has("Direction"));
  // "00" must become "0": a single leading zero is removed, not all of them.
  domains.set(d2, col_area_code, str("00"), false, false);
  setup_trunk(t2);
  EXPECT_EQ(bus.drain()[0].child("AreaCode"), "0");
}

// The first two writes leave a status from an earlier run in the row. Each drain empties the
// recorder, so every size check counts the commands of its own step alone.
TEST_F(trunks_app, start_trunks_and_the_change_callback) {
  set(t1, col_status, "200 OK");
  set(t1, col_minor, "Refresh interval 10 seconds");
  start_trunks();
  std::vector<bus_command> c = bus.drain();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].child("Name"), std::to_string(t1));
  EXPECT_EQ(c[1].child("Name"), std::to_string(t2));
  // Start-up wipes the old status and minor text, so the row claims nothing until the core reports
  // again.
  EXPECT_EQ(trunks.get(t1, col_status), str(""));
  EXPECT_EQ(trunks.get(t1, col_minor), str(""));
  trunks.set(t1, col_reg_user, str("new"), true, true);
  c = bus.drain();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].name, "SetupTrunk");
  EXPECT_EQ(c[0].child("Username"), "new");
  // A trunk whose name is emptied counts as gone: the core is told to delete it although the row
  // itself was not deleted.
  trunks.set(t2, col_name, str(""), true, true);
  c = bus.drain();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].name, "DeleteTrunk");
  EXPECT_EQ(c[0].child("Name"), std::to_string(t2));
  trunks.delete_row(t1);
  c = bus.drain();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].name, "DeleteTrunk");
}

TEST_F(trunks_app, status_reports) {
  trunks.set(t1, col_send_email, str("true"), false, false);
  start_trunks();
  bus.drain();
  // Later checks look at bus.commands directly, so the start-up pushes must be out of it first.
  bus.commands.clear();
  status(t1, "200 OK", "Refresh interval 10 seconds");
  std::string change200 =
      "T1 (" + std::to_string(t1) +
      ") changed to \"200 OK\" (Refresh interval 10 seconds)";
  EXPECT_EQ(logged("Trunk status " + change200), 1);
  EXPECT_EQ(trunks.get(t1, col_status), str("200 OK"));
  EXPECT_EQ(trunks.get(t1, col_minor), str("Refresh interval 10 seconds"));
  EXPECT_TRUE(bus.commands.empty());  // saved without the callback
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].setting, 33);
  EXPECT_EQ(mails[0].subject, "Status change on trunk T1");
  // Walks the body line by line; b is the next line break, or the end of the text for a last line
  // without one. For "ab\ncd" the pairs are 0 to 2 and 3 to 5, then a becomes 6 and the loop ends.
  for (size_t a = 0, b; a < mails[0].body.size(); a = b + 1) {
    b = mails[0].body.find('\n', a);
    if (b == std::string::npos) b = mails[0].body.size();
    EXPECT_LE(b - a, 72u);
  }
  std::string flat = mails[0].body;
  for (char& ch : flat)
    if (ch == '\n' || ch == '\r') ch = ' ';
  EXPECT_NE(flat.find("not"), std::string::npos);
  // The file holds both columns: the one save wrote them.
  EXPECT_NE(std::string(read_file(str::format("trunks/%d.xml", t1)).c_str())
                .find("Refresh interval 10 seconds"),
            std::string::npos);

  // The same status with another minor text: stored silently.
  status(t1, "200 OK", "Refresh interval 20 seconds");
  EXPECT_EQ(trunks.get(t1, col_minor), str("Refresh interval 20 seconds"));
  EXPECT_EQ(mails.size(), 1u);
  // A new status without a minor text.
  status(t1, "403 Forbidden", nullptr);
  // Without a minor text the log line ends after the quoted status, with no empty parentheses.
  EXPECT_EQ(logged("Trunk status T1 (" + std::to_string(t1) +
                   ") changed to \"403 Forbidden\""),
            1);
  // A report without Minor clears the text kept from the previous status, which would otherwise
  // describe the wrong one.
  EXPECT_EQ(trunks.get(t1, col_minor), str(""));
  EXPECT_EQ(mails.size(), 2u);
  // The same a minute later changes nothing.
  status(t1, "403 Forbidden", nullptr);
  EXPECT_EQ(mails.size(), 2u);
  // No mail without send_email "true"; an unknown row does nothing.
  status(t2, "401 Unauthorized", "x");
  EXPECT_EQ(mails.size(), 2u);
  // The missing mail does not mean the report was dropped: the status is still stored.
  EXPECT_EQ(trunks.get(t2, col_status), str("401 Unauthorized"));
  int before = log_entry_count();
  status(999, "200 OK", nullptr);
  status(0, "200 OK", nullptr);
  EXPECT_EQ(log_entry_count(), before);
  // Covers all reports since the clear: had a status write run the change callback, a SetupTrunk
  // would have gone back to the core.
  EXPECT_TRUE(bus.commands.empty());
}
