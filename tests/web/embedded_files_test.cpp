/*
 * Checks where web_file takes a file from: the web directory on disk first, then the copy built
 * into the program, with unsuitable names refused before either. The fixture points web_directory
 * at an html folder in a temporary directory and registers the built-in files, and put() adds the
 * overriding ones. The last test passes the file found on to timezones_load and converts a UTC
 * time with the result. The web directory, the log and the zone table are global, so the tests set
 * them back.
 */
#include "web/embedded_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/temp_dir.h"
#include "foundation/log.h"
#include "foundation/timezone.h"

namespace {

class web_files : public ::testing::Test {
 protected:
  temp_dir tmp;
  std::string dir;
  void SetUp() override {
    ASSERT_FALSE(tmp.path.empty());
    dir = tmp.path;
    // The folder has to exist before put() is used, since an ofstream doesn't create directories.
    std::filesystem::create_directories(dir + "/html");
    set_web_directory(str((dir + "/html").c_str()));
    embedded_files_register_all();
  }
  void TearDown() override { web_directory = str("html/"); }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next web_file call. A second put() of the same name replaces the content.
  void put(const std::string& name, const std::string& text) {
    std::ofstream(dir + "/html/" + name, std::ios::binary) << text;
  }
};

std::string text(const str& s) {
  return std::string((const char*)s.data(), s.length());
}

}  // namespace

TEST_F(web_files, built_in_bytes_are_restored) {
  str tz = web_file(str("timezones.xml"));
  ASSERT_GT(tz.length(), 100);
  EXPECT_EQ(text(tz.left(38)), "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
  EXPECT_NE(text(tz).find("<zone name=\"Europe/Berlin\">"), std::string::npos);
  // A second registration pass must not spoil the restored bytes.
  embedded_files_register_all();
  EXPECT_EQ(web_file(str("timezones.xml")), tz);
}

TEST_F(web_files, disk_file_overrides_and_empty_file_does_not) {
  // Fetched before anything is put on disk, to have the built-in bytes for the comparison below.
  str builtin = web_file(str("timezones.xml"));
  put("timezones.xml", "<timezones/>");
  EXPECT_EQ(text(web_file(str("timezones.xml"))), "<timezones/>");
  put("timezones.xml", "");
  EXPECT_EQ(web_file(str("timezones.xml")), builtin);
  put("only_on_disk.txt", "x");
  EXPECT_EQ(text(web_file(str("only_on_disk.txt"))), "x");
}

TEST_F(web_files, unsafe_names_never_read_the_disk) {
  std::filesystem::create_directories(dir + "/html/sub");
  put("sub/ok.txt", "ok");
  put(".hidden", "secret");
  EXPECT_EQ(text(web_file(str("sub/ok.txt"))), "ok");
  // Several of these, such as sub/../sub/ok.txt and .hidden, lead to files that exist. Their empty
  // result therefore comes from the check of the name, not from a missing file.
  for (const char* name :
       {"../html/sub/ok.txt", "/etc/passwd", ".hidden", "sub/../sub/ok.txt",
        "c:x", "sub//ok.txt", "sub/ok.txt?x", "", "sub/"}) {
    EXPECT_FALSE(safe_file_name(str(name))) << name;
    EXPECT_TRUE(web_file(str(name)).empty()) << name;
  }
  // The length of 3 is given because the name would otherwise end at its zero byte.
  EXPECT_FALSE(safe_file_name(str("a\0b", 3)));
  EXPECT_TRUE(safe_file_name(str("img/l11.gif")));
  // Blanks and line ends around a name are tolerated.
  EXPECT_TRUE(safe_file_name(str(" tarn/gui_lang_DE.xml\r\n")));
}

TEST_F(web_files, missing_file_is_logged) {
  log_reset_state();
  log_up = true;
  set_log_level(5);
  set_log_category(log_web, true);
  EXPECT_TRUE(web_file(str("no/such.htm")).empty());
  // Stops the test here, as back() must not be called on an empty list.
  ASSERT_FALSE(log_entries.empty());
  EXPECT_EQ(log_entries.back().text,
            str("Web Server: File no/such.htm not found"));
  EXPECT_EQ(log_entries.back().level, 5);
  log_reset_state();
}

TEST_F(web_files, web_directory_gets_separator) {
  set_web_directory(str("/srv/web"));
  EXPECT_EQ(web_directory, str("/srv/web/"));
  // The separator added follows the path: a backslash here, a slash above. A path that already
  // ends in one is left alone.
  set_web_directory(str("c:\\web"));
  EXPECT_EQ(web_directory, str("c:\\web\\"));
  set_web_directory(str("www/"));
  EXPECT_EQ(web_directory, str("www/"));
}

TEST_F(web_files, built_in_zone_table_loads) {
  // Table and flag are reset together, so the load starts from nothing whatever ran before.
  zone_map.clear();
  zones_loaded = false;
  timezones_load(web_file(str("timezones.xml")));
  ASSERT_TRUE(zone_map.count(str("Europe/Berlin")));
  ASSERT_TRUE(zone_map.count(str("Australia/Sydney")));
  EXPECT_EQ(zone_map[str("GMT")].order, 999999);
  int offset, year, weekday, month, day, hour, minute, second;
  // 2025-01-15 12:00 UTC is summer in Sydney (UTC+11) and winter in Berlin.
  zone_local_time(1736942400, str("Australia/Sydney"), offset, year, weekday,
                  month, day, hour, minute, second);
  // 39600 s are 11 hours, which take 12:00 UTC to 23:00.
  EXPECT_EQ(offset, 39600);
  EXPECT_EQ(hour, 23);
  zone_local_time(1736942400, str("Europe/Berlin"), offset, year, weekday,
                  month, day, hour, minute, second);
  EXPECT_EQ(offset, 3600);
  // An override on disk replaces the table at the next load.
  put("timezones.xml",
      "<timezones><zone "
      "name=\"X\"><gmt_offset>-7200</gmt_offset></zone></timezones>");
  zone_map.clear();
  zones_loaded = false;
  timezones_load(web_file(str("timezones.xml")));
  // The file on disk replaces the built-in one as a whole; the two are not merged.
  EXPECT_FALSE(zone_map.count(str("Europe/Berlin")));
  EXPECT_EQ(zone_map[str("X")].gmt_offset, -7200);
  // Leaves no table behind that knows only the zone X.
  zone_map.clear();
  zones_loaded = false;
}
