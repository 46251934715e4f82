#include "webadmin/domains.h"

#include "../config/account_fixture.h"
#include "config/name_lookups.h"

namespace {

struct create_domains : account_fixture {
  http_session session;
  bool var_true(const char* name) {
    return session.variables[str(name)] == str::t;
  }
  std::vector<std::string> alias_names(int d) {
    std::vector<std::string> out;
    for (int r :
         domain_alias.select(col_domain, str(d, 1), table::all, 0, false))
      out.push_back(domain_alias.get(r, col_name).c_str());
    return out;
  }
};

TEST_F(create_domains, new_domain_gets_names_star_codes_and_mailbox_defaults) {
  int d = create_domain(session, str("PBX.Example"),
                        str("Alt.Example  second.example"));
  ASSERT_NE(d, 0);
  EXPECT_EQ(domains.get(d, col_name), str("pbx.example"));
  EXPECT_EQ(alias_names(d),
            (std::vector<std::string>{"pbx.example", "alt.example",
                                      "second.example"}));
  EXPECT_EQ(find_domain_exact(str("second.example")), d);
  struct {
    const str* column;
    const char* value;
  } expected[] = {{&col_code_callcell, "*00"}, {&col_code_seize, "*602"},
                  {&col_code_return, "*69"},   {&col_code_cfr, "*70"},
                  {&col_code_listen, "*83"},   {&col_code_clrvm, "*99"},
                  {&col_cfn_timeout, "10"},    {&col_mb_timeout, "20"},
                  {&col_mb_pinsize, "4"},      {&col_mb_prefix, "8"},
                  {&col_mb_size, "20"}};
  for (auto& e : expected)
    EXPECT_EQ(domains.get(d, *e.column), str(e.value)) << e.value;
  int codes = 0;
  for (auto& [name, number] : domains.column_map)
    if (name.left(5) == str("code_") && !domains.get(d, name).empty()) codes++;
  EXPECT_EQ(codes, 39);
  EXPECT_TRUE(var_true("dom_created"));
  EXPECT_EQ(session.variables[str("dom_primary")], str("pbx.example"));
  EXPECT_EQ(session.variables.count(str("primary_name")), 0u);
}

TEST_F(create_domains, bad_names_are_refused) {
  const char* bad[] = {"a_b.example", "-a.example", "a..example", ""};
  for (const char* name : bad) {
    session.variables.clear();
    EXPECT_EQ(create_domain(session, str(name), str()), 0) << name;
    EXPECT_TRUE(var_true("dom_name")) << name;
  }
  session.variables.clear();
  EXPECT_EQ(create_domain(session, str("ok.example"), str("bad_alias")), 0);
  EXPECT_TRUE(var_true("dom_name"));
  EXPECT_EQ(session.variables[str("alias_name")], str("bad_alias"));
  EXPECT_EQ(domains.size(), 0);
  EXPECT_EQ(domain_alias.size(), 0);
}

TEST_F(create_domains, names_of_other_domains_are_refused_own_ones_kept) {
  int a = create_domain(session, str("a.example"), str("shared.example"));
  ASSERT_NE(a, 0);
  session.variables.clear();
  EXPECT_EQ(create_domain(session, str("b.example"), str("shared.example")), 0);
  EXPECT_TRUE(var_true("dom_exists"));
  EXPECT_EQ(create_domain(session, str("Shared.example"), str()), 0);

  // Changing domain a: its own names are fine, the set is replaced, the
  // star codes stay as they were.
  domains.set(a, col_code_park, str("*11"), true, false);
  session.variables.clear();
  session.variable(str("domain")) = str(a, 1);
  EXPECT_EQ(create_domain(session, str("shared.example"), str("new.example")),
            a);
  EXPECT_EQ(alias_names(a),
            (std::vector<std::string>{"shared.example", "new.example"}));
  EXPECT_EQ(domains.get(a, col_name), str("shared.example"));
  EXPECT_EQ(domains.get(a, col_code_park), str("*11"));
  EXPECT_EQ(find_domain_exact(str("a.example")), 0);
  EXPECT_EQ(session.variables[str("primary_name")], str("shared.example"));
  EXPECT_EQ(domains.size(), 1);
}

}  // namespace
