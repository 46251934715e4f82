// Zone texts of pages, domains, accounts and phones.
#include <gtest/gtest.h>

#include "../config/account_fixture.h"
#include "config/account_lookups.h"
#include "config/time_zones.h"
#include "foundation/host_network.h"
#include "foundation/ip_address.h"
#include "foundation/timezone.h"
#include "provisioning/phone_time.h"
#include "web/dictionary.h"
#include "web/http_session.h"
#include "web/zone_select.h"

namespace {

// Checks how time zones are parsed, offered in a select box, resolved for domains and accounts,
// and turned into the parameters phones ask for. The sample holds four contrasting zones: B
// changes on the last week of a month, A has no daylight saving, N lies west of GMT and uses
// numbered weeks, and D changes on fixed dates. The fixture parses it into the shared zone_map and
// loads matching labels before each test, and clears both afterwards. The later tests then read
// zones by name through the page, lookup and phone functions.
const char* zone_file =
    "<?xml version=\"1.0\"?>\r\n"
    "<timezones>"
    "<zone "
    "name=\"Zone/B\"><gmt_offset>3600</gmt_offset><dst_offset>3600</dst_offset>"
    "<dst_start_month>3</dst_start_month><dst_start_day_of_week>1</"
    "dst_start_day_of_week>"
    "<dst_start_week_of_month>last</"
    "dst_start_week_of_month><dst_start_time>2:00</dst_start_time>"
    "<dst_stop_month>10</dst_stop_month><dst_stop_day_of_week>1</"
    "dst_stop_day_of_week>"
    "<dst_stop_week_of_month>last</dst_stop_week_of_month><dst_stop_time>3:00</"
    "dst_stop_time>"
    "<tz-vendor>CET-1CEST</tz-vendor></zone>"
    "<zone "
    "name=\"Zone/A\"><gmt_offset>19800</gmt_offset><dst_offset>0</dst_offset></"
    "zone>"
    "<zone "
    "name=\"Zone/N\"><gmt_offset>-12600</gmt_offset><dst_offset>3600</"
    "dst_offset>"
    "<dst_start_month>3</dst_start_month><dst_start_day_of_week>1</"
    "dst_start_day_of_week>"
    "<dst_start_week_of_month>2</dst_start_week_of_month><dst_start_time>2:00</"
    "dst_start_time>"
    "<dst_stop_month>11</dst_stop_month><dst_stop_day_of_week>7</"
    "dst_stop_day_of_week>"
    "<dst_stop_week_of_month>1</dst_stop_week_of_month><dst_stop_time>1:30</"
    "dst_stop_time></zone>"
    "<zone "
    "name=\"Zone/D\"><gmt_offset>1800</gmt_offset><dst_offset>7200</dst_offset>"
    "<dst_start_month>4</dst_start_month><dst_start_day>2</"
    "dst_start_day><dst_start_time>1:30</dst_start_time>"
    "<dst_stop_month>9</dst_stop_month><dst_stop_day>9</"
    "dst_stop_day><dst_stop_time>2:00</dst_stop_time></zone>"
    "</timezones>";

struct zone_texts : account_fixture {
  void SetUp() override {
    account_fixture::SetUp();
    // zone_map is shared, so zones loaded earlier would show up as extra options in the exact
    // markup comparison.
    zone_map.clear();
    timezones_parse(str(zone_file));
    // Must equal the section name in the first column of the dictionary below, or the labels are
    // not found.
    zone_dictionary = str("tz");
    dictionary_clear();
    // Columns are separated by tabs, and a row with a blank first column stays in the section
    // above, here tz. Zone/A has no German text, so a German page falls back to "A time"; Zone/N
    // and Zone/D have no row and get an empty label.
    dictionary_parse(
        str("S\tI\ten\tde\n"
            "tz\tZone/B\tB time\tB-Zeit\n"
            "\tZone/A\tA time\t\n"
            "\tnone\t(none)\t(keine)\n"));
  }
  void TearDown() override {
    dictionary_clear();
    zone_map.clear();
    // zone_dictionary outlives the fixture, so the name is put back for tests that run later.
    zone_dictionary = str("timezones.xml");
    account_fixture::TearDown();
  }
  // The address matters to ntp-adr, which depends on the phone asking; the other parameters are
  // requested without one.
  str pnp(const char* zone, const char* parameter, const str& address = str()) {
    return pnp_time_parameters(str(zone), str(parameter), address);
  }
};

TEST_F(zone_texts, select_box_markup) {
  http_session session;
  set_setting_raw(177, str("Zone/A"));
  // Options keep the order of the zone file, and GMT follows although the file does not define it.
  // The label key none is translated to "(keine)" and heads the list with an empty value.
  EXPECT_EQ(
      zone_select_html(session, str("timezone"), str("none"), str("de")),
      str("<SELECT id=\"timezone\" name=\"timezone\" class=\"cselectText\">"
          "<OPTION value=\"\">(keine)</OPTION>\r\n"
          "<OPTION value=\"Zone/B\">B-Zeit</OPTION>\r\n"
          "<OPTION value=\"Zone/A\" selected>A time</OPTION>\r\n"
          "<OPTION value=\"Zone/N\"></OPTION>\r\n"
          "<OPTION value=\"Zone/D\"></OPTION>\r\n"
          "<OPTION value=\"GMT\"></OPTION>\r\n"
          "</SELECT>"));

  // Not a setting key: a table reference in the page's session; no empty
  // choice without a label.
  int d = add_domain("pbx.example");
  domains.set(d, col_tz, str("Zone/N"), true, false);
  // The reference reads table, column, session variable: domains:tz:dom takes the row number from
  // dom and selects the value of col_tz in that row.
  session.variable(str("dom")) = str(d, 1);
  str html = zone_select_html(session, str("domains:tz:dom"), str(), str("en"));
  EXPECT_EQ(html.find(str("<SELECT id=\"domains:tz:dom\" "
                          "name=\"domains:tz:dom\" class=\"cselectText\">"
                          "<OPTION value=\"Zone/B\">")),
            0);
  EXPECT_GE(html.find(str("<OPTION value=\"Zone/N\" selected></OPTION>\r\n")),
            0);
  EXPECT_EQ(html.find(str("value=\"\"")), -1);
  EXPECT_EQ(html.find(str("Zone/B\" selected")), -1);
}

// Goes from the general to the specific: the setting, then the domain, then the extension. Each
// step leaves the earlier values in place, so the result shows which level wins.
TEST_F(zone_texts, zone_of_domain_and_account) {
  int d = add_domain("pbx.example");
  int u = add_extension(d, {"40"});
  // The user row and the extension row are different; col_id of the user leads to the extension
  // that holds the account's own zone.
  int ext = users.get(u, col_id).to_int();
  set_setting_raw(177, str("Zone/A"));
  EXPECT_EQ(default_time_zone(), str("Zone/A"));
  EXPECT_EQ(domain_time_zone(d), str("Zone/A"));
  EXPECT_EQ(account_time_zone(u), str("Zone/A"));
  domains.set(d, col_tz, str("Zone/B"), false, false);
  EXPECT_EQ(domain_time_zone(d), str("Zone/B"));
  EXPECT_EQ(account_time_zone(u), str("Zone/B"));
  extensions.set(ext, col_tz, str("Zone/N"), false, false);
  EXPECT_EQ(account_time_zone(u), str("Zone/N"));
  // Row 0 is no account, so neither a domain nor an extension applies and the default is returned.
  EXPECT_EQ(account_time_zone(0), str("Zone/A"));
}

TEST_F(zone_texts, phone_parameters) {
  // Adds to the zones from SetUp instead of replacing them, as the cases below still use those. At
  // -1800 seconds the hour part is 0, so the minus sign must be kept separately to give -0:30 and
  // not 0:30.
  timezones_parse(
      str("<timezones><zone "
          "name=\"Zone/M\"><gmt_offset>-1800</gmt_offset></zone></timezones>"));
  struct {
    // A name that is not loaded, such as Nowhere, yields an empty text, not the values of some
    // default zone.
    const char* zone;
    // Names match in any letter case, and words after a blank are arguments. "gmt-hour 12" adds 12
    // to the offset, so Zone/B gives 1 + 12 = 13. "dst-enable yes" names the text for on,
    // otherwise 1. For enum the first word is the fallback and the rest are zone=text pairs,
    // URL-decoded: "Berlin+West%26more" becomes "Berlin West&more".
    const char* parameter;
    // Formats number things differently. Weekday 1 in the file becomes 7 in dst-tarn and 7 becomes
    // 6, while "last" becomes week 5 there, -1 in dst-spa and 9 in dst-stop-week. dst-spa gives
    // the saving in hours, so 7200 seconds is save=2, and weekday 0 marks a fixed date.
    const char* expected;
  } cases[] = {
      {"Zone/A", "gmt-offset", "19800"},
      {"Zone/A", "GMT-OFFSET", "19800"},
      {"Zone/A", "gmt-hourminute", "5:30"},
      {"Zone/N", "gmt-hourminute", "-3:30"},
      {"Zone/B", "gmt-string", "GMT+01:00"},
      {"Zone/N", "gmt-string", "GMT-03:30"},
      {"Zone/M", "gmt-hourminute", "-0:30"},
      {"Zone/M", "gmt-string", "GMT-00:30"},
      {"Zone/B", "dst-fixed", "0"},
      {"Zone/D", "dst-fixed", "1"},
      {"Zone/B", "dst-start-month", "3"},
      {"Zone/B", "dst-start-day", ""},
      {"Zone/D", "dst-start-day", "2"},
      {"Zone/B", "dst-start-day0", "0"},
      {"Zone/D", "dst-start-dayp", "8"},
      {"Zone/B", "dst-start-dayp", ""},
      {"Zone/D", "dst-stop-dayp", ""},  // day 9
      {"Zone/D", "dst-start-hour", "1"},
      {"Zone/D", "dst-start-time", "01:30"},
      {"Zone/N", "dst-stop-time", "01:30"},
      {"Zone/N", "dst-stop-wday", "7"},
      {"Zone/B", "dst-start-last", "1"},
      {"Zone/N", "dst-start-last", "0"},
      {"Zone/B", "dst-stop-week", "9"},
      {"Zone/B", "dst-tarn", "3600 3.5.7 2:0:0 10.5.7 3:0:0"},
      {"Zone/N", "dst-tarn", "3600 3.2.7 2:0:0 11.1.6 1:30:0"},
      {"Zone/D", "dst-tarn", "7200 2.4 1:30:0 9.9 2:0:0"},
      {"Zone/A", "dst-tarn", ""},
      {"Zone/B", "dst-spa", "start=3/-1/7/2:0;end=10/-1/7/3:0;save=1"},
      {"Zone/D", "dst-spa", "start=4/2/0/1:30;end=9/9/0/2:0;save=2"},
      {"Zone/A", "dst-spa", ""},
      {"Zone/B", "dst-enable yes", "yes"},
      {"Zone/B", "DST-ENABLE", "1"},
      {"Zone/A", "dst-enable yes", "0"},
      {"Zone/B", "gmt-hour 12", "13"},
      {"Zone/N", "gmt-hour", "-3"},
      {"Zone/D", "gmt-hour-m3", "15"},
      {"Zone/A", "gmt-hour-m3", "23"},
      {"Zone/N", "gmt-hour-m3", "8"},
      {"Zone/B", "enum 0 zone/b=Berlin+West%26more zone/a=x",
       "Berlin West&more"},
      {"Zone/N", "enum De%2Bf zone/b=1", "De+f"},
      {"Zone/B", "tz-vendor", "CET-1CEST"},
      {"Zone/B", "no-such", ""},
      {"Nowhere", "gmt-offset", ""},
  };
  // The message after << is built only when a case fails; it names the zone and parameter, since
  // all cases share this one line.
  for (auto& c : cases)
    EXPECT_EQ(pnp(c.zone, c.parameter), str(c.expected))
        << c.zone << " " << c.parameter << ": "
        << pnp(c.zone, c.parameter).c_str();
}

TEST_F(zone_texts, ntp_address_toward_the_phone) {
  str phone4 = ip_from_text(str("192.0.2.7")),
      local4 = ip_from_text(str("192.0.2.1"));
  str phone6 = ip_from_text(str("2001:db8::7")),
      local6 = ip_from_text(str("2001:db8::1"));
  // Seeds the local address for each phone, so the result does not depend on the network of the
  // machine running the test. The map is shared, hence the lock.
  mutex_ip.lock();
  local_ip_cache[phone4] = local4;
  local_ip_cache[phone6] = local6;
  mutex_ip.unlock();
  // A numeric port makes the answer the local address seen by that phone. 123 is the standard NTP
  // port and is left off; another port is appended, with brackets around IPv6 so its colons stay
  // apart from the port. A port like "x1" is not a number, so the configured server name is used.
  struct {
    const char* port;
    const str* phone;
    const char* expected;
  } cases[] = {
      {"123", &phone4, "192.0.2.1"},
      {"123", &phone6, "2001:db8::1"},
      {"1123", &phone6, "[2001:db8::1]:1123"},
      {"1123", &phone4, "192.0.2.1:1123"},
      {"", &phone4, "ntp.example"},
      {"x1", &phone4, "ntp.example"},
  };
  set_setting_raw(178, str("ntp.example"));
  for (auto& c : cases) {
    set_setting_raw(179, str(c.port));
    EXPECT_EQ(pnp("Zone/A", "ntp-adr", *c.phone), str(c.expected)) << c.port;
  }
  // Removes the seeded addresses for later tests. EXPECT_EQ does not leave the function, so this
  // runs even after a failed case.
  ip_cache_clear();
}

}  // namespace
