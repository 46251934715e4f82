// The template language on a fixture domain: placeholders, conditions,
// loops, enumerations, included parameters and the bounds of a file, then
// the value names.
#include "provisioning/pnp_template.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/pbx_config.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "foundation/run_locks.h"
#include "provisioning/plug_and_play.h"
#include "provisioning/pnp_web.h"

namespace {

struct PnpTemplate : pbx_config {
  std::map<str, str> vars;
  std::vector<int> two;
  void SetUp() override {
    pbx_config::SetUp();
    ctrl_run_mutex.lock();
    pnp_entries.clear();
    pnp_entries[str("t.xml")].encoding = str("xml");
    pnp_entries[str("t.txt")];
    vars[str("ip")] = str("\x7f\x00\x00\x01", 4);
    two = {ext[1], ext[2]};
    set_extension(ext[1], col_password, "p&1");
    set_extension(ext[2], col_password, "p2");
    set_extension(ext[1], col_web_pass, "w1");
    set_extension(ext[1], col_buddies, "202 203");
    domains.set(d1, col_mb_prefix, str("8"), true, false);
    domains.set(d1, col_prov_pass, str("prov"), true, false);
    parm("level", "3");
    parm("self", "x{parameter self}");
    parm("macparm", "{mac}");
    parm("transport", "tcp");
    parm("res_rel", "fw.bin");
    parm("res_abs", "https://h/fw.bin");
    parm("res_caps", "HTTP://h/fw.bin");
  }
  void TearDown() override {
    pnp_entries.clear();
    ctrl_run_mutex.unlock();
    pbx_config::TearDown();
  }
  void parm(const char* name, const char* value) {
    int r = pnp_parms.new_row(false);
    pnp_parms.set(r, col_name, str(name), false, false);
    pnp_parms.set(r, col_value, str(value), true, false);
  }
  int book(const char* first, const char* last, const char* number,
           const char* speed, int user) {
    int r = adrbook.new_row(false);
    adrbook.set(r, col_domain, str(d1, 1), false, false);
    adrbook.set(r, col_user, user ? str(user, 1) : str(), false, false);
    adrbook.set(r, col_first, str(first), false, false);
    adrbook.set(r, col_name, str(last), false, false);
    adrbook.set(r, col_number, str(number), false, false);
    adrbook.set(r, col_speed, str(speed), true, false);
    return r;
  }
  std::string run(const char* text, const std::vector<int>& accounts,
                  const char* entry = "t.txt") {
    pnp_entry& e = pnp_entries[str(entry)];
    return s(
        pnp_template(str(text), str(entry), e.encoding, accounts, vars, 1));
  }
};

TEST_F(PnpTemplate, TextAndPlaceholders) {
  struct row {
    const char *text, *out;
  } rows[] = {
      {"", ""},
      {"no placeholders", "no placeholders"},
      {"{ MAC }", "000000000000"},
      {"{mac extra fields}", "000000000000"},
      {"{a {mac}", "{a 000000000000"},
      {"\\{mac} {mac\\}", "\\{mac} {mac\\}"},
      {"{unclosed", "{unclosed"},
      {"a{unknown-name}b", "ab"},
      {"{loop-end}{adrbook-end}{password-start}x{password-end}", "x"},
  };
  for (const row& r : rows) EXPECT_EQ(run(r.text, {}), r.out) << r.text;
  EXPECT_EQ(s(pnp_template(str("x"), str("missing"), str(), {}, vars, 1)), "");
}

TEST_F(PnpTemplate, Conditions) {
  vars[str("model")] = str("m1");
  struct row {
    const char *text, *out;
  } rows[] = {
      {"{if_parm model m1}yes{fi_parm}", "yes"},
      {"{if_parm model m2}yes{fi_parm}", ""},
      {"{if_parm absent}empty{fi_parm}", "empty"},
      {"{if_parm model}empty{fi_parm}", ""},
      // Conditions do not nest: the first closing name turns output on.
      {"{if_parm model m2}a{if_parm model m1}b{fi_parm}c{fi_parm}d", "cd"},
      {"{if_gt level 2}a{fi_gt}", "a"},
      {"{if_gt level 3}a{fi_gt}b", "b"},
      {"{if_gt level 9}a{fi_parm}b", "b"},  // fi_parm ends if_gt
      {"{if_parm model x}a{fi_gt}b", "b"},  // and fi_gt if_parm
      {"{if_gt nothere 0}a{fi_gt}b", "b"},
  };
  for (const row& r : rows) EXPECT_EQ(run(r.text, {}), r.out) << r.text;
  EXPECT_EQ(count_log("PnP parameter nothere not found"), 1);
}

TEST_F(PnpTemplate, ButtonConditionsWithoutAccountKeepTheText) {
  EXPECT_EQ(run("{if_button 1 line}a{fi_button}b", {}), "ab");
  EXPECT_EQ(run("{ifn_button 1}a{fin_button}b", {}), "ab");
  // The account's profile (the stand-in gives none) has no button 1.
  EXPECT_EQ(run("{if_button 1}a{fi_button}b", {ext[1]}), "b");
  EXPECT_EQ(run("{ifn_button 1}a{fin_button}b", {ext[1]}), "ab");
}

TEST_F(PnpTemplate, Loops) {
  struct row {
    const char* text;
    const char* out;
  } rows[] = {
      {"{loop-start}{lc}{loop-end}", "12"},
      {"{loop-start 0}{lc}{loop-end}", "01"},
      {"{loop-start}{lc}{loop-end}{lc}", "122"},
      {"{loop-start 0}{lc}{loop-end}{lc}", "012"},
      {"{loop-start}[{account}]{loop-end}", "[201][202]"},
      {"{loop-start 1 2}{lc}{loop-end}", "1"},  // numbers F to L - 1
      {"{loop-start 3 3}{lc}{loop-end}", ""},
      {"{lc 5}", "6"},
      // No loop-end: the body runs to the last placeholder, the rest once.
      {"{loop-start}<{account}> tail", "<201<202> tail"},
      {"{loop-start} only text", " only text"},
  };
  for (const row& r : rows) EXPECT_EQ(run(r.text, two), r.out) << r.text;
}

TEST_F(PnpTemplate, AddressBookLoop) {
  int shared = book("Ann", "Smith", "100", "*1", 0);
  int own = book("", "Jones", "101", "7", ext[1]);
  book("Other", "User", "102", "", ext[3]);  // another account's entry
  (void)shared;
  (void)own;
  EXPECT_EQ(run("{adrbook-start}[{adrbook-name}|{adrbook-number}|"
                "{adrbook-speed}]{adrbook-end}",
                two),
            "[Ann Smith|100|1][Jones|101|]");
  // A loop-start inside an adrbook body works on its own closing name.
  EXPECT_EQ(run("{adrbook-start}{adrbook-last-name}:{loop-start}{lc}"
                "{loop-end};{adrbook-end}",
                {ext[1]}),
            "Smith:1;Jones:1;");
}

TEST_F(PnpTemplate, EnumerationsAndParameters) {
  set_extension(ext[1], col_lines, "2");
  EXPECT_EQ(run("{enum extension lines none 1=one 2=two%26more}", {ext[1]}),
            "two&more");
  EXPECT_EQ(
      run("{enum extension lines none 1=one 2=two%26more}", {ext[1]}, "t.xml"),
      "two&amp;more");
  EXPECT_EQ(run("{enum extension lines d%20<x> 5=five}", {ext[1]}, "t.xml"),
            "d%20&lt;x&gt;");  // default escaped, not decoded
  EXPECT_EQ(run("{enum extension lines d}", {}), "");  // no account
  EXPECT_EQ(run("{enum other lines d}", {ext[1]}), "");
  EXPECT_EQ(run("{enum_button 1 none%20set line=L}", {ext[1]}), "none set");
  EXPECT_EQ(run("{parameter macparm}", {}), "000000000000");
  vars[str("mac")] = str("000B821A2B3C");
  EXPECT_EQ(run("{parameter macparm}", {}), "000B821A2B3C");
  EXPECT_EQ(run("[{parameter missing}]", {}), "[]");
  EXPECT_EQ(count_log("PnP parameter missing not found"), 1);
  // A parameter that includes itself stops at the depth bound, logged once.
  EXPECT_EQ(run("{parameter self}", {}), std::string(pnp_include_depth, 'x'));
  EXPECT_EQ(count_log("PnP parameter self nested too deeply"), 1);
}

TEST_F(PnpTemplate, WorkIsBounded) {
  // Each level includes the next ten times: 10^8 inclusions unbounded.
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "{parameter fan}";
  parm("fan", ten.c_str());
  pnp_work work;
  str out = pnp_template(str("{parameter fan}"), str("t.txt"), str(), {}, vars,
                         1, work);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(work.too_big);
  EXPECT_EQ(count_log("PnP file t.txt too big"), 1);
}

TEST_F(PnpTemplate, AccountValues) {
  struct row {
    const char *text, *xml, *plain;
  } rows[] = {
      {"{account}", "201", "201"},
      {"{id}", nullptr, nullptr},
      {"{domain}", "d1.example", "d1.example"},
      {"{mwicallback}", "8201", "8201"},
      {"{password}", "p&amp;1", "p&1"},
      {"{sip-pass}", "p&amp;1", "p&1"},
      {"{web-pass}", "w1", "w1"},
      {"{admin-pass}", "prov", "prov"},
      {"{buddy 1}", "sip:202@d1.example", "sip:202@d1.example"},
      {"{buddy 2}", "sip:203@d1.example", "sip:203@d1.example"},
      {"{buddy 0}{buddy 3}", "", ""},
      {"{presence 1}", "", ""},
      {"{multicast-size}", "", ""},
      {"{starcode mb_prefix}", "8", "8"},
  };
  for (const row& r : rows) {
    if (!r.xml) continue;
    EXPECT_EQ(run(r.text, {ext[1]}, "t.xml"), r.xml) << r.text;
    EXPECT_EQ(run(r.text, {ext[1]}), r.plain) << r.text;
    EXPECT_EQ(run(r.text, {}), "") << r.text;  // needs an account
  }
  EXPECT_EQ(run("{id}", {ext[1]}), std::to_string(ext[1]));
  EXPECT_EQ(run("{webhash}", {ext[1]}).size(), 32u);
}

TEST_F(PnpTemplate, SystemAndRequestValues) {
  vars[str("x")] = str("<a&b>");
  EXPECT_EQ(run("{attribute x}", {}, "t.xml"), "&lt;a&amp;b&gt;");
  EXPECT_EQ(run("{attribute x}", {}), "<a&b>");
  EXPECT_EQ(run("[{attribute absent}]", {}), "[]");
  EXPECT_EQ(run("{global TFTP_WRITE}", {}), "false");
  EXPECT_EQ(run("[{global no_such_key}]", {}), "[]");
  EXPECT_EQ(run("{mac}", {}, "t.xml"), "000000000000");
  EXPECT_EQ(run("{http-resource res_abs}", {}), "https://h/fw.bin");
  // No web port in this test: the port between ":" and "/" is empty.
  EXPECT_EQ(run("{http-resource res_caps}", {}),
            "http://127.0.0.1:/provisioning/HTTP://h/fw.bin");
  EXPECT_EQ(run("{http-resource res_rel fw}", {}),
            "http://127.0.0.1:/fw/fw.bin");
  EXPECT_EQ(run("{https-url cfg}", {}), "https://127.0.0.1:/cfg");
  EXPECT_EQ(run("{ip-adr}", {}), "127.0.0.1");
  set_setting(setting_provision_domain_name, str::t, false);
  EXPECT_EQ(run("{outbound-proxy}", {ext[1]}), "sip:d1.example");
}

}  // namespace
