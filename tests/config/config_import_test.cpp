#include "config/config_import.h"

#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "backup_fixture.h"
#include "config/tar.h"

namespace {

void apply(const std::string& doc) { config_apply(str_of(doc)); }

class import_test : public backup_fixture {};

TEST_F(import_test, an_export_read_back_gives_the_same_configuration) {
  set_setting(22, str("twenty-two"), false);
  set_setting(45, str("forty-five"), false);
  set_setting(52, str("A & <B> \"C\""), false);
  set(domains, 3, col_name, "example.com");
  set(users, 2, col_type, "extensions");
  set(users, 5, col_type, "hunts");
  set(users, 5, col_domain, "3");
  set(extensions, 2, col_first_name, "Zo\xc3\xab");
  std::string before = text_of(export_configuration());

  // A changed configuration: the document rebuilds the tables as exported.
  set(users, 9, col_type, "acds");
  users.delete_row(5);
  set_setting(52, str("other"), false);
  config_load_response(str::null, str::null, str::null, 200, str_of(before),
                       str::null);
  std::string after = text_of(export_configuration());

  std::string expected = before;
  std::string first = "<SetSetting name=\"\">twenty-two</SetSetting>";
  size_t at = expected.find(first);
  ASSERT_NE(at, std::string::npos);
  expected.replace(at, first.size(),
                   "<SetSetting name=\"\">forty-five</SetSetting>");
  EXPECT_EQ(after, expected);
  EXPECT_EQ(users.next_row, 6);  // above the highest restored row
}

TEST_F(import_test, element_and_attribute_names) {
  struct name_case {
    const char* doc;
    int setting;
    const char* value;
  };
  const name_case cases[] = {
      {"<x:SetSetting name=\"sys_name\">prefixed</x:SetSetting>", 52,
       "prefixed"},
      {"<setsetting name=\"sys_name\">lower</setsetting>", 52, "lower"},
      {"<SETSETTING name=\"SYS_NAME\">keys ignore case</SETSETTING>", 52,
       "keys ignore case"},
      {"<SetSetting Name=\"sys_name\">to 22</SetSetting>", 22, "to 22"},
      {"<SetSetting>no name</SetSetting>", 22, "no name"},
      {"<SetSetting name=\"no_such_key\">x</SetSetting><!-- c --><Other/>text",
       52, ""},
      {"<SetSetting name=\"sys_name\">a &amp; &lt;b&gt;</SetSetting>", 52,
       "a & <b>"},
  };
  for (const name_case& c : cases) {
    set_setting(22, str::null, false);
    set_setting(52, str::null, false);
    apply(c.doc);
    EXPECT_EQ(text_of(get_setting(c.setting)), c.value) << c.doc;
  }
  apply(
      "<SetEntry Table=\"users\" row=\"4\"><Column "
      "name=\"type\">hunts</Column></SetEntry>");
  EXPECT_FALSE(users.row_exists(4));
  apply(
      "<x:SetEntry table=\"users\" row=\"4\"><y:column "
      "name=\"type\">hunts</y:column></x:SetEntry>");
  EXPECT_EQ(users.get(4, col_type), "hunts");
}

TEST_F(import_test, set_entry_rows_and_columns) {
  set(users, 7, col_type, "extensions");
  set(users, 7, col_domain, "1");
  set(users, 8, col_type, "hunts");
  apply("<SetEntry table=\"users\" row=\"7\"/>");
  EXPECT_FALSE(users.row_exists(7));
  EXPECT_FALSE(file_exists(str("users/7.xml")));
  apply(
      "<SetEntry table=\"users\" row=\"8\"><Column>no "
      "name</Column></SetEntry>");
  EXPECT_FALSE(users.row_exists(8));

  for (const char* row : {"0", "-3", "x", ""}) {
    apply(std::string("<SetEntry table=\"users\" row=\"") + row +
          "\"><Column name=\"type\">hunts</Column></SetEntry>");
    EXPECT_EQ(users.size(), 0) << row;
  }
  apply(
      "<SetEntry table=\"rates\" row=\"1\"><Column "
      "name=\"name\">x</Column></SetEntry>");
  EXPECT_EQ(rates.size(), 0);

  // Later columns of a name win; unknown columns are ignored; columns not
  // named keep their values; the row is stored once with every column.
  set(users, 20, col_domain, "4");
  apply(
      "<SetEntry table=\"users\" row=\"20\"><Column "
      "name=\"type\">a</Column><Column name=\"nonesuch\">x</Column>"
      "<Column name=\"type\">hunts</Column></SetEntry>");
  EXPECT_EQ(users.get(20, col_type), "hunts");
  EXPECT_EQ(users.get(20, col_domain), "4");
  std::string row = file("users/20.xml");
  EXPECT_NE(row.find("<type>hunts</type>"), std::string::npos) << row;
  EXPECT_NE(row.find("<domain>4</domain>"), std::string::npos) << row;
  EXPECT_EQ(row.find("nonesuch"), std::string::npos);
  EXPECT_EQ(users.next_row, 21);
}

// What the change callback of users sees each time it runs.
std::vector<std::string> users_seen;
void record_users_row(table& t, int row) {
  users_seen.push_back(text_of(t.get(row, col_domain)) + "/" +
                       text_of(t.get(row, col_type)));
}

TEST_F(import_test, set_entry_stores_the_row_once_with_all_its_columns) {
  table_callback old = users.callback;
  users.set_callback(record_users_row);
  users_seen.clear();
  apply(
      "<SetEntry table=\"users\" row=\"3\"><Column name=\"type\">hunts</Column>"
      "<Column name=\"domain\">2</Column><Column "
      "name=\"id\">1</Column></SetEntry>");
  users.set_callback(old);
  ASSERT_EQ(users_seen.size(), 1u);
  EXPECT_EQ(users_seen[0], "2/hunts");
  EXPECT_NE(file("users/3.xml")
                .find("<domain>2</domain><id>1</id><type>hunts</type>"),
            std::string::npos)
      << file("users/3.xml");
}

TEST_F(import_test, delete_table) {
  set(users, 1, col_type, "hunts");
  set(users, 2, col_type, "hunts");
  set(email_templates, 1, col_name, "t");
  apply(
      "<DeleteTable table=\"rates\"/><DeleteTable "
      "table=\"email_templates\"/><DeleteTable table=\"nonesuch\"/>");
  EXPECT_EQ(users.size(), 2);
  EXPECT_EQ(email_templates.size(), 1);
  apply("<deletetable table=\"users\"/>");
  EXPECT_EQ(users.size(), 0);
  EXPECT_FALSE(file_exists(str("users/1.xml")));
  EXPECT_EQ(users.next_row, 1);
}

TEST_F(import_test, the_settings_file_is_written_once_per_set_setting) {
  std::string tool = std::string(DERAVUD_BINARY_DIR) + "/configapply";
  put("doc.xml",
      "<?xml version=\"1.0\"?><Config><SetSetting "
      "name=\"sys_name\">a</SetSetting>"
      "<SetSetting name=\"sys_name\">a</SetSetting><SetSetting "
      "name=\"max_loop\">3</SetSetting>"
      "<SetSetting name=\"nonesuch\">3</SetSetting><SetEntry table=\"users\" "
      "row=\"1\">"
      "<Column name=\"type\">hunts</Column></SetEntry></Config>");
  int rc = -1;
  std::string out =
      sh("strace -f -e trace=openat -o trace.txt " + tool + " doc.xml", &rc);
  if (rc != 0 && out.find("ptrace") != std::string::npos) GTEST_SKIP() << out;
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(sh("grep -c 'pbx.xml.tmp.*O_CREAT' trace.txt"), "3\n");
  EXPECT_NE(file("pbx.xml").find("<max_loop>3</max_loop>"), std::string::npos);
}

TEST_F(import_test, file_name_settings_stay_inside_the_working_directory) {
  struct path_case {
    const char* value;
    bool applied;
  };
  const path_case cases[] = {{"logs/pbx-$.txt", true},
                             {"", true},
                             {"/etc/cron.d/x", false},
                             {"../pbx.log", false},
                             {"logs/../../x", false}};
  for (const char* key :
       {"log_filename", "soap_mailbox_file", "cdr_file_name"}) {
    int n = setting_index(str(key));
    for (const path_case& c : cases) {
      set_setting_raw(n, str("before"));
      keep_every_log_line();
      apply(std::string("<SetSetting name=\"") + key + "\">" + c.value +
            "</SetSetting>");
      EXPECT_EQ(text_of(get_setting(n)), c.applied ? c.value : "before")
          << key << " " << c.value;
      EXPECT_EQ(logged(std::string("Configuration: Refusing setting ") + key +
                       " because its file leaves the working directory"),
                c.applied ? 0 : 1);
    }
  }
}

TEST_F(import_test, download_replies) {
  config_load_response(
      str::null, str::null, str::null, 404,
      str("<Config><SetSetting name=\"sys_name\">x</SetSetting></Config>"),
      str::null);
  EXPECT_EQ(logged("Loading Configuration: Server returned 404"), 1);
  EXPECT_EQ(get_setting(52), "");
  config_load_response(str::null, str::null, str::null, 199, str::null,
                       str::null);
  EXPECT_EQ(logged("Loading Configuration: Server returned 199"), 1);

  config_load_response(
      str::null, str::null, str::null, 200,
      str("<?xml version=\"1.0\"?>\r\n<Config><SetSetting "
          "name=\"sys_name\">one</SetSetting></Config>"
          "<Other><SetSetting name=\"max_loop\">1</SetSetting></Other>"
          "<a:config><SetSetting "
          "name=\"sys_name\">two</SetSetting></a:config>"),
      str::null);
  EXPECT_EQ(get_setting(52), "two");
  EXPECT_EQ(get_setting(53), "10");
}

TEST_F(import_test, delete_directory_empties_files_but_keeps_directories) {
  put("recordings/msg1.wav", "1");
  put("recordings/a/b/name2.wav", "2");
  put("recordings/.hidden", "3");
  put("recordings/.dot/kept.wav", "4");
  put("recordings/with blank.wav", "5");
  put("outside.wav", "6");
  ASSERT_EQ(symlink("../outside.wav", "recordings/link.wav"), 0);
  ASSERT_EQ(symlink("..", "recordings/up"), 0);
  apply("<DeleteDirectory>recordings</DeleteDirectory>");
  EXPECT_EQ(sh("cd recordings && find . -type f | sort"), "./.dot/kept.wav\n");
  EXPECT_EQ(sh("cd recordings && find . -type d | sort"),
            ".\n./.dot\n./a\n./a/b\n");
  EXPECT_FALSE(file_exists(str("recordings/up")));
  EXPECT_EQ(file("outside.wav"), "6");

  put("keep/x.wav", "7");
  for (const char* path : {"../keep", "/tmp", "recordings/../keep", ""}) {
    keep_every_log_line();
    apply(std::string("<DeleteDirectory>") + path + "</DeleteDirectory>");
    EXPECT_EQ(
        logged(std::string("Configuration: Refusing to delete files below ") +
               path),
        1)
        << path;
  }
  EXPECT_EQ(file("keep/x.wav"), "7");
}

}  // namespace
