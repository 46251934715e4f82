#include "config/config_backup.h"

#include <unistd.h>

#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include "backup_fixture.h"
#include "config/tar.h"

namespace {

const char refused[] =
    "Configuration: Restore refused, the configuration was not changed";

class backup_test : public backup_fixture {
 protected:
  // A small configuration made through the table store and the settings,
  // with recordings in a subdirectory.
  void build_configuration() {
    set_setting(52, str("Backup & <Restore>"), true);
    set_setting(53, str("12"), true);
    set(domains, 1, col_name, "example.com");
    set(domain_alias, 1, col_name, "example.com");
    set(domain_alias, 1, col_domain, "1");
    for (int u = 1; u <= 3; u++) {
      set(users, u, col_type, "extensions");
      set(users, u, col_domain, "1");
      set(users, u, col_id, std::to_string(u).c_str());
      set(extensions, u, col_first_name, u == 2 ? "Zo\xc3\xab & Co" : "Ann");
    }
    set(messages, 1, col_filename, "recordings/msg1.wav");
    set(messages, 1, col_user, "2");
    put("recordings/msg1.wav", std::string(513, 'm'));
    put("recordings/sub/name2.wav", std::string(512, 'n'));
    users.write_counter();
  }
};

TEST_F(backup_test, round_trip_through_a_fresh_working_directory) {
  build_configuration();
  str before = export_configuration();
  str archive = config_backup();
  ASSERT_FALSE(archive.empty());
  put("pbx.tar", text_of(archive));

  // GNU tar reads the archive cleanly: owner 500/100, both modes, one mtime.
  int rc = -1;
  std::string listing = sh("tar -tvf pbx.tar", &rc);
  EXPECT_EQ(rc, 0) << listing;
  std::istringstream lines(listing);
  std::string line;
  std::set<std::string> stamps;
  int dirs = 0, files = 0;
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string mode, owner, size, date, time, name;
    f >> mode >> owner >> size >> date >> time >> name;
    EXPECT_EQ(owner, "500/100") << line;
    stamps.insert(date + " " + time);
    if (mode == "drwxr-xr-x")
      dirs++;
    else if (mode == "-rw-r--r--")
      files++;
    else
      ADD_FAILURE() << line;
  }
  EXPECT_EQ(stamps.size(), 1u);
  EXPECT_EQ(dirs, 30);  // 28 tables, recordings, recordings/sub
  EXPECT_GE(files, 8);
  EXPECT_EQ(sh("mkdir x && tar -xf pbx.tar -C x && cmp x/pbx.xml pbx.xml", &rc),
            "");
  for (const char* d : {"domain_alias", "domains", "users", "extensions",
                        "messages", "recordings"})
    EXPECT_EQ(sh(std::string("diff -r x/") + d + " " + d), "") << d;

  {
    work_dir fresh;
    config_tables_setup();
    set(users, 1, col_type,
        "hunts");  // the running configuration of the new place
    single_thread_mode = false;
    config_restore(archive);
    single_thread_mode = true;
    EXPECT_EQ(restart_calls, 1);
    EXPECT_EQ(text_of(export_configuration()), text_of(before));
    EXPECT_EQ(file("recordings/sub/name2.wav"), std::string(512, 'n'));
    EXPECT_EQ(get_setting(52), "Backup & <Restore>");
  }
}

