// The reload after a restore and the fallback of the default restore, as the
// start-up wires them.
#include <gtest/gtest.h>

#include <climits>

#include "../config/backup_fixture.h"
#include "config/config_import.h"
#include "config/tar.h"
#include "process/configuration.h"
#include "process/hooks.h"

namespace {

inline void counting_process_restart() {
  restart_calls++;
  load_configuration();
}

struct restore_wiring : backup_fixture {
  void SetUp() override {
    backup_fixture::SetUp();
    set_hooks();
    restart_hook = counting_process_restart;
  }
  void TearDown() override {
    restart_hook = restart_in_process;
    backup_fixture::TearDown();
  }
};

TEST_F(restore_wiring,
       a_default_archive_without_a_domain_restores_once_at_first_start) {
  // The default archive brings settings but no domain: the reload after the
  // restore finds no domain again and must not restore (and reload) again.
  {
    tar_writer w;
    w.add_file(str("pbx.xml"), str("<?xml "
                                   "version=\"1.0\"?>\r\n<pbx-config><sys_name>"
                                   "Fresh</sys_name></pbx-config>"));
    w.add_directory(str("domains"));
    put("default.tar", text_of(w.finish()));
  }
  ASSERT_TRUE(single_thread_mode.load());
  load_configuration();
  EXPECT_EQ(restart_calls, 0);
  EXPECT_EQ(get_setting(52), "Fresh");
  EXPECT_EQ(logged("Restoring default configuration"), 1);
  EXPECT_EQ(logged("Configuration: Successfully loaded configuration"), 1);
  // Still no domain after the restore: the start-up makes "localhost".
  ASSERT_EQ(domains.size(), 1);
  EXPECT_EQ(domains.get(*domains.rows(INT_MAX, 0, false).begin(), col_name),
            "localhost");
}

TEST_F(restore_wiring,
       default_configuration_from_xml_tar_and_built_in_fallback) {
  const char restoring[] = "Restoring default configuration";
  const char not_found[] =
      "Cannot restore default configuration because the default configuration "
      "cannot be found.";
  const char no_name[] =
      "Cannot restore default configuration because there is no filename for "
      "this.";

  default_config_file_name = str::null;
  restore_default_configuration();
  EXPECT_EQ(logged(no_name), 1);

  default_config_file_name = str("default.tar");
  restore_default_configuration();
  EXPECT_EQ(logged(not_found), 1);
  EXPECT_EQ(logged(restoring), 0);

  put("default.xml",
      "<?xml version=\"1.0\"?><Config><SetSetting name=\"sys_name\">from "
      "xml</SetSetting></Config>");
  default_config_file_name = str("default.xml");
  restore_default_configuration();
  EXPECT_EQ(get_setting(52), "from xml");
  EXPECT_NE(file("pbx.xml").find("<sys_name>from xml</sys_name>"),
            std::string::npos);

  tar_writer w;
  w.add_file(str("pbx.xml"),
             str("<?xml version=\"1.0\"?>\r\n<pbx-config><sys_name>from "
                 "tar</sys_name></pbx-config>"));
  w.add_file(
      str("domains/1.xml"),
      str("<?xml version=\"1.0\"?>\r\n<row><name>example.com</name></row>"));
  str tar = w.finish();
  put("html/fallback.tar", text_of(tar));  // only the web directory has it
  default_config_file_name = str("fallback.tar");
  single_thread_mode = false;
  restore_default_configuration();
  single_thread_mode = true;
  EXPECT_EQ(restart_calls, 1);
  EXPECT_EQ(get_setting(52), "from tar");
  EXPECT_EQ(domains.get(1, col_name), "example.com");
  keep_every_log_line();

  put("default.tar", text_of(tar));
  default_config_file_name = str("default.tar");
  set_setting_raw(52, str("changed"));
  single_thread_mode = false;
  restore_default_configuration();
  single_thread_mode = true;
  EXPECT_EQ(restart_calls, 2);
  EXPECT_EQ(get_setting(52), "from tar");
  EXPECT_EQ(logged(restoring), 1);
}

}  // namespace
