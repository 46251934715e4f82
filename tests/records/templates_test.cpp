// Field templates: text line, file line and INSERT statement, the file name.
#include "foundation/date_text.h"
#include "foundation/timezone.h"
#include "records/cdr_templates.h"
#include "records_fixture.h"

namespace {

struct templates_test : records_fixture {
  cdr_values v;
  void SetUp() override {
    records_fixture::SetUp();
    timezones_parse(
        str("<timezones><zone name=\"Test/Plus2\"><gmt_offset>7200"
            "</gmt_offset><dst_offset>0</dst_offset></zone></timezones>"));
    set(test_setting_timezone, "Test/Plus2");
    cdr_args a;
    a.timestamp = "1766745600";  // 2025-12-26 10:40:00 UTC
    v = a.values();
  }
  std::string line(const char* format) {
    return std_text(cdr_expand_line(str(format), v));
  }
  std::string file(const char* format, const char* sep = ",") {
    return std_text(cdr_expand_fields(str(format), str(sep), v));
  }
  std::string sql(const char* format, const char* table = "cdr") {
    return std_text(cdr_sql_insert(str(format), str(table), v));
  }
};

TEST_F(templates_test, default_template_in_the_three_modes) {
  EXPECT_EQ(line("$w$5e$10c$5d"), "20251226124000  101   5551234   65");
  EXPECT_EQ(file("$w$5e$10c$5d"), "20251226124000,  101,   5551234,   65\r\n");
  EXPECT_EQ(sql("$w$5e$10c$5d"),
            "INSERT INTO cdr (`start_date_time`,`extension`,`remote_call_id`,"
            "`duration`) VALUES ('20251226124000','101','5551234','65')");
  // The settings drive the two setting-reading forms.
  set(test_setting_cdr_format, "$i;$v");
  set(test_setting_cdr_field_seperator, "|");
  set(test_setting_mysql_table_name, "calls_log");
  EXPECT_EQ(std_text(cdr_expand_fields(v)), "call-1@pbx|extcall\r\n");
  EXPECT_EQ(std_text(cdr_sql_insert(v)),
            "INSERT INTO calls_log (`call_id`,`call_type`) VALUES "
            "('call-1@pbx','extcall')");
}

TEST_F(templates_test, items_in_text_mode) {
  struct {
    const char* format;
    const char* out;
  } cases[] = {
      {"$5e", "  101"},
      {"$3c", "234"},
      {"$0e", "101"},
      {"$e", "101"},
      {"$20w", "20251226124000"},
      {"$b/$B", "20251226/124000"},
      {"$$", "$"},
      {"$(remote_call_id)", "5551234"},
      {"$10(duration)", "        65"},
      {"$(e)", ""},
      {"$extension", "101xtension"},
      {"a$(call_id", "acall_id"},  // the item ends after "("
      {"x$", "x"},
      {"$q", ""},
      {"$i;$v", "call-1@pbx;extcall"},
      {"[$F][$T][$I][$R]", "[101@example.com][][][]"},
      {"$x|$y", "|carrier"},
      {"$o $S $C $A $W $E $M", "O 1766745600 65 3 1 0 77"},
      {"$(record_location)", "a.wav b.wav"},
      {"$m $l", "example.com en"},
      {"$s", "65"},
  };
  for (auto& c : cases) EXPECT_EQ(line(c.format), c.out) << c.format;
}

TEST_F(templates_test, other_leg_and_no_account) {
  v.account = str::null;
  v.other_account = str(bob, 1);
  EXPECT_EQ(line("$e $o $c $T"), "102 I 101 102@example.com");
  v.other_account = str::null;
  EXPECT_EQ(line("[$e][$o][$c]"), "[][][]");
  v.account = "99";  // names no row
  EXPECT_EQ(line("[$F][$e]"), "[][]");
}

TEST_F(templates_test, empty_talk_time) {
  v.talk = str::null;
  v.hold = "5";
  EXPECT_EQ(line("$d|$s|$C|"), "0|-5||");
}

TEST_F(templates_test, file_mode_separators) {
  struct {
    const char* format;
    const char* sep;
    const char* out;
  } cases[] = {
      {"$i;$v", ",", "call-1@pbx,extcall\r\n"},
      {"$$", ",", "$\r\n"},
      {"$e$$$e", ",", "101,$,101\r\n"},
      {"$e$q$e", ",", "101,,101\r\n"},
      {"$e$q", ",", "101,\r\n"},
      {"$e$v", "::", "101::extcall\r\n"},
      {"no items", ",", "\r\n"},
      {"", ",", "\r\n"},
  };
  for (auto& c : cases) EXPECT_EQ(file(c.format, c.sep), c.out) << c.format;
}

TEST_F(templates_test, file_mode_quotes_values_that_would_shift_columns) {
  v.from = "\"Smith, John\" <sip:101@example.com>";
  v.to = "plain";
  v.cmc = "two\r\nlines";
  EXPECT_EQ(file("$f$t$M"),
            "\"\"\"Smith, John\"\" <sip:101@example.com>\",plain,"
            "\"two\r\nlines\"\r\n");
  // With a separator the value lacks, only the quotes call for quoting.
  EXPECT_EQ(file("$e$v", ";"), "101;extcall\r\n");
}

TEST_F(templates_test, sql_mode) {
  struct {
    const char* format;
    const char* table;
    const char* out;
  } cases[] = {
      {"no items", "cdr", "INSERT INTO cdr () VALUES ()"},
      {"$$$q$(e)", "cdr", "INSERT INTO cdr () VALUES ()"},
      {"$5e", "", "INSERT INTO  (`extension`) VALUES ('101')"},
      {"x$20i,$3c", "t",
       "INSERT INTO t (`call_id`,`remote_call_id`) VALUES "
       "('call-1@pbx','5551234')"},
      {"$y$x", "t",
       "INSERT INTO t (`dest_trunk`,`orig_trunk`) VALUES "
       "('carrier','')"},
  };
  for (auto& c : cases) EXPECT_EQ(sql(c.format, c.table), c.out) << c.format;
}

TEST(cdr_sql_escape, every_quote_backslash_and_nul) {
  struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"O'Brien", "O''Brien"},           {"a\\b", "a\\\\b"},
      {std::string("x\0y", 3), "x\\0y"}, {"\\'", "\\\\''"},
      {"\"%_\r\n", "\"%_\r\n"},
  };
  for (auto& c : cases)
    EXPECT_EQ(std_text(cdr_sql_escape(str(c.in.data(), (int)c.in.size()))),
              c.out);
}

