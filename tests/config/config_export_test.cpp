#include <gtest/gtest.h>

#include <string>

#include "../support/work_dir.h"
#include "config/schema.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "config/table.h"
#include "foundation/files.h"

namespace {

std::string text_of(const str& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.length());
}

class ConfigExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    config_tables_setup();
    settings_assign_defaults();
  }
  // Writes the export to a file for xmllint and returns its text.
  std::string export_to_file() {
    str doc = export_configuration();
    EXPECT_TRUE(write_file(doc, str("export.xml")));
    return text_of(doc);
  }
  work_dir dir;
};

TEST_F(ConfigExportTest, SettingsThenNineteenTablesInOrder) {
  set_setting_raw(114, str("ULAW x"));
  set_setting_raw(22, str("false"));
  std::string doc = export_to_file();
  const std::string head =
      "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n<Config>"
      "<SetSetting name=\"log_level\">5</SetSetting>"
      "<SetSetting name=\"log_filename\"></SetSetting>";
  EXPECT_EQ(doc.substr(0, head.size()), head);
  EXPECT_EQ(doc.substr(doc.size() - 9), "</Config>");
  EXPECT_NE(doc.find("<SetSetting name=\"log_event_tftp\">true</SetSetting>"
                     "<SetSetting name=\"\">false</SetSetting>"),
            std::string::npos);
  EXPECT_NE(doc.find("<SetSetting name=\"\">true</SetSetting>"),
            std::string::npos);
  // The stored text, not the normal form of get_setting.
  EXPECT_NE(
      doc.find("<SetSetting name=\"codec_preference\">ULAW x</SetSetting>"),
      std::string::npos);

  EXPECT_EQ(command_output("xmllint --noout export.xml 2>&1"), "");
  EXPECT_EQ(
      command_output("xmllint --xpath 'count(/Config/SetSetting)' export.xml"),
      "197");
  EXPECT_EQ(
      command_output("xmllint --xpath 'count(/Config/DeleteTable)' export.xml"),
      "19");
  EXPECT_EQ(
      command_output("xmllint --xpath 'count(/Config/SetEntry)' export.xml"),
      "0");
  EXPECT_EQ(command_output("xmllint --xpath '/Config/DeleteTable/@table' "
                           "export.xml | tr -d ' \\n'"),
            "table=\"domains\"table=\"domain_alias\"table=\"users\"table="
            "\"user_alias\""
            "table=\"extensions\"table=\"attendants\"table="
            "\"callingcards\"table=\"hunts\""
            "table=\"hoots\"table=\"srvflags\"table=\"ivrnodes\"table=\"acds\""
            "table=\"conferences\"table=\"dial_plan\"table=\"dial_plan_entry\""
            "table=\"adrbook\"table=\"trunks\"table=\"colines\"table=\"mohs\"");
}

TEST_F(ConfigExportTest, RowsWithEveryColumnInByteOrder) {
  users.set(12, str("type"), str("extensions"), false, false);
  users.set(12, str("id"), str("4"), false, false);
  users.set(3, str("alias"), str("a<b&c'd"), false, false);
  int empty_row = domains.new_row(false);
  calls.set(1, str("id"), str("not exported"), false, false);
  std::string doc = export_to_file();

  EXPECT_NE(
      doc.find(
          "<DeleteTable table=\"users\"/><SetEntry table=\"users\" row=\"3\">"
          "<Column name=\"alias\">a&lt;b&amp;c&apos;d</Column>"),
      std::string::npos);
  EXPECT_LT(doc.find("row=\"3\""), doc.find("row=\"12\""));
  EXPECT_EQ(doc.find("not exported"), std::string::npos);
  EXPECT_EQ(command_output("xmllint --noout export.xml 2>&1"), "");

  // Column names of a users row, as written, against the table's columns in
  // byte order.
  std::string expected;
  for (const auto& [name, number] : users.column_map)
    expected += text_of(name) + "\n";
  EXPECT_EQ(command_output(
                "xmllint --xpath "
                "\"/Config/SetEntry[@table='users'][@row='12']/Column/@name\" "
                "export.xml | sed 's/ name=\"\\([^\"]*\\)\"/\\1\\n/g' | sed "
                "'/^$/d'") +
                "\n",
            expected);
  EXPECT_EQ(
      command_output(
          "xmllint --xpath \"string(/Config/SetEntry[@table='users'][@row='12']"
          "/Column[@name='type'])\" export.xml"),
      "extensions");
  EXPECT_EQ(
      command_output(
          "xmllint --xpath \"string(/Config/SetEntry[@table='users'][@row='3']"
          "/Column[@name='alias'])\" export.xml"),
      "a<b&c'd");

  // A row whose values are all empty keeps every Column, as start and end tag.
  std::string row = "/Config/SetEntry[@table='domains'][@row='" +
                    std::to_string(empty_row) + "']";
  EXPECT_EQ(command_output("xmllint --xpath \"count(" + row +
                           "/Column)\" export.xml"),
            std::to_string(domains.column_map.size()));
  EXPECT_NE(doc.find("<Column name=\"area_code\"></Column>"),
            std::string::npos);
  EXPECT_EQ(doc.find("<Column name=\"area_code\"/>"), std::string::npos);
}

TEST_F(ConfigExportTest, DumpOfAnEmptyTable) {
  EXPECT_EQ(mohs.dump(), "<DeleteTable table=\"mohs\"/>");
  mohs.set(2, str("name"), str("m"), false, false);
  str dump = mohs.dump();
  EXPECT_EQ(text_of(dump).find(
                "<DeleteTable table=\"mohs\"/><SetEntry table=\"mohs\" "
                "row=\"2\"><Column name=\"domain\"></Column>"),
            0u);
}

}  // namespace