TEST_F(backup_test, a_backup_over_max_tar_fails_whole) {
  // No settings file and no table directories: 29 directory members of 512
  // bytes, then three recordings of 600 bytes (1,536 bytes each with header
  // and padding; the limit test counts 1,112). The limit takes the first
  // recording and the end blocks, but not the other two.
  settings_file_name = str("missing.xml");
  for (int i = 1; i <= 3; i++)
    put("recordings/r" + std::to_string(i) + ".wav", std::string(600, 'r'));
  set_setting_raw(118, str(29 * 512 + 1536 + 1024, 1));
  EXPECT_TRUE(config_backup().empty());
  // The second refusal folds into the repetition count of the log.
  EXPECT_EQ(
      logged("tar: Cannot add file because it would exceed the total size"), 1);
  EXPECT_EQ(logged("Last message repeated 2 times"), 1);
  EXPECT_EQ(logged("Configuration: Backup failed because it would exceed "
                   "max_tar (17408 bytes)"),
            1);

  for (const char* unlimited : {"0", "-5", "lots"}) {
    keep_every_log_line();
    set_setting_raw(118, str(unlimited));
    EXPECT_EQ(config_backup().length(), 29 * 512 + 3 * 1536 + 1024)
        << unlimited;
    EXPECT_EQ(
        logged("tar: Cannot add file because it would exceed the total size"),
        0);
  }
}

