// Helpers of the table tests: a temporary directory removed at the end and
// plain file access that does not go through the code under test.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "foundation/log.h"
#include "foundation/str.h"

// Turns every log category on at every level; the texts logged since are
// returned by logged_texts. Undone by log_reset_state.
inline void log_everything() {
  log_reset_state();
  log_up = true;
  set_log_level(9);
  for (int c = 0; c < log_category_count; ++c) set_log_category(c, true);
}

inline std::vector<std::string> logged_texts() {
  std::vector<std::string> texts;
  log_mutex.lock();
  for (const log_entry& e : log_entries)
    texts.push_back(std::string(e.text.data(), e.text.length()));
  log_mutex.unlock();
  return texts;
}

inline std::string to_std(const str& v) {
  return std::string(v.data(), v.length());
}

inline str from_std(const std::string& v) {
  return str(v.data(), (int)v.size());
}

inline bool file_present(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

inline std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void spit(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

inline std::set<std::string> dir_entries(const std::string& path) {
  std::set<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    closedir(d);
  }
  return names;
}

inline int run(const std::string& command) {
  return std::system(command.c_str());
}
