// Fixture of the backup, import and domain transfer tests: a fresh working
// directory with the settings at their defaults and the tables opened there,
// every log line kept, and the reload after a restore replaced by a counting
// hook that loads the settings and the tables again.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../support/shell.h"
#include "../support/work_dir.h"
#include "config/config_backup.h"
#include "config/schema.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "config/table.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/mutex.h"

inline int restart_calls = 0;

inline void counting_restart() {
  restart_calls++;
  load_settings();
  config_tables_setup();
}

// Output and errors of a shell command; rc, when given, gets its exit code.
inline std::string sh(const std::string& cmd, int* rc = nullptr) {
  return shell_output(cmd + " 2>&1", rc);
}

inline std::string text_of(const str& s) {
  return std::string(s.data(), s.length());
}
inline str str_of(const std::string& s) {
  return str(s.data(), static_cast<int>(s.size()));
}

class backup_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    settings_file_name = str("pbx.xml");
    default_config_file_name = str("default.tar");
    for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
    settings_assign_defaults();
    keep_every_log_line();
    config_tables_setup();
    restart_calls = 0;
    saved_restored_hook = on_configuration_restored;
    on_configuration_restored = counting_restart;
  }
  void TearDown() override {
    single_thread_mode = true;
    on_configuration_restored = saved_restored_hook;
    log_reset_state();
  }
  void (*saved_restored_hook)() = nullptr;

  // The reload of a restart applies the log settings: call again after it.
  static void keep_every_log_line() {
    log_reset_state();
    log_up = true;
    set_log_level(9);
    for (int c = 0; c < log_category_count; ++c) set_log_category(c, true);
    set_log_length(-1);
  }
  static int logged(const std::string& text) {
    int n = 0;
    log_mutex.lock();
    for (const log_entry& e : log_entries) n += text_of(e.text) == text;
    log_mutex.unlock();
    return n;
  }
  static std::string file(const std::string& path) {
    return text_of(read_file(str_of(path), true));
  }
  static void put(const std::string& path, const std::string& content) {
    ASSERT_TRUE(write_file(str_of(content), str_of(path))) << path;
  }
  static void set(table& t, int row, const str& column, const char* value) {
    t.set(row, column, str(value), true, true);
  }

  work_dir dir;
};