TEST_F(backup_test, rewrite_leftovers_are_not_backed_up) {
  // A crash during a file rewrite leaves its temporary next to the file.
  build_configuration();
  put("users/4.xml.tmpAbC123", "<row><type>half written</type></row>");
  put("recordings/msg1.wav.tmpXyZ789", "partial");
  put("recordings/notes.tmp1", "kept: not a rewrite temporary");
  str archive = config_backup();
  ASSERT_FALSE(archive.empty());
  put("pbx.tar", text_of(archive));
  int rc = -1;
  std::string listing = sh("tar -tf pbx.tar", &rc);
  ASSERT_EQ(rc, 0) << listing;
  EXPECT_EQ(listing.find(".tmpAbC123"), std::string::npos) << listing;
  EXPECT_EQ(listing.find(".tmpXyZ789"), std::string::npos) << listing;
  EXPECT_NE(listing.find("recordings/notes.tmp1\n"), std::string::npos)
      << listing;
  EXPECT_NE(listing.find("users/1.xml\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("recordings/msg1.wav\n"), std::string::npos)
      << listing;
}

TEST_F(backup_test,
       files_whose_names_cannot_be_read_back_do_not_spoil_the_backup) {
  // The reader refuses names with blanks, bytes outside ASCII or more than 98
  // bytes: a backup holding one could never be restored.
  build_configuration();
  const std::string long_dir = "recordings/" + std::string(90, 'd');
  const std::string unreadable[] = {
      "recordings/with blank.wav", "recordings/gr\xc3\xbc\xc3\x9f.wav",
      "recordings/" + std::string(87, 'n') + ".wav", long_dir + "/x.wav",
      "recordings/my folder/inside.wav"};
  for (const std::string& name : unreadable) put(name, "unreadable");
  put("recordings/" + std::string(83, 'k') + ".wav", "98 bytes");
  str archive = config_backup();
  ASSERT_FALSE(archive.empty());
  for (const std::string& name :
       {std::string("recordings/with blank.wav"), long_dir,
        std::string("recordings/my folder")})
    EXPECT_EQ(logged("tar: Leaving out " + name +
                     " because its name cannot be read back"),
              1)
        << name;
  {
    work_dir fresh;
    config_tables_setup();
    keep_every_log_line();
    single_thread_mode = false;
    config_restore(archive);
    single_thread_mode = true;
    EXPECT_EQ(restart_calls, 1);
    EXPECT_EQ(logged(refused), 0);
    EXPECT_EQ(file("recordings/msg1.wav"), std::string(513, 'm'));
    EXPECT_EQ(file("recordings/" + std::string(83, 'k') + ".wav"), "98 bytes");
  }
}

// A valid member first, so that a restore which writes before it checks
// would leave a trace.
str archive_with(const std::function<void(tar_writer&)>& add, int cut = 0,
                 char type = 0) {
  tar_writer w;
  w.add_file(str("users/1.xml"), str("<row><type>hunts</type></row>"));
  add(w);
  str a = w.finish();
  if (type) a.set_char(512 + 512 + 156, type);
  if (cut) a = a.left(cut);
  return a;
}

TEST_F(backup_test, a_bad_archive_leaves_everything_untouched) {
  build_configuration();
  std::string outside = "deravud_outside_" + std::to_string(getpid());
  struct bad_case {
    const char* what;
    str archive;
    std::string log;
  };
  std::vector<bad_case> cases = {
      {"empty file member", archive_with([](tar_writer& w) {
         w.add_file(str("users/9.xml"), str::null);
       }),
       "Configuration: This is not a tar file"},
      {"symbolic link",
       archive_with(
           [](tar_writer& w) { w.add_file(str("users/9.xml"), str("x")); }, 0,
           '2'),
       "Configuration: This is not a tar file"},
      {"dot-dot name", archive_with([&](tar_writer& w) {
         w.add_file(str_of("../" + outside), str("x"));
       }),
       "Configuration: Refusing tar member ../" + outside +
           " outside the working directory"},
      {"absolute name", archive_with([&](tar_writer& w) {
         w.add_file(str_of("/tmp/" + outside), str("x"));
       }),
       ""},
      {"dot-dot directory",
       archive_with([](tar_writer& w) { w.add_directory(str("users/../..")); }),
       ""},
      {"cut inside a member",
       archive_with(
           [](tar_writer& w) {
             w.add_file(str("users/9.xml"), str('z', 2000));
           },
           1024 + 512 + 1000),
       "Configuration: The tar file ends inside member users/9.xml"},
      {"not a tar file", str("hello, this is text"),
       "Configuration: This is not a tar file"},
  };
  str before = export_configuration();
  std::string row1 = file("users/1.xml");
  for (const bad_case& c : cases) {
    keep_every_log_line();
    single_thread_mode = false;
    config_restore(c.archive);
    single_thread_mode = true;
    EXPECT_EQ(restart_calls, 0) << c.what;
    EXPECT_EQ(logged(refused), 1) << c.what;
    if (!c.log.empty()) {
      EXPECT_EQ(logged(c.log), 1) << c.what;
    }
    EXPECT_EQ(text_of(export_configuration()), text_of(before)) << c.what;
    EXPECT_EQ(file("users/1.xml"), row1) << c.what;
    EXPECT_EQ(file("recordings/msg1.wav"), std::string(513, 'm')) << c.what;
    EXPECT_FALSE(file_exists(str_of("../" + outside))) << c.what;
    EXPECT_FALSE(file_exists(str_of("/tmp/" + outside))) << c.what;
  }
  keep_every_log_line();
  config_restore(str::null);
  EXPECT_EQ(logged("Configuration: No tar file specified"), 1);
  EXPECT_EQ(logged(refused), 0);
}

TEST_F(backup_test, restore_replaces_only_what_the_archive_holds) {
  build_configuration();
  set(cdr, 1, col_d, "42");
  put("html/index.htm", "override");
  put("html/page.xml", "<page/>");
  put("audio_en/hello.wav", "prompt");
  put("recordings/audio_keep/x.wav", "kept");
  put("notes.txt", "text");
  str archive = config_backup();
  ASSERT_FALSE(archive.empty());

  // Changes after the backup: all but the cdr row and the files outside the
  // backed-up directories go away with the restore.
  set(users, 7, col_type, "hunts");
  set(cdr, 2, col_d, "43");
  put("recordings/stale.wav", "stale");
  put("recordings/stale.txt", "stale");
  single_thread_mode = false;
  config_restore(archive);
  single_thread_mode = true;
  EXPECT_EQ(restart_calls, 1);
  EXPECT_EQ(users.get(7, col_type), "");
  EXPECT_EQ(users.get(2, col_type), "extensions");
  EXPECT_EQ(cdr.get(1, col_d), "42");
  EXPECT_EQ(cdr.get(2, col_d), "43");
  EXPECT_EQ(file("html/index.htm"), "override");
  EXPECT_EQ(file("html/page.xml"), "<page/>");
  EXPECT_EQ(file("audio_en/hello.wav"), "prompt");
  EXPECT_EQ(file("notes.txt"), "text");
  EXPECT_FALSE(file_exists(str("recordings/stale.wav")));
  EXPECT_FALSE(file_exists(str("recordings/stale.txt")));
  EXPECT_EQ(file("recordings/audio_keep/x.wav"),
            "kept");  // inside the archive again
  EXPECT_EQ(file("recordings/msg1.wav"), std::string(513, 'm'));
}

TEST_F(backup_test, archives_of_gnu_tar_in_the_supported_subset_restore) {
  put("users/5.xml", "<row><type>hunts</type></row>");
  put("users/index.txt", "6");
  put("recordings/kept.wav", "x");
  int rc = -1;
  sh("tar --format=ustar --no-recursion -cf g.tar users/5.xml users/index.txt",
     &rc);
  ASSERT_EQ(rc, 0);
  str archive = read_file(str("g.tar"));
  sh("rm -rf users");
  single_thread_mode = false;
  config_restore(archive);
  single_thread_mode = true;
  EXPECT_EQ(restart_calls, 1);
  EXPECT_EQ(users.get(5, col_type), "hunts");
  EXPECT_EQ(file("recordings/kept.wav"),
            "x");  // recordings are not in this archive
}

TEST_F(backup_test,
       an_archive_of_the_whole_directory_empties_nothing_outside_it) {
  // "tar -C dir ." starts with the member "./": it names the working
  // directory, which is not emptied; the members below it restore.
  put("src/pbx.xml",
      "<?xml "
      "version=\"1.0\"?>\r\n<pbx-config><sys_name>Dot</sys_name></pbx-config>");
  put("src/users/5.xml", "<row><type>hunts</type></row>");
  put("html/index.htm", "override");
  put("audio_en/hello.wav", "prompt");
  set(users, 2, col_type, "acds");
  int rc = -1;
  std::string out = sh("tar -cf dot.tar -C src .", &rc);
  ASSERT_EQ(rc, 0) << out;
  ASSERT_EQ(sh("tar -tf dot.tar | head -1"), "./\n");
  single_thread_mode = false;
  config_restore(read_file(str("dot.tar")));
  single_thread_mode = true;
  EXPECT_EQ(restart_calls, 1);
  EXPECT_EQ(logged(refused), 0);
  EXPECT_EQ(get_setting(52), "Dot");
  EXPECT_EQ(users.get(5, col_type), "hunts");
  EXPECT_FALSE(users.row_exists(2));
  EXPECT_EQ(file("html/index.htm"), "override");
  EXPECT_EQ(file("audio_en/hello.wav"), "prompt");
  EXPECT_EQ(file("src/users/5.xml"), "<row><type>hunts</type></row>");
}

// An archive need not hold a directory for a table that was empty (tar of
// the directories that exist, as other tools and older backups make it):
// the restore still empties every table of the backup set, so rows added
// since the backup go.
TEST_F(backup_test, a_table_missing_from_the_archive_is_emptied) {
  build_configuration();
  ASSERT_EQ(trunks.size(), 0);
  tar_writer w;
  w.add_file_from_disk(str("pbx.xml"));
  w.add_tree(str("domains"));
  w.add_tree(str("users"));
  str archive = w.finish();
  ASSERT_FALSE(archive.empty());
  set(trunks, 1, col_name, "carrier");
  set(cdr, 1, col_d, "42");
  config_restore(archive);
  EXPECT_EQ(restart_calls, 1);
  EXPECT_EQ(trunks.size(), 0);
  EXPECT_FALSE(file_exists(str("trunks/1.xml")));
  EXPECT_EQ(users.get(2, col_type), "extensions");
  EXPECT_EQ(cdr.get(1, col_d), "42");  // outside the backup set
}

}  // namespace
