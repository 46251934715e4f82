// The SQL client against a real MariaDB: rows stored once and in order,
// refused logins and databases kept and retried, statements refused on
// their merits dropped, one server down not holding another's records,
// server restarts and connections cut at every point storing each record
// exactly once.
#include <atomic>
#include <fstream>

#include "../support/mariadb.h"
#include "foundation/mutex.h"
#include "records/cdr_templates.h"
#include "records/sql_connection.h"
#include "sql_client_fixture.h"

namespace {

// The client on a thread of its own, for tests that act while it works.
struct client_thread {
  std::atomic<bool> stop{false};
  std::thread t;
  client_thread() {
    single_thread_mode = false;
    t = std::thread([this] {
      while (!stop) sql_client_turn(20);
    });
  }
  ~client_thread() {
    stop = true;
    t.join();
  }
};

struct sql_mariadb_test : sql_client_fixture {
  mariadb_server db;
  std::string address;

  void TearDown() override {
    db.stop();
    sql_client_fixture::TearDown();
  }
  // Starts the server with the records set-up and the client's login.
  void start_db(int port, bool delivery_grants = true) {
    ASSERT_TRUE(db.start(dir.path + "/db" + std::to_string(port), port))
        << db.server_log();
    std::string problem = db.setup_records(delivery_grants);
    ASSERT_EQ(problem, "") << "the native-password login is not available";
    address = "127.0.0.1:" + std::to_string(port);
    login("cdr", "s3cret", "cdrdb");
  }
  static std::string insert(const std::string& call_id,
                            const std::string& from = "x") {
    cdr_values v;
    v.call_id = str(call_id.c_str());
    v.from = str(from.data(), static_cast<int>(from.size()));
    v.to = "y";
    return std_text(cdr_sql_insert(str("$i$f$t"), str("cdr"), v));
  }
  std::string rows(const std::string& query) { return db.sql(query, "cdrdb"); }
  std::string count_of(const std::string& call_id) {
    return rows("SELECT COUNT(*) FROM cdr WHERE call_id='" + call_id + "';");
  }
  bool logged(const std::string& prefix) {
    return count_log_prefix(prefix) > 0;
  }
  // The client's log lines, for failure messages.
  static std::string client_log() {
    std::string all;
    for (const std::string& t : log_texts())
      if (t.rfind("SQL", 0) == 0) all += t + "\n";
    return all;
  }
};

TEST_F(sql_mariadb_test, rows_arrive_once_and_in_queue_order) {
  REQUIRE_PRIVATE_NETWORK();
  start_db(13310);
  enqueue(address, insert("one"));
  ASSERT_TRUE(run_until_delivered());
  EXPECT_EQ(count_of("one"), "1\n");
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    enqueue(address, insert("c" + std::to_string(i)));
    expected += "c" + std::to_string(i) + "\n";
  }
  ASSERT_TRUE(run_until_delivered(120000));
  EXPECT_EQ(rows("SELECT call_id FROM cdr WHERE call_id LIKE 'c%' ORDER BY n;"),
            expected);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM deravud_delivered;") != "0\n", true);
  // A multi-statement text is one syntax error; the table stays.
  enqueue(address, "SELECT 1; DROP TABLE other");
  enqueue(address, insert("after"));
  ASSERT_TRUE(run_until_delivered());
  EXPECT_TRUE(
      logged("SQL client: Statement for " + address + " refused: 1064"));
  EXPECT_EQ(rows("SHOW TABLES LIKE 'other';"), "other\n");
  EXPECT_EQ(count_of("after"), "1\n");
}

