// The SQL client tests: settings of the login, the client run on the test's
// own thread until a condition holds, short waits, and the byte-level fake
// server (mysql_fake_server.py) with the packets it received.
#pragma once

#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "../transport/net_fixture.h"
#include "config/setting_numbers.h"
#include "records/sql_client.h"
#include "records_fixture.h"

struct sql_client_fixture : records_fixture {
  sql_timing saved_times;
  std::string fake_out;

  void SetUp() override {
    records_fixture::SetUp();
    sql_client_reset();
    saved_times = sql_times;
    sql_times.backoff_first_ms = 50;
    sql_times.backoff_max_ms = 400;
  }
  void TearDown() override {
    stop_fake();
    sql_client_reset();
    sql_times = saved_times;
    records_fixture::TearDown();
  }

  static void login(const char* user, const char* password,
                    const char* database) {
    set_setting_raw(setting_mysql_user_name, str(user));
    set_setting_raw(setting_mysql_password, str(password));
    set_setting_raw(setting_mysql_db_name, str(database));
  }
  static void enqueue(const std::string& address, const std::string& text) {
    sql_enqueue(str::null, str(address.c_str()),
                str(text.data(), static_cast<int>(text.size())));
  }
  // Runs the client until done() holds or ms pass; whether it held.
  static bool run_until(const std::function<bool()>& done, int ms = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      sql_client_turn(20);
    }
    return true;
  }
  static bool run_until_delivered(int ms = 20000) {
    return run_until([] { return sql_undelivered() == 0; }, ms);
  }

  // Starts the fake server on the port with the comma list of modes.
  bool start_fake(int port, const std::string& modes) {
    fake_out = dir.path + "/fake_" + std::to_string(port);
    std::string cmd = "python3 " DERAVUD_SOURCE_DIR
                      "/tests/records/mysql_fake_server.py " +
                      std::to_string(port) + " " + modes + " " + fake_out +
                      " >/dev/null 2>&1 & echo $! > " + fake_out + ".pid";
    if (std::system(cmd.c_str()) != 0) return false;
    for (int i = 0; i < 200; ++i) {
      if (access((fake_out + ".ready").c_str(), F_OK) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  void stop_fake() {
    if (fake_out.empty()) return;
    std::string pid = read_whole_file(fake_out + ".pid");
    if (!pid.empty()) std::system(("kill " + pid + " 2>/dev/null").c_str());
    fake_out.clear();
  }
  struct packet {
    int connection;
    std::string bytes;  // header and payload
  };
  std::vector<packet> received() const {
    std::vector<packet> out;
    std::istringstream in(read_whole_file(fake_out));
    int number;
    std::string hex;
    while (in >> number >> hex) {
      std::string bytes;
      for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      out.push_back({number, bytes});
    }
    return out;
  }
  // Received COM_QUERY packets whose statement is the text.
  int count_query(const std::string& text) const {
    int n = 0;
    for (const packet& p : received())
      n += p.bytes.size() > 4 && p.bytes.substr(4) == "\x03" + text;
    return n;
  }
};

// Hex of bytes, upper case.
inline std::string hex_upper(const std::string& s) {
  static const char digits[] = "0123456789ABCDEF";
  std::string h;
  for (unsigned char c : s) {
    h += digits[c >> 4];
    h += digits[c & 15];
  }
  return h;
}
