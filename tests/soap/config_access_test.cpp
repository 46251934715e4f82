// Raw table access by name: DBSet, DBGet, DBIndex, DBSearch.
#include "soap/config_access.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "bus/envelope.h"

namespace {

using config_access = pbx_config;

// Reads, writes, deletes and searches table rows by table and column name through request
// handlers, and checks each answer together with the rows left behind. What a DBSet does depends
// on what it is given: columns without an Index make a row, an Index with columns changes that
// row, and an Index alone deletes it. The tests prepare and inspect rows directly in the tables of
// the pbx_config fixture; one also records the messages sent on the bus. The steps of db_set_cases
// share one row and depend on their order.
std::string txt(const str& t) { return std::string(t.data(), t.length()); }

std::string wrapped(const std::string& element) {
  return txt(soap_envelope(str(element.c_str())));
}

// The number answered need not belong to a row: a request that stores nothing can get its own
// Index back, as the one with 7 below does.
std::string set_answer(int row) {
  return wrapped("<qmx:DBSetResponse><Index>" + std::to_string(row) +
                 "</Index></qmx:DBSetResponse>");
}

std::string call(str (*op)(const str&), const std::string& content) {
  return txt(op(str(content.c_str())));
}

// An empty value still writes the Value element. That differs from a Column without Value, which
// the tests have to write out by hand.
std::string col(const char* name, const char* value) {
  return std::string("<Column><Name>") + name + "</Name><Value>" + value +
         "</Value></Column>";
}

TEST_F(config_access, db_set_cases) {
  int next = extensions.next_row_number();
  // No Index, two columns: a new row with both, answered its number.
  EXPECT_EQ(
      call(api_db_set, "<Table>extensions</Table>" + col("first_name", "Ann") +
                           col("display_name", "Lee")),
      set_answer(next));
  EXPECT_EQ(txt(extensions.get(next, str("first_name"))), "Ann");
  EXPECT_EQ(txt(extensions.get(next, str("display_name"))), "Lee");
  // A Column without Value empties it; the later Column of a name counts.
  std::string idx = "<Index>" + std::to_string(next) + "</Index>";
  call(api_db_set, "<Table>extensions</Table>" + idx +
                       "<Column><Name>first_name</Name></Column>" +
                       col("display_name", "Old") + col("display_name", "New"));
  // The row held Ann and Lee from the step before, so both checks show a real change.
  EXPECT_EQ(txt(extensions.get(next, str("first_name"))), "");
  EXPECT_EQ(txt(extensions.get(next, str("display_name"))), "New");
  // Entities and numeric references are decoded once; others stay.
  call(api_db_set, "<Table>extensions</Table>" + idx +
                       col("first_name", "&amp;lol; &#x3c; &lt;"));
  // The hexadecimal reference and the named entity both give a less-than sign. The ampersand freed
  // in front of lol; starts no second round of decoding.
  EXPECT_EQ(txt(extensions.get(next, str("first_name"))), "&lol; < <");
  // "Users" with a capital, and email_templates: nothing, the number given.
  int users_before = users.size();
  EXPECT_EQ(call(api_db_set,
                 "<Table>Users</Table><Index>7</Index>" + col("name", "x")),
            set_answer(7));
  EXPECT_EQ(users.size(), users_before);
  EXPECT_EQ(
      call(api_db_set, "<Table>email_templates</Table>" + col("name", "x")),
      set_answer(0));
  // Neither Index nor Column: nothing, 0.
  int rows_before = extensions.size();
  EXPECT_EQ(call(api_db_set, "<Table>extensions</Table>"), set_answer(0));
  EXPECT_EQ(extensions.size(), rows_before);
  // Index and no Column: the row is deleted, its number answered.
  EXPECT_EQ(call(api_db_set, "<Table>extensions</Table>" + idx),
            set_answer(next));
  EXPECT_FALSE(extensions.row_exists(next));
  // A row number above the next one raises it.
  int high = extensions.next_row_number() + 40;
  call(api_db_set, "<Table>extensions</Table><Index>" + std::to_string(high) +
                       "</Index>" + col("first_name", "Far"));
  EXPECT_EQ(extensions.next_row_number(), high + 1);
}

TEST_F(config_access, password_reaches_registrations_of_the_account) {
  // The Index of a request on extensions is a row of that table, which the users row holds in
  // col_id. ext[2] itself is a row number of users and serves as Index only in the last case
  // below.
  int row = users.get(ext[2], col_id).to_int();
  // Registrations already present are handed to the account and none is added, so the count of 2
  // expected below depends on what the fixture prepares.
  for (int r : registrations.rows(table::all, 0, false)) {
    registrations.set(r, col_tuser, str(ext[2], 1), false, false);
    registrations.set(r, col_callid, str::format("call-%d", r), true, false);
  }
  std::string idx = "<Index>" + std::to_string(row) + "</Index>";
  // Only the lower-case column password on the extensions table sends messages. The same column
  // with a capital, or on the users table, must send none.
  struct {
    std::string content;
    size_t messages;
  } rows[] = {
      {"<Table>extensions</Table>" + idx + col("password", "s3cret"), 2},
      {"<Table>extensions</Table>" + idx + col("Password", "other"), 0},
      {"<Table>users</Table><Index>" + std::to_string(ext[2]) + "</Index>" +
           col("password", "x"),
       0},
  };
  for (const auto& r : rows) {
    // A new recorder for each request, so that messages of one case are not counted for the next.
    bus_recorder bus;
    call(api_db_set, r.content);
    // Drained between the request and the count, so that messages still waiting are counted too.
    bus.drain();
    EXPECT_EQ(bus.named("SetPassword").size(), r.messages) << r.content;
  }
}

TEST_F(config_access, db_get_reads_escaped_columns_once_in_order) {
  int row = extensions.new_row(false);
  // Stored raw, with four characters that XML reserves; the entities in the answer below therefore
  // come from reading the row.
  extensions.set(row, str("first_name"), str("<&'\""), false, false);
  extensions.set(row, str("display_name"), str("Lee"), true, false);
  std::string idx = "<Index>" + std::to_string(row) + "</Index>";
  // The answer follows the order of the request, not the order in which the columns were set:
  // display_name comes first, and its second mention adds nothing.
  EXPECT_EQ(
      call(api_db_get,
           "<Table>extensions</Table>" + idx +
               "<Column><Name>display_name</Name></Column><Column><Name>"
               "first_name</Name></Column><Column><Name>display_name</Name>"
               "</Column>"),
      wrapped("<qmx:DBGetResponse><Column><Name>display_name</Name><Value>"
              "Lee</Value></Column><Column><Name>first_name</Name><Value>"
              "&lt;&amp;&apos;&quot;</Value></Column></qmx:DBGetResponse>"));
  // Index 0 names no row, so the answer holds no Column at all, not one with an empty value.
  EXPECT_EQ(call(api_db_get,
                 "<Table>extensions</Table><Index>0</Index>"
                 "<Column><Name>display_name</Name></Column>"),
            wrapped("<qmx:DBGetResponse></qmx:DBGetResponse>"));
}

TEST_F(config_access, db_index_answers_the_next_number) {
  EXPECT_EQ(call(api_db_index, "<Table>hoots</Table>"),
            wrapped("<qmx:DBIndexResponse><Index>1</Index>"
                    "</qmx:DBIndexResponse>"));
  // This table gives no Index element, whereas a DBSet on it answers an Index of 0.
  EXPECT_EQ(call(api_db_index, "<Table>email_templates</Table>"),
            wrapped("<qmx:DBIndexResponse></qmx:DBIndexResponse>"));
}

TEST_F(config_access, db_search_cases) {
  int r[5];
  // From r[0] to r[4] the rows hold a, a, a, b, b in ext and 1, 2, 1, 2, 1 in mode; the expected
  // answers follow from these two patterns.
  for (int i = 0; i < 5; ++i) {
    r[i] = hoots.new_row(false);
    hoots.set(r[i], str("ext"), str(i < 3 ? "a" : "b"), false, false);
    hoots.set(r[i], str("mode"), str(i % 2 == 0 ? "1" : "2"), true, false);
  }
  // Lists the row numbers in the order the answer must have. An empty list gives the bare response
  // element, which stands for no match as well as for an unknown column or table name.
  auto indexes = [](std::initializer_list<int> rows) {
    std::string out = "<qmx:DBSearchResponse>";
    for (int n : rows) out += "<Index>" + std::to_string(n) + "</Index>";
    return wrapped(out + "</qmx:DBSearchResponse>");
  };
  std::string t = "<Table>hoots</Table>";
  // Back counts only as lower-case true: Max 2 then takes the last two rows, still in rising
  // order, while TRUE gives the first two. Skip 1 passes over r[0]. Several columns must match
  // together, so a with 1 leaves r[0] and r[2]. An empty display does not keep b with 1 from
  // finding r[4], but the request that adds perm as a fourth column finds nothing.
  struct {
    std::string content;
    std::string answer;
  } rows[] = {
      {t + "<Back>true</Back><Max>2</Max>", indexes({r[3], r[4]})},
      {t + "<Back>TRUE</Back><Max>2</Max>", indexes({r[0], r[1]})},
      {t + "<Skip>1</Skip><Max>2</Max>", indexes({r[1], r[2]})},
      {t + col("ext", "a"), indexes({r[0], r[1], r[2]})},
      {t + col("ext", "a") + col("mode", "1"), indexes({r[0], r[2]})},
      {t + col("ext", "b") + col("mode", "1") + col("display", ""),
       indexes({r[4]})},
      {t + col("ext", "a") + col("mode", "1") + col("display", "") +
           col("perm", ""),
       indexes({})},
      {t + col("nonesuch", "a"), indexes({})},
      {"<Table>Hoots</Table>", indexes({})},
  };
  for (const auto& row : rows)
    EXPECT_EQ(call(api_db_search, row.content), row.answer) << row.content;
}

}  // namespace
