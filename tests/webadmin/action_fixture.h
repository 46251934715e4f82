// The fixture of the form action tests: the configuration fixture, a web
// folder with two pages, one stored session and a request without a socket
// whose answers are captured.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "web/embedded_files.h"
#include "web/http_request.h"
#include "webadmin/form_actions.h"

struct form_actions_fixture : pbx_config {
  using fields = std::map<str, str>;
  bus_recorder bus;
  str sent;
  str saved_web_directory = web_directory;

  void SetUp() override {
    pbx_config::SetUp();
    rates.clear();  // the tables' reset keeps the rates
    std::filesystem::create_directories("html");
    std::ofstream("html/reg_index.htm") << "<html>REG</html>";
    std::ofstream("html/page.htm") << "<html>PAGE</html>";
    set_web_directory(str("html/"));
  }
  void TearDown() override {
    http_sessions.clear();
    web_directory = saved_web_directory;
    bus.clear();
    rates.clear();
    pbx_config::TearDown();
  }
  // The one stored session, of the level, its "domain" and its "id" (0:
  // not set).
  http_session& session(int level, int domain, int id = 0) {
    http_session& s = http_sessions[str("sessionid0123456789")];
    s.level = level;
    s.variables.clear();
    if (domain) s.variables[str("domain")] = str(domain, 1);
    if (id) s.variables[str("id")] = str(id, 1);
    return s;
  }
  http_session& stored() { return http_sessions[str("sessionid0123456789")]; }
  // Runs the dispatcher for the fields; returns what was sent.
  std::string post(fields f, const char* page = "page.htm") {
    sent.clear();
    http_request r;
    r.capture = &sent;
    r.session = http_sessions.find(str("sessionid0123456789"));
    form_action(r, str(page), f);
    bus.drain();
    return std::string(sent.data(), sent.length());
  }
  static str s(const char* t) { return str(t); }
  static str n(int v) { return str(v, 1); }
  int ext_row(int account) { return users.get(account, col_id).to_int(); }
};
