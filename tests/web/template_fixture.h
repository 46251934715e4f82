// A request without a socket and a stored session of a chosen level on the
// account fixture, for running templates and commands.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "../config/account_fixture.h"
#include "web/dictionary.h"
#include "web/http_request.h"
#include "web/http_session.h"
#include "web/ssi_commands.h"
#include "web/template_expander.h"

struct template_fixture : account_fixture {
  http_request request;
  str sent;

  void SetUp() override {
    account_fixture::SetUp();
    http_sessions.clear();
    dictionary_clear();
    log_length = 1000;
    request.capture = &sent;
  }
  void TearDown() override {
    request.session = http_sessions.end();
    http_sessions.clear();
    dictionary_clear();
    account_fixture::TearDown();
  }
  // A web file on disk (the web directory of the working folder).
  static void work_dir_file(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(
        std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  http_session& login(int level) {
    http_session& s = http_sessions[str("testsession0000000001")];
    s.level = level;
    request.session = http_sessions.find(str("testsession0000000001"));
    return s;
  }
  str& var(const char* name) {
    return request.session->second.variables[str(name)];
  }
  // Expands the text as page "page.htm" on a fresh output buffer.
  std::string expand(const std::string& text, const char* page = "page.htm") {
    request.output = str();
    request.status = 200;
    request.suppress_depth = 0;
    expand_template(request, str(text.c_str()), str(page));
    return std::string(request.output.data(), request.output.length());
  }
  std::string ssi(const std::string& text) {
    request.output = str();
    run_ssi_command(request, str(text.c_str()), str("page.htm"));
    return std::string(request.output.data(), request.output.length());
  }
  int count_containing(const std::string& text) {
    int n = 0;
    log_mutex.lock();
    for (const log_entry& e : log_entries)
      n += std::string(e.text.data(), e.text.length()).find(text) !=
           std::string::npos;
    log_mutex.unlock();
    return n;
  }
};