TEST_F(sql_mariadb_test, refused_logins_and_statements) {
  REQUIRE_PRIVATE_NETWORK();
  start_db(13311);
  // The user may use the database nodb, which does not exist.
  EXPECT_EQ(db.sql("GRANT INSERT ON nodb.* TO 'cdr'@'127.0.0.1';"), "");
  struct {
    const char* user;
    const char* password;
    const char* database;
    const char* line;
  } kept[] = {
      {"cdr", "wrong", "cdrdb", "login refused: 1045 Access denied"},
      {"cdr", "s3cret", "nodb", "database refused: 1049 Unknown database"},
  };
  int n = 0;
  for (auto& c : kept) {
    SCOPED_TRACE(c.line);
    login(c.user, c.password, c.database);
    std::string id = "kept" + std::to_string(n++);
    enqueue(address, insert(id));
    ASSERT_TRUE(run_until([&] {
      return logged("SQL client: Connection to " + address + " failed (" +
                    c.line);
    })) << client_log();
    EXPECT_EQ(count_of(id), "0\n");
    EXPECT_EQ(sql_undelivered(), 1);
    login("cdr", "s3cret", "cdrdb");
    enqueue(address, insert(id + "later"));
    ASSERT_TRUE(run_until_delivered());
    EXPECT_EQ(count_of(id), "1\n");
    EXPECT_EQ(count_of(id + "later"), "1\n");
  }
  // An unknown column: that statement is dropped, the next one stored.
  enqueue(address, "INSERT INTO cdr (`nope`) VALUES ('1')");
  enqueue(address, insert("next"));
  ASSERT_TRUE(run_until_delivered());
  std::string line = "SQL client: Statement for " + address +
                     " refused: 1054 Unknown column 'nope'";
  std::vector<std::string> extras;
  log_mutex.lock();
  for (const log_entry& e : log_entries)
    if (std_text(e.text).rfind(line, 0) == 0)
      extras.push_back(std_text(e.extra));
  log_mutex.unlock();
  ASSERT_EQ(extras.size(), 1u) << client_log();
  EXPECT_EQ(extras[0], "INSERT INTO cdr (`nope`) VALUES ('1')");
  EXPECT_EQ(count_of("next"), "1\n");
  // An account whose empty password is allowed logs in with an empty token.
  EXPECT_EQ(db.sql("CREATE USER 'open'@'127.0.0.1' IDENTIFIED VIA "
                   "mysql_native_password USING PASSWORD('');\nGRANT INSERT ON "
                   "cdrdb.cdr TO 'open'@'127.0.0.1';\n"),
            "");
  login("open", "", "cdrdb");
  enqueue(address, insert("open"));
  ASSERT_TRUE(run_until_delivered());
  EXPECT_EQ(count_of("open"), "1\n");
}

