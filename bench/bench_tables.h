// The start of every benchmark fixture that runs on the configuration
// tables: a working folder of its own below /tmp, nothing logged, the
// settings at their defaults and the tables set up. One at a time.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/schema.h"
#include "config/settings.h"
#include "foundation/log.h"

struct bench_tables {
  std::string path, old;

  // Makes /tmp/bench_NAME_XXXXXX the working folder, turns the log off,
  // sets every setting to its default and sets the tables up.
  explicit bench_tables(const std::string& name) {
    std::string t = "/tmp/bench_" + name + "_XXXXXX";
    path = mkdtemp(t.data());
    char buf[4096];
    old = getcwd(buf, sizeof buf);
    if (chdir(path.c_str()) != 0) std::abort();
    log_up = false;
    for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
    settings_assign_defaults();
    config_tables_setup();
  }
  // Clears the tables, goes back to the old folder and removes the own one.
  ~bench_tables() {
    config_tables_clear();
    if (chdir(old.c_str()) != 0) std::abort();
    std::filesystem::remove_all(path);
  }
  bench_tables(const bench_tables&) = delete;
  bench_tables& operator=(const bench_tables&) = delete;
};