TEST_F(templates_test, pad_field) {
  EXPECT_EQ(std_text(cdr_pad_field(str("101"), 5)), "  101");
  EXPECT_EQ(std_text(cdr_pad_field(str("5551234"), 3)), "234");
  EXPECT_EQ(std_text(cdr_pad_field(str("101"), 0)), "101");
  EXPECT_EQ(std_text(cdr_pad_field(str::null, 2)), "  ");
}

TEST_F(templates_test, file_name_template) {
  // Date and hour come from one time text in the given zone.
  for (int attempt = 0; attempt < 5; ++attempt) {
    unsigned before = static_cast<unsigned>(now_seconds());
    str name =
        cdr_file_path(str("$c/$M/$D-$h.txt$x$$"), domain, str("Test/Plus2"));
    if (static_cast<unsigned>(now_seconds()) / 3600 != before / 3600) continue;
    str t = zone_time_text(before, str("Test/Plus2"));
    std::string date = std_text(t.word(0, str::space)) +
                       std_text(t.word(1, str::space)) +
                       std_text(t.word(2, str::space));
    std::string hour = std_text(t.word(3, str::space).left(2));
    EXPECT_EQ(std_text(name), "cdr/example.com/" + date + "-" + hour + ".txt$");
    break;
  }
  EXPECT_EQ(std_text(cdr_file_path(str("a$"), domain, str("GMT"))), "a");
}

TEST_F(templates_test, file_name_refuses_a_domain_name_that_leaves_the_folder) {
  for (const char* bad : {"../etc", "a/b", "a\\b", ".."}) {
    domains.set(domain, col_name, str(bad), false, false);
    bool refused = false;
    cdr_file_path(str("$c/$m/$d.csv"), domain, str("GMT"), refused);
    EXPECT_TRUE(refused) << bad;
  }
  domains.set(domain, col_name, str("ok.example"), false, false);
  bool refused = true;
  cdr_file_path(str("$c/$m/$d.csv"), domain, str("GMT"), refused);
  EXPECT_FALSE(refused);
}

}  // namespace
