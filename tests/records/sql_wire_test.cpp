// The SQL client's bytes against a scripted fake server: the login, the
// commands, greetings in pieces, long statements, the default port, a
// password change, and bad input from the server.
#include "sql_client_fixture.h"

namespace {

// The fake server's scramble: the bytes 0x41 to 0x54.
std::string python_token(const std::string& password) {
  std::string out = "/tmp/sql_wire_token_" + std::to_string(getpid());
  std::string cmd =
      "python3 -c \"import hashlib,sys; s=bytes(range(0x41,0x55)); "
      "p=sys.argv[1].encode(); a=hashlib.sha1(p).digest(); "
      "b=hashlib.sha1(s+hashlib.sha1(a).digest()).digest(); "
      "print(bytes(x^y for x,y in zip(a,b)).hex())\" '" +
      password + "' > " + out;
  if (std::system(cmd.c_str()) != 0) return "";
  std::string hex = read_whole_file(out);
  unlink(out.c_str());
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

std::string header(int n, int seq) {
  return std::string{
      static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
      static_cast<char>((n >> 16) & 0xFF), static_cast<char>(seq)};
}

std::string expected_auth(const std::string& user, const std::string& token) {
  std::string p("\x05\xA6\x02\x00\x00\x00\x00\x01\x08", 9);
  p += std::string(23, '\0');
  p += user;
  p += '\0';
  p += static_cast<char>(token.size());
  p += token;
  return header(static_cast<int>(p.size()), 1) + p;
}

struct sql_wire_test : sql_client_fixture {
  // The packets of one connection, in order.
  std::vector<std::string> of_connection(int number) const {
    std::vector<std::string> out;
    for (const packet& p : received())
      if (p.connection == number) out.push_back(p.bytes);
    return out;
  }
};

TEST_F(sql_wire_test, login_and_commands_byte_for_byte) {
  REQUIRE_PRIVATE_NETWORK();
  struct {
    const char* mode;
    const char* user;
    const char* password;
  } cases[] = {
      {"normal", "cdr", "s3cret"}, {"normal", "", "s3cret"},
      {"normal", "cdr", ""},       {"split", "cdr", "s3cret"},
      {"bytewise", "cdr", "pw"},   {"with_ok", "cdr", "s3cret"},
  };
  int port = 14100;
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " user '" + c.user + "' password '" +
                 c.password + "'");
    sql_client_reset();
    ASSERT_TRUE(start_fake(port, c.mode));
    login(c.user, c.password, "cdrdb");
    std::string statement = "INSERT INTO cdr VALUES ('a''b')";
    enqueue("127.0.0.1:" + std::to_string(port), statement);
    ASSERT_TRUE(run_until_delivered());
    std::vector<std::string> got = of_connection(0);
    ASSERT_GE(got.size(), 3u);
    std::string token = *c.password ? python_token(c.password) : "";
    EXPECT_EQ(hex_upper(got[0]), hex_upper(expected_auth(c.user, token)));
    EXPECT_EQ(got[1], header(6, 0) +
                          "\x02"
                          "cdrdb");
    EXPECT_EQ(count_query(statement), 1);
    stop_fake();
    ++port;
  }
}

TEST_F(sql_wire_test, a_batch_is_one_transaction_with_its_mark) {
  REQUIRE_PRIVATE_NETWORK();
  ASSERT_TRUE(start_fake(14120, "normal"));
  login("cdr", "s3cret", "cdrdb");
  enqueue("127.0.0.1:14120", "INSERT 1");
  enqueue("127.0.0.1:14120", "INSERT 2");
  ASSERT_TRUE(run_until_delivered());
  std::vector<std::string> queries;
  for (const std::string& p : of_connection(0))
    if (p.size() > 4 && p[4] == '\x03') queries.push_back(p.substr(5));
  // The set-up, the purge of old marks, then the transaction.
  ASSERT_EQ(queries.size(), 8u);
  EXPECT_EQ(
      queries[0].rfind("CREATE TABLE IF NOT EXISTS `deravud_delivered`", 0),
      0u);
  EXPECT_EQ(queries[1], "DELETE FROM `deravud_delivered` WHERE FALSE");
  EXPECT_EQ(queries[2],
            "DELETE FROM `deravud_delivered` WHERE `at` < NOW() - INTERVAL 7 "
            "DAY LIMIT 1000");
  EXPECT_EQ(queries[3], "START TRANSACTION");
  std::string mark = "INSERT INTO `deravud_delivered` (`batch`) VALUES ('";
  EXPECT_EQ(queries[4].rfind(mark, 0), 0u);
  EXPECT_EQ(queries[4].size(), mark.size() + 32 + 2);
  EXPECT_EQ(queries[5], "INSERT 1");
  EXPECT_EQ(queries[6], "INSERT 2");
  EXPECT_EQ(queries[7], "COMMIT");
}

TEST_F(sql_wire_test, long_statements_and_the_packet_limit) {
  REQUIRE_PRIVATE_NETWORK();
  ASSERT_TRUE(start_fake(14121, "normal"));
  login("cdr", "s3cret", "cdrdb");
  std::string long_one = "INSERT " + std::string(70000 - 7, 'x');
  std::string too_long(mysql_max_payload, 'y');  // payload one over
  enqueue("127.0.0.1:14121", long_one);
  enqueue("127.0.0.1:14121", too_long);
  enqueue("127.0.0.1:14121", "INSERT after");
  ASSERT_TRUE(run_until_delivered());
  int found = 0;
  for (const std::string& p : of_connection(0))
    if (p.size() == 4 + 70001u) {
      EXPECT_EQ(p.substr(0, 4), header(70001, 0));
      ++found;
    }
  EXPECT_EQ(found, 1);
  EXPECT_EQ(count_query("INSERT after"), 1);
  EXPECT_EQ(count_log_prefix("SQL client: Statement for 127.0.0.1:14121 too "
                             "long (16777214 bytes)"),
            1);
}

