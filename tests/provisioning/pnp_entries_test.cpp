// The plug-and-play file: its schema element by element, reloads, the
// file-name patterns, the vendors of MAC prefixes and phone user agents.
#include <gtest/gtest.h>

#include <string>

#include "../support/pbx_config.h"
#include "config/schema.h"
#include "provisioning/plug_and_play.h"

namespace {

// Feeds plug-and-play texts to load_pnp_entries and checks what it leaves in shared tables: file
// entries, user agent patterns, MAC prefixes and pnp_parms rows. The lookups by file name, MAC and
// user agent read those same tables, so a load comes first unless an empty table is the case under
// test. The first three tables are globals that outlive a test, and a reload adds to the file
// entries instead of replacing them, so reset clears them before and after each test.
struct PnpEntries : pbx_config {
  void SetUp() override {
    pbx_config::SetUp();
    reset();
  }
  void TearDown() override {
    reset();
    pbx_config::TearDown();
  }
  static void reset() {
    pnp_entries.clear();
    pnp_user_agents.clear();
    pnp_mac_ranges.clear();
  }
  // Tells a missing row from an empty value: find gives 0 for an unknown name, and the answer is
  // then the marker text, not an empty string.
  std::string parm(const char* name, const str& column) {
    int row = pnp_parms.find(col_name, str(name));
    return row ? s(pnp_parms.get(row, column)) : std::string("<none>");
  }
};

// Packs in what the loader has to cope with: tags in either case, stray spaces in lists, an XML
// entity, a parameter placed before its file's pattern, protocols it does not know and a MAC range
// without vendor. The tests below count on its 2 files, 2 agents and 3 usable prefixes, so a
// change here changes those numbers.
const char* const sample =
    "<?xml version=\"1.0\"?>\n"
    "<plug-and-play>\n"
    " <FILE name=\"a.cfg\" encoding=\"xml\">\n"
    "  <Pattern>a############.cfg</Pattern>\n"
    "  <vendor>Acme</vendor>\n"
    "  <protocol> TFTP, http</protocol>\n"
    "  <pnp-vendor>acme</pnp-vendor><pnp-model>m1</pnp-model>\n"
    "  <pnp-version>1\\..*</pnp-version>\n"
    "  <pnp-url>{http-url}/a{mac}.cfg</pnp-url>\n"
    "  <pnp-content-type>application/url</pnp-content-type>\n"
    "  <parameter name=\"acme_x\"><value>v&amp;1</value>"
    "<display>X</display></parameter>\n"
    "  <parameter name=\"acme_nodisplay\"><value>v</value></parameter>\n"
    " </FILE>\n"
    " <file name=\"b.cfg\">\n"
    "  <parameter name=\"novendor\"><display>Lonely</display></parameter>\n"
    "  <pattern>b??.cfg</pattern>\n"
    "  <protocol>ftp, gopher</protocol>\n"
    " </file>\n"
    " <http><ua>Acme[Pp]hone</ua><UA>/^Other.*/x/</UA></http>\n"
    " <mac-range vendor=\"Acme\">000B82 0004f2  00AABB</mac-range>\n"
    " <mac-range>111111</mac-range>\n"
    "</plug-and-play>\n";

TEST_F(PnpEntries, ReadsTheSchema) {
  load_pnp_entries(str(sample));
  ASSERT_EQ(pnp_entry_count(), 2);
  const pnp_entry& a = pnp_entries[str("a.cfg")];
  EXPECT_EQ(s(a.encoding), "xml");
  EXPECT_EQ(s(a.pattern), "a############.cfg");
  EXPECT_EQ(s(a.vendor), "Acme");
  // The list " TFTP, http" is trimmed and compared without regard to case. Once a file names
  // protocols, the ones left out are off, hence no https.
  EXPECT_TRUE(a.tftp);
  EXPECT_TRUE(a.http);
  EXPECT_FALSE(a.https);
  EXPECT_EQ(s(a.pnp_model), "m1");
  EXPECT_EQ(s(a.pnp_url), "{http-url}/a{mac}.cfg");
  EXPECT_EQ(s(a.pnp_content_type), "application/url");
  const pnp_entry& b = pnp_entries[str("b.cfg")];
  EXPECT_FALSE(b.tftp || b.http || b.https);  // no name it knows
  EXPECT_EQ(pnp_user_agent_count(), 2);
  // All three come from the Acme range, whose prefixes are split at runs of spaces. The range
  // without a vendor adds nothing, so 111111 is not counted.
  EXPECT_EQ(pnp_mac_ranges.size(), 3u);
  EXPECT_EQ(s(pnp_mac_ranges[str("0004f2")]), "Acme");  // kept as written
  // Parameters: a display and a vendor make a row; no display, none; a
  // display without vendor is logged.
  EXPECT_EQ(parm("acme_x", col_value), "v&1");
  EXPECT_EQ(parm("acme_x", col_vendor), "Acme");
  EXPECT_EQ(parm("acme_x", col_active), "true");
  EXPECT_EQ(parm("acme_nodisplay", col_value), "<none>");
  EXPECT_EQ(parm("novendor", col_value), "<none>");
  EXPECT_EQ(count_log("No vendor specified for parameter Lonely"), 1);
}

TEST_F(PnpEntries, NoProtocolMeansAllThree) {
  // A missing protocol element is not the same as one with only unknown names: this file is
  // offered over all three protocols, b.cfg in the sample over none.
  load_pnp_entries(
      str("<plug-and-play><file name=\"c\"><pattern>c</pattern></file>"
          "</plug-and-play>"));
  EXPECT_EQ(s(pnp_find_entry(str("c"), str("tftp"))), "c");
  EXPECT_EQ(s(pnp_find_entry(str("c"), str("http"))), "c");
  EXPECT_EQ(s(pnp_find_entry(str("c"), str("https"))), "c");
}

TEST_F(PnpEntries, ReloadsKeepEntriesAndFollowTheFile) {
  load_pnp_entries(str(sample));
  int row = pnp_parms.find(col_name, str("acme_x"));
  // Stands for a value changed after the load; the later reload carries "new" for the same
  // parameter and must not overwrite it.
  pnp_parms.set(row, col_value, str("edited"), true, false);
  // Texts that change nothing: another root, empty, truncated.
  for (const char* bad : {"<other><file name=\"z\"/></other>", "",
                          "<plug-and-play><file name=\"z\"><pattern>z"}) {
    // A text has to be refused before it touches a table. The truncated one already names a file z
    // with a pattern, and storing entries while parsing would raise the count to 3.
    load_pnp_entries(str(bad));
    EXPECT_EQ(pnp_entry_count(), 2) << bad;
    EXPECT_EQ(pnp_user_agent_count(), 2) << bad;
    EXPECT_EQ(parm("acme_x", col_active), "true") << bad;
  }
  load_pnp_entries(
      str("<plug-and-play><file name=\"n\"><vendor>V</vendor>"
          "<parameter name=\"acme_x\"><value>new</value><display>Y</display>"
          "</parameter></file></plug-and-play>"));
  // The file n has no pattern and is counted all the same: 2 kept and 1 new make 3.
  EXPECT_EQ(pnp_entry_count(), 3);  // a.cfg and b.cfg stay findable
  EXPECT_EQ(s(pnp_find_entry(str("a0123456789AB.cfg"), str("tftp"))), "a.cfg");
  EXPECT_EQ(pnp_user_agent_count(), 0);  // no "http": emptied
  EXPECT_TRUE(pnp_mac_ranges.empty());
  EXPECT_EQ(parm("acme_x", col_value), "edited");  // only marked active
  EXPECT_EQ(parm("acme_x", col_display), "X");
  EXPECT_EQ(parm("acme_x", col_active), "true");
  // An empty but well-formed root is a valid file without parameters, unlike the refused texts
  // above. The row of acme_x stays and only turns inactive.
  load_pnp_entries(str("<plug-and-play/>"));
  EXPECT_EQ(parm("acme_x", col_active), "false");
}

TEST_F(PnpEntries, NamePatterns) {
  // In a pattern, # takes one hexadecimal digit of either case and ? takes one character, even a #
  // or ? in the name. Each wildcard uses up exactly one character, so twelve # signs refuse both
  // 11 and 13 digits.
  struct row {
    const char *name, *pattern;
    bool match;
  } rows[] = {
      {"a0123456789ab.cfg", "a############.cfg", true},
      {"a0123456789AB.cfg", "a############.cfg", true},
      {"a0123456789a.cfg", "a############.cfg", false},    // 11 digits
      {"a0123456789abc.cfg", "a############.cfg", false},  // 13 digits
      {"a0123456789aG.cfg", "a############.cfg", false},   // G is no digit
      {"x#", "x?", true},
      {"x?", "x?", true},
      {"X1", "x?", false},  // case matters outside the wildcards
      {"", "", true},
  };
  for (const row& r : rows)
    EXPECT_EQ(pnp_name_matches(str(r.name), str(r.pattern)), r.match)
        << r.name << " " << r.pattern;
}

TEST_F(PnpEntries, FirstMatchingEntryDecides) {
  load_pnp_entries(
      str("<plug-and-play>"
          "<file name=\"1first\"><pattern>x??.cfg</pattern>"
          "<protocol>tftp</protocol></file>"
          "<file name=\"2second\"><pattern>x??.cfg</pattern></file>"
          "<file name=\"0nopattern\"></file>"
          "</plug-and-play>"));
  EXPECT_EQ(s(pnp_find_entry(str("x12.cfg"), str("tftp"))), "1first");
  EXPECT_EQ(s(pnp_find_entry(str("x12.cfg"), str("http"))), "");
  EXPECT_EQ(s(pnp_find_entry(str("y12.cfg"), str("tftp"))), "");
  // pnp_name_matches accepts an empty name with an empty pattern, yet the entry without a pattern
  // must not be found this way.
  EXPECT_EQ(s(pnp_find_entry(str(""), str("tftp"))), "");
}

TEST_F(PnpEntries, VendorsAndUserAgents) {
  EXPECT_FALSE(pnp_known_user_agent(str("AcmePhone 1.0")));  // empty list
  load_pnp_entries(str(sample));
  // The first six characters are put in upper case before the lookup: 000b821a2b3c becomes 000B82,
  // which is in the table. The prefix 0004f2 was stored in lower case, so the key 0004F2 misses
  // it.
  EXPECT_EQ(s(vendor_for_mac(str("000b821a2b3c"))), "Acme");
  EXPECT_EQ(s(vendor_for_mac(str("000B821A2B3C"))), "Acme");
  EXPECT_EQ(s(vendor_for_mac(str("0004F2112233"))), "");  // lower-case prefix
  // A short address does not match the beginning of a longer prefix: the table has 00AABB, and
  // 00AA is unknown until the next line adds it.
  EXPECT_EQ(s(vendor_for_mac(str("00AA"))), "");
  pnp_mac_ranges[str("00AA")] = str("Short");
  EXPECT_EQ(s(vendor_for_mac(str("00aa"))), "Short");  // looked up whole
  // The pattern may match anywhere in the text, so words in front of the phone's name do no harm.
  EXPECT_TRUE(pnp_known_user_agent(str("Firmware AcmePhone 1.0")));
  EXPECT_TRUE(pnp_known_user_agent(str("Other 2")));  // substitution rule
  EXPECT_FALSE(pnp_known_user_agent(str("Mozilla/5.0")));
}

}  // namespace
