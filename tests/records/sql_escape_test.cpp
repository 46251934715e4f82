// INSERT statements against a real MariaDB server: values with quotes,
// backslashes and NUL bytes are stored verbatim and never end the literal,
// with and without backslash escapes.
#include <cstdlib>

#include "../support/mariadb.h"
#include "../support/shell.h"
#include "../transport/net_fixture.h"
#include "records/cdr_templates.h"
#include "records_fixture.h"

namespace {

constexpr int mariadb_port = 13306;

struct sql_escape_test : records_fixture {
  mariadb_server db;

  void TearDown() override {
    db.stop();
    records_fixture::TearDown();
  }
  std::string sql(const std::string& text) { return db.sql(text, "t"); }
  static std::string hex(const std::string& s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string h;
    for (unsigned char c : s) {
      h += digits[c >> 4];
      h += digits[c & 15];
    }
    return h;
  }
};

TEST_F(sql_escape_test, values_are_stored_verbatim_and_never_end_the_literal) {
  REQUIRE_PRIVATE_NETWORK();
  ASSERT_TRUE(db.start(dir.path + "/mariadb", mariadb_port, false))
      << db.server_log();
  ASSERT_EQ(db.sql("CREATE DATABASE t"), "");
  sql("CREATE TABLE cdr (call_id VARBINARY(100), sip_from VARBINARY(200), "
      "sip_to VARBINARY(200)); CREATE TABLE other (a INT);");

  std::string from1 = "O'Brien \"x\\";
  std::string to1("a\0b'\\'", 6);
  std::string from2 = "x'); DROP TABLE other; -- ";
  cdr_values v;
  v.call_id = "1";
  v.from = str(from1.data(), (int)from1.size());
  v.to = str(to1.data(), (int)to1.size());
  str s1 = cdr_sql_insert(str("$i$f$t"), str("cdr"), v);
  v.call_id = "2";
  v.from = str(from2.data(), (int)from2.size());
  v.to = "\\";
  str s2 = cdr_sql_insert(str("$i$f$t"), str("cdr"), v);
  std::string statements = std_text(s1) + ";\n" + std_text(s2) + ";\n";

  // Default mode: byte-exact.
  sql(statements);
  EXPECT_EQ(sql("SELECT call_id, HEX(sip_from), HEX(sip_to) FROM cdr ORDER BY "
                "call_id;"),
            "1\t" + hex(from1) + "\t" + hex(to1) + "\n2\t" + hex(from2) + "\t" +
                hex("\\") + "\n");
  EXPECT_EQ(sql("SHOW TABLES LIKE 'other';"), "other\n");

  // Without backslash escapes: still one statement each, nothing dropped;
  // backslashes come back doubled and the NUL as the two characters \0.
  sql("DELETE FROM cdr;");
  sql("SET SESSION sql_mode='NO_BACKSLASH_ESCAPES';\n" + statements);
  std::string from1_raw = "O'Brien \"x\\\\";
  std::string to1_raw = "a\\0b'\\\\'";
  EXPECT_EQ(sql("SELECT call_id, HEX(sip_from), HEX(sip_to) FROM cdr ORDER BY "
                "call_id;"),
            "1\t" + hex(from1_raw) + "\t" + hex(to1_raw) + "\n2\t" +
                hex(from2) + "\t" + hex("\\\\") + "\n");
  EXPECT_EQ(sql("SHOW TABLES LIKE 'other';"), "other\n");
}

}  // namespace
