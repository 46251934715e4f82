// The records tests: the configuration fixture with a domain, two extension
// accounts and a trunk, helpers to write a record with named values, and
// log readers that see the extra text.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../config/account_fixture.h"
#include "foundation/clock.h"
#include "foundation/run_locks.h"
#include "records/cdr_destinations.h"
#include "records/cdr_record.h"
#include "records/http_client.h"

// Setting numbers the tests change.
constexpr int test_setting_cdr_keep = 97;
constexpr int test_setting_soap_cdr_adr = 121;
constexpr int test_setting_mysql_table_name = 147;
constexpr int test_setting_cdr_file_name = 148;
constexpr int test_setting_cdr_field_seperator = 149;
constexpr int test_setting_cdr_format = 155;
constexpr int test_setting_timezone = 177;

inline std::string std_text(const str& s) {
  return std::string(s.data(), s.length());
}

inline std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline int file_mode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return st.st_mode & 07777;
}

// The arguments of write_cdr by name, with the values of a plain answered
// call from account a to a seven-digit number.
struct cdr_args {
  str call_id = "call-1@pbx";
  str type = "extcall";
  str domain = "1";
  str lang = "en";
  str from = "\"Alice\" <sip:101@example.com>;tag=1";
  str to = "<sip:5551234@example.com>";
  str timestamp = str(static_cast<int>(now_seconds()), 1);
  str wait = "1200";
  str ring = "3400";
  str talk = "65000";
  str hold = "0";
  str account = "1";
  str other_account;
  str service_account;
  str trunk;
  str other_trunk = "1";
  str charged_account;
  str charged_number;
  str cost = "0.12";
  str stat_this = "rtp-this";
  str stat_other = "rtp-other";
  str queue_code;
  str cmc = "77";
  str rec = "a.wav b.wav";
  str source = "192.0.2.7:5060";

  void write() const {
    write_cdr(call_id, type, domain, lang, from, to, timestamp, wait, ring,
              talk, hold, account, other_account, service_account, trunk,
              other_trunk, charged_account, charged_number, cost, stat_this,
              stat_other, queue_code, cmc, rec, source);
  }
  // The record as write_cdr hands it on (durations already in seconds).
  cdr_values values() const {
    cdr_values v;
    v.call_id = call_id;
    v.type = type;
    v.domain = domain;
    v.lang = lang;
    v.from = from;
    v.to = to;
    v.account = account;
    v.other_account = other_account;
    v.service_account = service_account;
    v.trunk = trunk;
    v.other_trunk = other_trunk;
    v.charged_account = charged_account;
    v.charged_number = charged_number;
    v.timestamp = timestamp;
    v.wait = cdr_duration_seconds(wait);
    v.ring = cdr_duration_seconds(ring);
    v.talk = cdr_duration_seconds(talk);
    v.hold = cdr_duration_seconds(hold);
    v.stat_this = stat_this;
    v.stat_other = stat_other;
    v.cmc = cmc;
    v.rec = rec;
    v.source = source;
    return v;
  }
};

struct records_fixture : account_fixture {
  int domain = 0;
  int alice = 0;  // alias 101
  int bob = 0;    // alias 102
  int trunk = 0;

  void SetUp() override {
    account_fixture::SetUp();
    set_log_length(-1);
    domain = add_domain("example.com");
    alice = add_extension(domain, {"101"}, "Alice", "A");
    bob = add_extension(domain, {"102"}, "Bob", "B");
    trunk = trunks.new_row(false);
    trunks.set(trunk, col_name, str("carrier"), true, false);
    web_requests.clear();
    web_responses.clear();
    web_client_timer.clear();
  }
  void TearDown() override {
    web_requests.clear();
    web_responses.clear();
    web_client_timer.clear();
    account_fixture::TearDown();
  }

  static void set(int setting, const char* value) {
    set_setting_raw(setting, str(value));
  }

  // Entries whose text equals the text: their extra texts.
  static std::vector<std::string> log_extras(const std::string& text) {
    std::vector<std::string> out;
    log_mutex.lock();
    for (const log_entry& e : log_entries)
      if (std_text(e.text) == text) out.push_back(std_text(e.extra));
    log_mutex.unlock();
    return out;
  }
  // Level of the first entry with exactly this text; -1 when none.
  static int log_level_of_text(const std::string& text) {
    int level = -1;
    log_mutex.lock();
    for (const log_entry& e : log_entries)
      if (std_text(e.text) == text) {
        level = e.level;
        break;
      }
    log_mutex.unlock();
    return level;
  }
  static int count_log_prefix(const std::string& prefix) {
    int n = 0;
    log_mutex.lock();
    for (const log_entry& e : log_entries)
      n += std_text(e.text).rfind(prefix, 0) == 0;
    log_mutex.unlock();
    return n;
  }
};