TEST_F(sql_mariadb_test, a_server_that_is_down_holds_no_other_records) {
  REQUIRE_PRIVATE_NETWORK();
  start_db(13312);
  // 13313: nothing listens; 14199: accepts and never greets.
  ASSERT_TRUE(start_fake(14199, "hang16m"));
  enqueue("127.0.0.1:13313", insert("lost1"));
  enqueue("127.0.0.1:14199", insert("lost2"));
  enqueue(address, insert("mine"));
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(run_until([&] { return sql_undelivered() == 2; }, 20000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(count_of("mine"), "1\n");
}

// The server stopped mid-run (gracefully, then by SIGKILL) and started
// again 3 s later on the same data: every record once.
TEST_F(sql_mariadb_test, restarts_lose_nothing_and_double_nothing) {
  REQUIRE_PRIVATE_NETWORK();
  start_db(13314);
  sql_times.backoff_max_ms = 2000;
  for (int hard = 0; hard < 2; ++hard) {
    SCOPED_TRACE(hard ? "kill -9" : "shutdown");
    {
      client_thread client;
      for (int i = 0; i < 2000; ++i) {
        enqueue(address,
                insert("r" + std::to_string(hard) + "_" + std::to_string(i)));
        if (i % 50 == 49)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (i == 700) {
          if (hard)
            db.kill_hard();
          else
            db.stop();
          std::this_thread::sleep_for(std::chrono::seconds(3));
          ASSERT_TRUE(db.restart()) << db.server_log();
        }
      }
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (sql_undelivered() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(sql_undelivered(), 0);
    std::string like = "'r" + std::to_string(hard) + "\\_%'";
    EXPECT_EQ(rows("SELECT COUNT(*), COUNT(DISTINCT call_id) FROM cdr WHERE "
                   "call_id LIKE " +
                   like + ";"),
              "2000\t2000\n")
        << client_log();
  }
  EXPECT_TRUE(logged("SQL client: Connection to " + address + " failed ("));
  EXPECT_GE(count_log_prefix("SQL client: Connect to " + address), 3);
}

// A relay cuts the first connection at each point of a batch of two
// records: each record once every time (a resent batch starts again at its
// first record, which the lost transaction took with it).
TEST_F(sql_mariadb_test, a_cut_at_any_point_stores_the_record_once) {
  REQUIRE_PRIVATE_NETWORK();
  start_db(13315);
  const char* cuts[] = {"greeting", "login",   "init_db", "start",    "mark",
                        "record",   "record2", "commit",  "commit_ok"};
  int port = 14200;
  for (const char* cut : cuts) {
    SCOPED_TRACE(cut);
    sql_client_reset();
    std::string relay_out = dir.path + "/relay_" + std::to_string(port);
    std::string cmd = "python3 " DERAVUD_SOURCE_DIR
                      "/tests/records/mysql_cut_relay.py " +
                      std::to_string(port) + " 13315 " + cut + " " + relay_out +
                      " >/dev/null 2>&1 & echo $! > " + relay_out + ".pid";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(run_until(
        [&] { return access((relay_out + ".ready").c_str(), F_OK) == 0; }));
    std::string id = std::string("cut_") + cut;
    enqueue("127.0.0.1:" + std::to_string(port), insert(id + "_a"));
    enqueue("127.0.0.1:" + std::to_string(port), insert(id + "_b"));
    ASSERT_TRUE(run_until_delivered());
    EXPECT_EQ(count_of(id + "_a"), "1\n");
    EXPECT_EQ(count_of(id + "_b"), "1\n");
    ASSERT_TRUE(run_until([&] { return !read_whole_file(relay_out).empty(); }));
    EXPECT_EQ(read_whole_file(relay_out), std::string("cut ") + cut + "\n");
    std::system(("kill $(cat " + relay_out + ".pid)").c_str());
    ++port;
  }
}

// Without the delivery table a COMMIT whose answer was lost is logged and
// not resent: one row or none, never two.
TEST_F(sql_mariadb_test, without_the_delivery_table_a_lost_commit_is_logged) {
  REQUIRE_PRIVATE_NETWORK();
  start_db(13316, false);
  enqueue(address, insert("plain"));
  ASSERT_TRUE(run_until_delivered());
  EXPECT_EQ(count_of("plain"), "1\n");
  EXPECT_TRUE(logged("SQL client: No delivery table at " + address));
  std::string relay_out = dir.path + "/relay";
  std::string cmd = "python3 " DERAVUD_SOURCE_DIR
                    "/tests/records/mysql_cut_relay.py 14250 13316 commit " +
                    relay_out + " >/dev/null 2>&1 & echo $! > " + relay_out +
                    ".pid";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ASSERT_TRUE(run_until(
      [&] { return access((relay_out + ".ready").c_str(), F_OK) == 0; }));
  enqueue("127.0.0.1:14250", insert("unknown"));
  ASSERT_TRUE(run_until_delivered());
  std::string n = count_of("unknown");
  EXPECT_TRUE(n == "1\n" || n == "0\n") << n;
  auto extras =
      log_extras("SQL client: Outcome unknown for 127.0.0.1:14250, not resent");
  ASSERT_EQ(extras.size(), 1u);
  EXPECT_EQ(extras[0], insert("unknown") + ";\n");
  std::system(("kill $(cat " + relay_out + ".pid)").c_str());
}

}  // namespace

namespace {

// Hostile names: stored byte for byte, never a second statement, under the
// default mode and with NO_BACKSLASH_ESCAPES (then a backslash arrives
// doubled and a NUL as \0); MariaDB reads each literal back as the bytes.
TEST_F(sql_mariadb_test, hostile_names_are_stored_byte_for_byte) {
  REQUIRE_PRIVATE_NETWORK();
  start_db(13317);
  const std::string cases[] = {
      "O'Brien",
      "\\",
      "\\'",
      "'",
      "''",
      "x'); DROP TABLE other; -- ",
      "\\'); DROP TABLE other; -- ",
      "x' OR '1'='1",
      std::string("nul\0byte", 8),
      "\xBF\x27",
      "\x5C\x27",
      "\x1A",
      "%_",
      "`",
      "a\r\nb",
      std::string(255, 'n'),
  };
  for (int mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(mode ? "NO_BACKSLASH_ESCAPES" : "default mode");
    if (mode) {
      ASSERT_EQ(db.sql("SET GLOBAL sql_mode='NO_BACKSLASH_ESCAPES';"), "");
      sql_client_reset();  // the next connection takes the mode
    }
    int n = 0;
    for (const std::string& name : cases) {
      std::string id = "h" + std::to_string(mode) + "_" + std::to_string(n++);
      enqueue(address, insert(id, name));
    }
    ASSERT_TRUE(run_until_delivered()) << client_log();
    n = 0;
    for (const std::string& name : cases) {
      std::string id = "h" + std::to_string(mode) + "_" + std::to_string(n++);
      SCOPED_TRACE(id);
      std::string stored = name;
      if (mode) {
        stored.clear();
        for (char c : name)
          stored += c == '\\'   ? std::string("\\\\")
                    : c == '\0' ? std::string("\\0")
                                : std::string(1, c);
      }
      EXPECT_EQ(
          rows("SELECT HEX(sip_from) FROM cdr WHERE call_id='" + id + "';"),
          hex_upper(stored) + "\n");
      // MariaDB's own reading of the literal, by its client in latin1.
      std::string literal = std_text(
          cdr_sql_escape(str(name.data(), static_cast<int>(name.size()))));
      // (The client reads its input by lines: a CR is lost there.)
      if (!mode && name.find('\r') == std::string::npos)
        EXPECT_EQ(rows("SELECT HEX('" + literal + "');"),
                  hex_upper(name) + "\n");
    }
    EXPECT_EQ(rows("SHOW TABLES LIKE 'other';"), "other\n");
  }
  EXPECT_EQ(count_log_prefix("SQL client: Statement for"), 0);
}

// With the server stopped, 100,001 statements: the last is refused with its
// line; the first 100,000 arrive once the server is back.
TEST_F(sql_mariadb_test, the_queue_holds_100000_statements) {
  REQUIRE_PRIVATE_NETWORK();
  start_db(13318);
  db.stop();
  for (int i = 0; i < sql_queue_limit + 1; ++i)
    enqueue(address, insert("q" + std::to_string(i)));
  EXPECT_EQ(sql_undelivered(), sql_queue_limit);
  auto extras = log_extras("SQL client: Queue full, statement for " + address +
                           " dropped");
  ASSERT_EQ(extras.size(), 1u);
  EXPECT_EQ(extras[0], insert("q100000"));
  // At the stop, what is not delivered is counted and logged.
  EXPECT_EQ(sql_flush(10), sql_queue_limit);
  EXPECT_EQ(count_log_prefix("SQL client: 100000 statements not delivered at "
                             "stop"),
            1);
  ASSERT_TRUE(db.restart());
  ASSERT_TRUE(run_until_delivered(240000)) << sql_undelivered();
  EXPECT_EQ(rows("SELECT COUNT(*), COUNT(DISTINCT call_id) FROM cdr;"),
            "100000\t100000\n");
  EXPECT_EQ(count_of("q100000"), "0\n");
}

}  // namespace

namespace {

// The road from write_cdr: a domain whose cdr_adr is "sql:" gets its
// record into MariaDB, a From with a NUL byte and quotes stored byte for
// byte.
TEST_F(sql_mariadb_test, a_record_written_by_write_cdr_reaches_the_table) {
  REQUIRE_PRIVATE_NETWORK();
  start_db(13319);
  domains.set(domain, col_cdr_adr, str(("sql:" + address).c_str()), false,
              false);
  set(test_setting_mysql_table_name, "cdr");
  set(test_setting_cdr_format, "$i$f$t");
  std::string from("\"O'Br\0ien\\\" <sip:101@example.com>;tag=1", 39);
  cdr_args a;
  a.call_id = "road-1@pbx";
  a.from = str(from.data(), static_cast<int>(from.size()));
  a.write();
  ASSERT_TRUE(run_until_delivered()) << client_log();
  EXPECT_EQ(rows("SELECT HEX(sip_from) FROM cdr WHERE call_id='road-1@pbx';"),
            hex_upper(from) + "\n");
}

// The kill of a lost connection, run by the client's user: it ends the
// connection while the server has been up since the loss, and spares it
// when the server started after the loss (the id is someone else's then).
TEST_F(sql_mariadb_test, a_lost_connection_is_killed_only_on_the_same_server) {
  REQUIRE_PRIVATE_NETWORK();
  start_db(13321);
  std::string as_cdr =
      "timeout 60 mariadb --no-defaults -ucdr -ps3cret "
      "-h127.0.0.1 -P13321 --batch --skip-column-names";
  // A connection of the same user, busy for a minute.
  std::string bystander = dir.path + "/bystander";
  ASSERT_EQ(std::system((as_cdr + " -e 'SELECT SLEEP(60)' > " + bystander +
                         " 2>&1 & echo $! > " + bystander + ".pid")
                            .c_str()),
            0);
  std::string id;
  ASSERT_TRUE(run_until([&] {
    id = rows(
        "SELECT ID FROM information_schema.PROCESSLIST WHERE INFO = "
        "'SELECT SLEEP(60)';");
    return !id.empty();
  }));
  id.pop_back();
  auto kill_as_cdr = [&](int64_t lost_for_s) {
    std::string in = dir.path + "/kill.sql";
    // The command-line client would split the statement at its ';'.
    std::ofstream(in) << "DELIMITER //\n"
                      << sql_kill_statement(uint32_t(std::stoul(id)),
                                            lost_for_s)
                      << "//\n";
    return std::system(
        (as_cdr + " < " + in + " > " + in + ".out 2>&1").c_str());
  };
  auto alive = [&] {
    return rows(
               "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
               "ID = " +
               id + ";") == "1\n";
  };
  // Lost for longer than the server has been up: it restarted since.
  EXPECT_EQ(kill_as_cdr(100000000), 0)
      << read_whole_file(dir.path + "/kill.sql.out");
  EXPECT_TRUE(alive());
  EXPECT_EQ(kill_as_cdr(0), 0) << read_whole_file(dir.path + "/kill.sql.out");
  EXPECT_TRUE(run_until([&] { return !alive(); }));
  std::system(("kill $(cat " + bystander + ".pid) 2>/dev/null").c_str());
}

}  // namespace
