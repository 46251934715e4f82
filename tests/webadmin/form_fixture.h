// The fixture of the form action tests: the configuration of pbx_config,
// a web folder with "page.htm" and "reg_index.htm", one session, and
// post() that runs form_action for fields as a POST from the server's own
// page (head holds the request line and headers).
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "../support/reboot_guard.h"
#include "web/embedded_files.h"
#include "web/http_request.h"
#include "webadmin/form_actions.h"
#include "webadmin/trunks.h"

using fields = std::map<str, str>;

struct form_fixture : pbx_config {
  bus_recorder bus;
  str sent;
  str saved_web_directory = web_directory;
  void SetUp() override {
    pbx_config::SetUp();
    std::filesystem::create_directories("html");
    std::ofstream("html/reg_index.htm") << "<html>REG</html>";
    std::ofstream("html/page.htm") << "<html>PAGE</html>";
    set_web_directory(str("html/"));
    trunks.set_callback(trunk_changed);
  }
  void TearDown() override {
    trunks.set_callback(nullptr);
    http_sessions.clear();
    web_directory = saved_web_directory;
    pbx_config::TearDown();
  }
  http_session& session(int level, int domain = 0) {
    http_session& s = http_sessions[str("sessionid0123456789")];
    s.level = level;
    if (domain) s.variables[str("domain")] = str(domain, 1);
    return s;
  }
  // The request line and headers of the requests that post() makes.
  std::string head = "POST /page.htm HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n";
  // Runs the dispatcher for the fields; returns what was sent.
  std::string post(fields f, const char* page = "page.htm",
                   bool with_session = true) {
    sent.clear();
    http_request r;
    r.capture = &sent;
    r.request_text = str((head + "\r\n").c_str());
    r.session = with_session ? http_sessions.find(str("sessionid0123456789"))
                             : http_sessions.end();
    form_action(r, str(page), f);
    return std::string(sent.data(), sent.length());
  }
  int stand_in_lines(const char* name) {
    return count_log(std::string("Stand-in ") + name);
  }
};
