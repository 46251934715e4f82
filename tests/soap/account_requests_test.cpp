// Extension and paging accounts through the SOAP requests.
#include "soap/account_requests.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/pbx_config.h"
#include "bus/envelope.h"
#include "config/name_lookups.h"

namespace {

using account_requests = pbx_config;

// Sends request content as plain strings to the account handlers, compares the whole text they
// return, and then looks into the tables for the effect. The pbx_config fixture supplies the
// tables, the domains, the prepared accounts in ext and the log that logged_at searches. Steps
// within one test build on each other: a row made by one request is what the next one finds,
// refuses to duplicate or deletes. Expected answers are built with soap_envelope too, so what is
// spelled out here is the element inside the envelope, not the envelope itself.
std::string txt(const str& t) { return std::string(t.data(), t.length()); }

std::string wrapped(const std::string& element) {
  return txt(soap_envelope(str(element.c_str())));
}

std::string call(str (*op)(const str&), const std::string& content) {
  return txt(op(str(content.c_str())));
}

// The shape of answers that report only success or failure. The name fills both the opening and
// the closing tag, so a test passes it once and without the prefix.
std::string ok_answer(const char* name, bool ok) {
  return wrapped(std::string("<qmx:") + name + "><Ok>" +
                 (ok ? "true" : "false") + "</Ok></qmx:" + name + ">");
}

// A created account answers its row number in users. A refused creation has the same shape with an
// Index of 0, as the cases of a taken number and a missing Domain show.
std::string index_answer(const char* name, int n) {
  return wrapped(std::string("<qmx:") + name + "><Index>" + std::to_string(n) +
                 "</Index></qmx:" + name + ">");
}

TEST_F(account_requests, create_and_delete_extension) {
  // Read before the request, because the new account must take exactly this number; a row added in
  // between would shift it.
  int next = users.next_row_number();
  // Id and Nonesuch travel with valid fields to show that parameters which cannot be set do not
  // stop the creation: the account is made, 99 does not become its id, and both names are logged
  // in lower case.
  EXPECT_EQ(call(api_create_extension,
                 "<Extension>206</Extension><Domain>d1.example</Domain>"
                 "<Password>pw6</Password><Param1>p1</Param1><Id>99</Id>"
                 "<Nonesuch>x</Nonesuch>"),
            index_answer("CreateExtensionResponse", next));
  int account = find_account(d1, str("206"), false);
  ASSERT_EQ(account, next);
  EXPECT_EQ(txt(users.get(account, col_param1)), "p1");
  EXPECT_EQ(txt(get_extension_setting(account, col_password)), "pw6");
  EXPECT_NE(txt(users.get(account, col_id)), "99");
  EXPECT_TRUE(logged_at("Unknown parameter id", 5));
  EXPECT_TRUE(logged_at("Unknown parameter nonesuch", 5));
  EXPECT_EQ(call(api_create_extension,
                 "<Extension>206</Extension><Domain>d1.example</Domain>"),
            index_answer("CreateExtensionResponse", 0));
  EXPECT_TRUE(logged_at("User already exists 206", 5));
  // 207 is not taken, so the 0 here comes from the missing Domain and not from a duplicate.
  EXPECT_EQ(call(api_create_extension, "<Extension>207</Extension>"),
            index_answer("CreateExtensionResponse", 0));
  EXPECT_TRUE(logged_at("Invalid SOAP message", 5));
  // The later Extension before Domain counts; one after both is not read.
  EXPECT_EQ(call(api_delete_extension,
                 "<Extension>999</Extension><Extension>206</Extension>"
                 "<Domain>d1.example</Domain><Extension>201</Extension>"),
            ok_answer("DeleteExtensionResponse", true));
  // The variable still holds the row found after the creation, so this shows that 206 was the
  // account removed. 201 comes after the Domain in the request and has to survive.
  EXPECT_FALSE(users.row_exists(account));
  EXPECT_NE(find_account(d1, str("201"), false), 0);
  // A repeated delete is not treated as done already: with 206 gone the same request answers
  // false.
  EXPECT_EQ(call(api_delete_extension,
                 "<Extension>206</Extension><Domain>d1.example</Domain>"),
            ok_answer("DeleteExtensionResponse", false));
  EXPECT_TRUE(logged_at("User does not exist", 5));
}

TEST_F(account_requests, paging_accounts_are_their_own_kind) {
  int next = users.next_row_number();
  EXPECT_EQ(call(api_create_paging,
                 "<Name>300</Name><Domain>d1.example</Domain><Ext>201 202"
                 "</Ext><Mode>page</Mode>"),
            index_answer("CreatePagingResponse", next));
  // A paging account consists of two rows: the one in users, whose number was answered, and one in
  // hoots, whose number stands in col_id of the first. Ext and Mode are kept in the second.
  int row = users.get(next, col_id).to_int();
  EXPECT_EQ(txt(hoots.get(row, col_ext)), "201 202");
  EXPECT_EQ(txt(hoots.get(row, col_mode)), "page");
  EXPECT_TRUE(logged_at("Other parameter ext, 201 202", 9));
  // 300 exists in this domain, but asking for it as an extension must answer false and leave its
  // row alone; the paging request below is the one that removes it.
  EXPECT_EQ(call(api_delete_extension,
                 "<Extension>300</Extension><Domain>d1.example</Domain>"),
            ok_answer("DeleteExtensionResponse", false));
  EXPECT_TRUE(users.row_exists(next));
  EXPECT_EQ(
      call(api_delete_paging, "<Name>300</Name><Domain>d1.example</Domain>"),
      ok_answer("DeletePagingResponse", true));
  EXPECT_FALSE(users.row_exists(next));
}

TEST_F(account_requests, set_extension_parameter_cases) {
  const char* r = "SetExtensionParameterResponse";
  // The starting credit makes the sum visible: 1.5 plus 2.25 gives 3.75, so add-credit adds to the
  // stored value and does not replace it.
  users.set(ext[1], col_credit, str("1.5"), true, false);
  EXPECT_EQ(call(api_set_extension_parameter,
                 "<Extension>201@d1.example</Extension><Parameter>add-credit"
                 "</Parameter><Value>2.25</Value>"),
            ok_answer(r, true));
  EXPECT_EQ(txt(users.get(ext[1], col_credit)), "3.75");
  EXPECT_EQ(call(api_set_extension_parameter,
                 "<Extension>100@d1.example</Extension><Parameter>first_name"
                 "</Parameter><Value>x</Value>"),
            ok_answer(r, false));
  // This parameter is accepted in capitals and without a Value element.
  EXPECT_EQ(call(api_set_extension_parameter,
                 "<Extension>201@d1.example</Extension><Parameter>CHECK-SYNC"
                 "</Parameter>"),
            ok_answer(r, true));
  int plan = dial_plan.new_row(false);
  dial_plan.set(plan, col_name, str("Plan"), false, false);
  // The plan has to belong to d1, the domain of account 201, because the request gives only a plan
  // name and the name is looked up in that domain.
  dial_plan.set(plan, col_domain, str(d1, 1), true, false);
  // Setting dial_plan answers an element without Ok, whether the plan was found or not. The two
  // cases below can be told apart only by the stored column and the log.
  std::string empty = wrapped(
      "<qmx:SetExtensionParameterResponse>"
      "</qmx:SetExtensionParameterResponse>");
  EXPECT_EQ(call(api_set_extension_parameter,
                 "<Extension>201@d1.example</Extension><Parameter>dial_plan"
                 "</Parameter><Value>Plan</Value>"),
            empty);
  // The request names the plan, while the account must end up with the row number of that plan.
  EXPECT_EQ(users.get(ext[1], col_dial_plan).to_int(), plan);
  EXPECT_EQ(call(api_set_extension_parameter,
                 "<Extension>201@d1.example</Extension><Parameter>dial_plan"
                 "</Parameter><Value>None</Value>"),
            empty);
  EXPECT_TRUE(logged_at(
      "SetExtensionParameterRequest: Dial plan None not found in domain "
      "d1.example",
      4));
}

TEST_F(account_requests, reset_keeps_the_credentials_only_when_asked) {
  for (const char* keep : {"TRUE", ""}) {
    // Set again on each pass, since the reset of the first pass has cleared the first name by the
    // time the second starts.
    set_extension(ext[3], col_password, "pw");
    set_extension(ext[3], col_mac, "00AABBCCDDEE");
    set_extension(ext[3], col_first_name, "Ann");
    EXPECT_EQ(call(api_reset_extension_parameter,
                   std::string("<Extension>203@d1.example</Extension>"
                               "<KeepPassword>") +
                       keep + "</KeepPassword>"),
              ok_answer("ResetExtensionParameterResponse", true));
    // For the empty string the first character is the terminating zero, so kept is true on the
    // pass with TRUE and false on the other.
    bool kept = keep[0] != 0;
    EXPECT_EQ(txt(get_extension_setting(ext[3], col_password)),
              kept ? "pw" : "");
    EXPECT_EQ(txt(get_extension_setting(ext[3], col_mac)),
              kept ? "00AABBCCDDEE" : "");
    EXPECT_EQ(txt(get_extension_setting(ext[3], col_first_name)), "");
    // The test itself never sets this column. After a reset that keeps the credentials it must
    // read as the text false, after a full one it must be empty.
    EXPECT_EQ(txt(get_extension_setting(ext[3], col_name_use)),
              kept ? "false" : "");
  }
}

TEST_F(account_requests, registrations_are_listed_escaped) {
  int row = registrations.new_row(false);
  registrations.set(row, col_fuser, str(ext[4], 1), false, false);
  registrations.set(row, col_tuser, str(ext[4], 1), false, false);
  registrations.set(row, col_contact, str("<sip:204@127.0.0.1>"), false, false);
  registrations.set(row, col_user_agent, str("a<b&\"c"), true, false);
  // The counterpart of the first row: its event takes the place of REGISTER as Type, the unset
  // contact and user agent still give empty elements, and with 0 in col_tuser no Target element is
  // expected.
  int second = registrations.new_row(false);
  registrations.set(second, col_fuser, str(ext[4], 1), false, false);
  registrations.set(second, col_event, str("dialog"), false, false);
  registrations.set(second, col_tuser, str("0"), true, false);
  EXPECT_EQ(
      call(api_get_registrations,
           "<Extension>204</Extension><Domain>d1.example</Domain>"),
      wrapped("<qmx:GetRegResponse><Registration><Type>REGISTER</Type>"
              "<Target>204</Target><Contact>&lt;sip:204@127.0.0.1&gt;"
              "</Contact><Device>a&lt;b&amp;&quot;c</Device></Registration>"
              "<Registration><Type>dialog</Type><Contact></Contact><Device>"
              "</Device></Registration></qmx:GetRegResponse>"));
  const char* r = "GetRegResponse";
  // A failure answers Ok with false in the response element that otherwise holds the list. The
  // three causes tried are a missing Domain, an unknown domain and an unknown account.
  EXPECT_EQ(call(api_get_registrations, "<Extension>204</Extension>"),
            ok_answer(r, false));
  EXPECT_EQ(call(api_get_registrations,
                 "<Extension>204</Extension><Domain>nowhere</Domain>"),
            ok_answer(r, false));
  EXPECT_TRUE(logged_at("Worng domain name (nowhere)", 5));
  EXPECT_EQ(call(api_get_registrations,
                 "<Extension>299</Extension><Domain>d1.example</Domain>"),
            ok_answer(r, false));
  EXPECT_TRUE(logged_at("User (299) not found", 5));
}

}  // namespace