TEST_F(sql_wire_test, an_address_without_a_port_connects_to_3306) {
  REQUIRE_PRIVATE_NETWORK();
  ASSERT_TRUE(start_fake(3306, "normal"));
  login("cdr", "s3cret", "cdrdb");
  enqueue("127.0.0.1", "INSERT 3306");
  ASSERT_TRUE(run_until_delivered());
  EXPECT_EQ(count_query("INSERT 3306"), 1);
  EXPECT_EQ(count_log_prefix("SQL client: Connect to 127.0.0.1:3306"), 1);
}

TEST_F(sql_wire_test, a_new_password_opens_a_new_connection) {
  REQUIRE_PRIVATE_NETWORK();
  ASSERT_TRUE(start_fake(14122, "normal"));
  login("cdr", "old", "cdrdb");
  enqueue("127.0.0.1:14122", "INSERT first");
  ASSERT_TRUE(run_until_delivered());
  login("cdr", "new", "cdrdb");
  enqueue("127.0.0.1:14122", "INSERT second");
  ASSERT_TRUE(run_until_delivered());
  std::vector<std::string> second = of_connection(1);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(hex_upper(second[0]),
            hex_upper(expected_auth("cdr", python_token("new"))));
  EXPECT_EQ(count_query("INSERT first"), 1);
  EXPECT_EQ(count_query("INSERT second"), 1);
  bool second_on_new = false;
  for (const packet& p : received())
    if (p.bytes.substr(4) == "\x03INSERT second")
      second_on_new = p.connection == 1;
  EXPECT_TRUE(second_on_new);
}

TEST_F(sql_wire_test, bad_input_closes_keeps_the_statement_and_retries) {
  REQUIRE_PRIVATE_NETWORK();
  sql_times.wait_ms = 500;
  const char* modes[] = {"v9",   "no41",   "nosecure", "short",  "hang16m",
                         "huge", "switch", "infile",   "garbage"};
  int port = 14130;
  for (const char* mode : modes) {
    SCOPED_TRACE(mode);
    sql_client_reset();
    ASSERT_TRUE(start_fake(port, std::string(mode) + ",normal"));
    login("cdr", "s3cret", "cdrdb");
    std::string address = "127.0.0.1:" + std::to_string(port);
    enqueue(address, "INSERT kept");
    ASSERT_TRUE(run_until_delivered());
    EXPECT_EQ(count_query("INSERT kept"), 1);
    EXPECT_GE(
        count_log_prefix("SQL client: Connection to " + address + " failed ("),
        1);
    if (std::string(mode) == "infile") {
      // The file request got an empty packet, never a file.
      bool empty_answer = false;
      for (const std::string& p : of_connection(0))
        empty_answer = empty_answer || p == header(0, 2);
      EXPECT_TRUE(empty_answer);
    }
    stop_fake();
    ++port;
  }
}

}  // namespace

namespace {

// The connection stays open while there is work and closes with COM_QUIT
// once it has been idle for the idle time; the next statement reconnects.
TEST_F(sql_wire_test, an_idle_connection_closes_with_com_quit) {
  REQUIRE_PRIVATE_NETWORK();
  sql_times.idle_close_ms = 300;
  ASSERT_TRUE(start_fake(14123, "normal"));
  login("cdr", "s3cret", "cdrdb");
  enqueue("127.0.0.1:14123", "INSERT a");
  enqueue("127.0.0.1:14123", "INSERT b");
  ASSERT_TRUE(run_until_delivered());
  auto quits = [&](int connection) {
    int n = 0;
    for (const packet& p : received())
      n += p.connection == connection && p.bytes == header(1, 0) + "\x01";
    return n;
  };
  ASSERT_TRUE(run_until([&] { return quits(0) == 1; }, 10000));
  enqueue("127.0.0.1:14123", "INSERT c");
  ASSERT_TRUE(run_until_delivered());
  bool on_second = false;
  for (const packet& p : received())
    if (p.bytes.substr(4) == "\x03INSERT c") on_second = p.connection == 1;
  EXPECT_TRUE(on_second);
  EXPECT_EQ(count_query("INSERT a") + count_query("INSERT b"), 2);
}

}  // namespace

namespace {

// A server that ends an idle connection (its wait_timeout) is no fault:
// no failure line, no back-off; the next statement reconnects at once.
TEST_F(sql_wire_test, a_server_closing_an_idle_connection_is_no_fault) {
  REQUIRE_PRIVATE_NETWORK();
  sql_times.backoff_first_ms = 5000;
  ASSERT_TRUE(start_fake(14124, "close_after_commit,normal"));
  login("cdr", "s3cret", "cdrdb");
  enqueue("127.0.0.1:14124", "INSERT one");
  ASSERT_TRUE(run_until_delivered());
  // Let the client see the close.
  run_until([] { return false; }, 300);
  enqueue("127.0.0.1:14124", "INSERT two");
  ASSERT_TRUE(run_until_delivered(3000));
  EXPECT_EQ(count_query("INSERT two"), 1);
  EXPECT_EQ(
      count_log_prefix("SQL client: Connection to 127.0.0.1:14124 failed"), 0);
}

}  // namespace
