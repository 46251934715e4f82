#include "config/tar.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../support/shell.h"
#include "../support/text.h"
#include "../support/work_dir.h"
#include "foundation/files.h"
#include "foundation/log.h"

namespace {

str b(const std::string& v) {
  return str(v.data(), static_cast<int>(v.size()));
}

// Runs a shell command; returns its exit status and collects stdout+stderr.
int run(const std::string& cmd, std::string* out = nullptr) {
  int rc;
  std::string text = shell_output(cmd + " 2>&1", &rc);
  if (out) *out = text;
  return rc;
}

// A temporary working directory that the test runs in; removed afterwards.
class tar_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(work_.ok());
    log_reset_state();
    log_up = true;
    set_log_level(9);
    for (int c = 0; c < log_category_count; c++) set_log_category(c, true);
    set_log_length(-1);
  }
  void TearDown() override { log_reset_state(); }
  int logged(const std::string& text) {
    log_mutex.lock();
    int n = 0;
    for (const log_entry& e : log_entries) n += s(e.text) == text;
    log_mutex.unlock();
    return n;
  }
  void write(const std::string& path, const std::string& content) {
    ASSERT_TRUE(write_file(b(content), b(path)));
  }

  work_dir work_;
};

const char not_tar[] = "Configuration: This is not a tar file";
const char cannot_read[] = "Configuration: Can not read tar file";
const char too_big[] =
    "tar: Cannot add file because it would exceed the total size";

unsigned octal(const std::string& digits) {
  return static_cast<unsigned>(strtoul(digits.c_str(), nullptr, 8));
}

TEST_F(tar_fixture, header_layout_of_a_small_file) {
  tar_writer w;
  w.add_file(str("users/4.xml"), str("abc"));
  std::string a = s(w.finish());
  ASSERT_EQ(a.size(), 512u + 512u + 1024u);
  std::string h = a.substr(0, 512);
  EXPECT_EQ(h.substr(0, 12), std::string("users/4.xml\0", 12));
  EXPECT_EQ(h.substr(100, 8), std::string("0100644\0", 8));
  EXPECT_EQ(h.substr(108, 8), std::string("0000764\0", 8));
  EXPECT_EQ(h.substr(116, 8), std::string("0000144\0", 8));
  EXPECT_EQ(h.substr(124, 12), std::string("00000000003\0", 12));
  EXPECT_EQ(h[135], '\0');
  long mtime = static_cast<long>(octal(h.substr(136, 11)));
  EXPECT_LE(labs(mtime - static_cast<long>(time(nullptr))), 5);
  EXPECT_EQ(h[147], '\0');
  EXPECT_EQ(h[154], '\0');
  EXPECT_EQ(h[155], ' ');
  EXPECT_EQ(h[156], '0');
  EXPECT_EQ(h.substr(157), std::string(355, '\0'));  // no ustar magic, no names
  // Checksum: sum of the header bytes with the field read as eight spaces.
  unsigned sum = 0;
  for (int i = 0; i < 512; i++)
    sum += i >= 148 && i < 156 ? ' ' : static_cast<unsigned char>(h[i]);
  EXPECT_EQ(octal(h.substr(148, 6)), sum);
  EXPECT_EQ(a.substr(512, 3), "abc");
  EXPECT_EQ(a.substr(515), std::string(509 + 1024, '\0'));
}

TEST_F(tar_fixture, member_sizes) {
  struct {
    int content;
    size_t archive;
  } cases[] = {
      {0, 512 + 1024},  // header only, no data block
      {1, 512 + 512 + 1024},     {512, 512 + 512 + 1024},  // no padding
      {513, 512 + 1024 + 1024},  // 511 zero bytes of padding
      {1024, 512 + 1024 + 1024},
  };
  for (const auto& c : cases) {
    tar_writer w;
    w.add_file(str("f"), b(std::string(c.content, 'x')));
    EXPECT_EQ(static_cast<size_t>(w.finish().length()), c.archive) << c.content;
  }
  tar_writer d;
  d.add_directory(str("users"));
  std::string a = s(d.finish());
  ASSERT_EQ(a.size(), 512u + 1024u);
  EXPECT_EQ(a.substr(0, 7), std::string("users/\0", 7));
  EXPECT_EQ(a.substr(100, 8), std::string("0040755\0", 8));
  EXPECT_EQ(a.substr(124, 12), std::string("00000000000\0", 12));
  EXPECT_EQ(a[156], '5');
  EXPECT_EQ(s(tar_writer().finish()), std::string(1024, '\0'));
}

TEST_F(tar_fixture, long_names_are_cut_to_100_bytes) {
  tar_writer w;
  std::string name(120, 'n');
  w.add_file(b(name), str("x"));
  std::string a = s(w.finish());
  EXPECT_EQ(a.substr(0, 100), std::string(100, 'n'));
  EXPECT_EQ(a.substr(100, 7), "0100644");
}

TEST_F(tar_fixture, finish_leaves_the_writer_unchanged) {
  tar_writer w;
  w.add_file(str("a"), str("1"));
  str first = w.finish();
  std::string before = s(first);
  w.add_file(str("b"), str("2"));
  EXPECT_EQ(s(first), before);
  EXPECT_EQ(static_cast<size_t>(w.finish().length()), before.size() + 1024);
  EXPECT_EQ(s(w.finish()).substr(0, 1024), before.substr(0, 1024));
}

TEST_F(tar_fixture, size_limit) {
  for (int limit : {0, -5}) {
    tar_writer w;
    w.set_max_size(limit);
    w.add_file(str("f"), b(std::string(5000, 'x')));
    EXPECT_EQ(w.finish().length(), 512 + 5120 + 1024);
  }
  {
    tar_writer w;
    w.set_max_size(1024);
    EXPECT_EQ(s(w.finish()), std::string(1024, '\0'));
    w.add_directory(str("d"));  // 512 bytes still fit
    EXPECT_EQ(logged(too_big), 0);
    EXPECT_TRUE(w.finish().empty());  // but the end blocks no longer do
  }
  {
    // The padding is not counted: 512 + 600 fits a limit of 1112, and the
    // archive (1536 bytes) then exceeds it.
    tar_writer w;
    w.set_max_size(1112);
    w.add_file(str("f"), b(std::string(600, 'x')));
    EXPECT_EQ(logged(too_big), 0);
    EXPECT_TRUE(w.finish().empty());
  }
  {
    // One line per refused member; later smaller members still go in.
    tar_writer w;
    w.set_max_size(4096);
    w.add_file(str("small"), str("1"));
    w.add_file(str("big"), b(std::string(3000, 'x')));
    w.add_directory(str("dir"));
    w.add_file(str("huge"), b(std::string(9000, 'x')));
    w.add_file(str("small2"), str("2"));
    // The log folds the second line into a repetition count.
    log_write(log_general, 0, str("end of test"), str::null);
    EXPECT_EQ(logged(too_big), 1);
    EXPECT_EQ(logged("Last message repeated 2 times"), 1);
    str a = w.finish();
    ASSERT_EQ(a.length(), 1024 + 512 + 1024 + 1024);
    std::map<str, str> m;
    EXPECT_FALSE(tar_read_members(a, m));  // stops at the directory member
    EXPECT_EQ(m.size(), 1u);
  }
}

TEST_F(tar_fixture, gnu_tar_lists_and_extracts_a_tree) {
  write("users/1.xml", "<row><name>a</name></row>");
  write("users/4.xml", std::string(512, 'y'));
  write("users/sub/deep/x.bin", std::string("\0\x01\xff binary", 10));
  write("users/sub/513.txt", std::string(513, 'z'));
  write("pbx.xml", "<pbx-config/>");
  write("users/empty.xml", "");  // empty files are left out
  tar_writer w;
  w.add_file_from_disk(str("pbx.xml"));
  w.add_file_from_disk(str("missing.xml"));
  w.add_tree(str("users"));
  ASSERT_TRUE(write_file(w.finish(), str("pbx.tar")));

  std::string out;
  ASSERT_EQ(run("tar -tvf pbx.tar", &out), 0) << out;
  EXPECT_EQ(out.find("tar:"), std::string::npos) << out;  // no warnings
  int lines = 0;
  std::string mtime;
  for (size_t p = 0, e; (e = out.find('\n', p)) != std::string::npos;
       p = e + 1, lines++) {
    std::string line = out.substr(p, e - p);
    bool dir = line.back() == '/';
    EXPECT_EQ(line.substr(0, 10), dir ? "drwxr-xr-x" : "-rw-r--r--") << line;
    EXPECT_NE(line.find(" 500/100 "), std::string::npos) << line;
    // "mode ids size date time name": date and time are fields 4 and 5.
    char f[6][256];
    ASSERT_EQ(sscanf(line.c_str(), "%255s %255s %255s %255s %255s %255s", f[0],
                     f[1], f[2], f[3], f[4], f[5]),
              6);
    std::string t = std::string(f[3]) + " " + f[4];
    if (mtime.empty()) mtime = t;
    EXPECT_EQ(t, mtime) << line;
  }
  EXPECT_EQ(lines, 8);  // pbx.xml, 3 directories, 4 files
  EXPECT_NE(out.find(" users/sub/deep/x.bin\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("empty.xml"), std::string::npos) << out;

  ASSERT_EQ(run("mkdir x && tar -xf pbx.tar -C x", &out), 0) << out;
  ASSERT_EQ(run("rm users/empty.xml && diff -r x/users users && cmp x/pbx.xml "
                "pbx.xml",
                &out),
            0)
      << out;
  // Python's reader agrees on the member list and the kinds.
  ASSERT_EQ(run("python3 -c \"import tarfile; t = tarfile.open('pbx.tar'); "
                "print(' '.join(('d' if m.isdir() else 'f') + m.name + ':' + "
                "str(m.uid) + '/' + str(m.gid) "
                "for m in t.getmembers()))\"",
                &out),
            0)
      << out;
  EXPECT_NE(out.find("fpbx.xml:500/100 dusers:500/100"), std::string::npos)
      << out;
}

TEST_F(tar_fixture, unlistable_directory_still_gets_its_member) {
  tar_writer w;
  w.add_tree(str("nowhere"));
  std::string a = s(w.finish());
  ASSERT_EQ(a.size(), 512u + 1024u);
  EXPECT_EQ(a.substr(0, 9), std::string("nowhere/\0", 9));
}

TEST_F(tar_fixture, reads_gnu_ustar_archives_byte_identical) {
  std::string bin;
  for (int i = 0; i < 3000; i++) bin += static_cast<char>((i * 7919) & 0xff);
  std::string name98(98, 'q');
  write("f1", bin);
  write("f2", std::string(512, 'k'));
  write(name98, "98");
  std::string out;
  ASSERT_EQ(
      run("tar --format=ustar --no-recursion -cf a.tar f1 f2 " + name98, &out),
      0)
      << out;
  str archive = read_file(str("a.tar"));
  std::map<str, str> m;
  EXPECT_TRUE(tar_read_members(archive, m));
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(s(m[str("f1")]), bin);
  EXPECT_EQ(s(m[str("f2")]), std::string(512, 'k'));
  EXPECT_EQ(s(m[b(name98)]), "98");
  EXPECT_EQ(logged(not_tar) + logged(cannot_read), 0);

  // Contents are not copied: they lie inside the archive's storage.
  const char* lo = archive.data();
  const char* c = m[str("f1")].data();
  EXPECT_TRUE(c >= lo && c < lo + archive.length());

  // GNU v7 archives carry a NUL type flag, which the reader refuses.
  ASSERT_EQ(run("tar --format=v7 -cf v7.tar f1", &out), 0) << out;
  std::map<str, str> v7;
  EXPECT_FALSE(tar_read_members(read_file(str("v7.tar")), v7));
  EXPECT_TRUE(v7.empty());
  EXPECT_EQ(logged(cannot_read), 1);
}

TEST_F(tar_fixture, round_trip_through_the_reader) {
  tar_writer w;
  w.add_file(str("a.xml"), str("first"));
  w.add_file(str("b/c.wav"), b(std::string(1500, '\x7f')));
  w.add_file(str("a.xml"), str("second"));  // a later member replaces
  std::map<str, str> m;
  EXPECT_TRUE(tar_read_members(w.finish(), m));
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(s(m[str("a.xml")]), "second");
  EXPECT_EQ(s(m[str("b/c.wav")]), std::string(1500, '\x7f'));
}

// Each bad member stops the reading with its line and keeps what came before.
TEST_F(tar_fixture, reader_stops_at_bad_members) {
  auto header_of = [](const str& archive, int member_offset) {
    return s(archive).substr(member_offset, 512);
  };
  struct bad {
    const char* what;
    std::string archive;
    const char* line;
  };
  std::vector<bad> cases;
  auto with_good_first = [](const std::function<void(tar_writer&)>& add) {
    tar_writer w;
    w.add_file(str("good"), str("kept"));
    add(w);
    return s(w.finish());
  };
  cases.push_back({"99-byte name", with_good_first([](tar_writer& w) {
                     w.add_file(b(std::string(99, 'n')), str("x"));
                   }),
                   not_tar});
  cases.push_back({"100-byte name", with_good_first([](tar_writer& w) {
                     w.add_file(b(std::string(100, 'n')), str("x"));
                   }),
                   not_tar});
  cases.push_back({"name with a space", with_good_first([](tar_writer& w) {
                     w.add_file(str("a b"), str("x"));
                   }),
                   not_tar});
  cases.push_back({"name with a high byte", with_good_first([](tar_writer& w) {
                     w.add_file(str("caf\xc3\xa9"), str("x"));
                   }),
                   not_tar});
  cases.push_back({"empty file", with_good_first([](tar_writer& w) {
                     w.add_file(str("e"), str::null);
                   }),
                   cannot_read});
  cases.push_back({"directory", with_good_first([](tar_writer& w) {
                     w.add_directory(str("d"));
                   }),
                   cannot_read});
  {
    std::string a =
        with_good_first([](tar_writer& w) { w.add_file(str("sp"), str("x")); });
    a.replace(1024 + 124, 11, "   00000001");  // leading spaces in the size
    cases.push_back({"size with leading spaces", a, not_tar});
  }
  {
    std::string a =
        with_good_first([](tar_writer& w) { w.add_file(str("sp"), str("x")); });
    a.replace(1024 + 124, 11, "0000000001 ");
    cases.push_back({"size with a trailing space", a, not_tar});
  }
  {
    std::string a = with_good_first([](tar_writer&) {});
    a.resize(1024 + 300);
    a.replace(1024, 300,
              std::string(300, '\0'));  // a short rest is not a zero block
    a[1024 + 299] = '\x01';
    cases.push_back({"short garbage rest", a, not_tar});
  }
  (void)header_of;
  for (const auto& c : cases) {
    log_reset_state();
    log_up = true;
    set_log_level(9);
    set_log_length(-1);
    std::map<str, str> m;
    EXPECT_FALSE(tar_read_members(b(c.archive), m)) << c.what;
    EXPECT_EQ(logged(c.line), 1) << c.what;
    ASSERT_EQ(m.size(), 1u) << c.what;
    EXPECT_EQ(s(m[str("good")]), "kept") << c.what;
  }
}

TEST_F(tar_fixture, zero_blocks_and_truncation) {
  tar_writer one;
  one.add_file(str("a"), str("AAA"));
  std::string first = s(one.finish());  // member + 1,024 zero bytes
  tar_writer two;
  two.add_file(str("b"), b(std::string(700, 'B')));
  std::string second = s(two.finish());
  std::map<str, str> m;
  EXPECT_TRUE(
      tar_read_members(b(first + second), m));  // zero run in the middle
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(s(m[str("b")]), std::string(700, 'B'));

  // Cut inside the data of b: b gets what is there, reading ends normally.
  std::map<str, str> cut;
  EXPECT_TRUE(tar_read_members(
      b((first + second).substr(0, first.size() + 512 + 100)), cut));
  EXPECT_EQ(s(cut[str("b")]), std::string(100, 'B'));
  EXPECT_EQ(logged(not_tar) + logged(cannot_read), 0);

  std::map<str, str> none;
  EXPECT_TRUE(tar_read_members(str::null, none));
  EXPECT_TRUE(none.empty());
}

TEST_F(tar_fixture, member_names_must_stay_inside_the_working_directory) {
  const char* refused[] = {"../evil", "/etc/passwd", "a/../../b", "a\\..\\b",
                           "\\x",     "x/..",        ".."};
  const char* accepted[] = {"users/1.xml", "a..b", "...", "./x", ".hidden/..x"};
  tar_writer w;
  for (const char* n : refused) w.add_file(str(n), str("bad"));
  for (const char* n : accepted) w.add_file(str(n), str("ok"));
  std::map<str, str> m;
  EXPECT_FALSE(tar_read_members(w.finish(), m));
  EXPECT_EQ(m.size(), sizeof accepted / sizeof *accepted);
  for (const char* n : accepted) EXPECT_EQ(s(m[str(n)]), "ok") << n;
  for (const char* n : refused) {
    EXPECT_EQ(m.count(str(n)), 0u) << n;
    EXPECT_FALSE(tar_name_is_safe(str(n))) << n;
  }
  EXPECT_FALSE(tar_name_is_safe(str::null));
  EXPECT_FALSE(tar_name_is_safe(str("a\0b", 3)));
}

TEST(tar, octal_helpers) {
  EXPECT_EQ(std::string(tar_octal(500, 7).data(), 7), "0000764");
  EXPECT_EQ(std::string(tar_octal(8, 2).data(), 2), "10");
  EXPECT_EQ(std::string(tar_octal(0777, 2).data(), 2),
            "77");  // keeps the lowest digits
  EXPECT_EQ(tar_parse_octal(str("00000000017")), 15);
  EXPECT_EQ(tar_parse_octal(str("")), 0);
  EXPECT_EQ(tar_parse_octal(str("0000000008")), -1);
  EXPECT_EQ(tar_parse_octal(str("77777777777")), -1);  // above an int
  EXPECT_EQ(tar_parse_octal(str("00000000 1")), -1);
  EXPECT_EQ(tar_parse_octal(str("0000000001\0", 11)), -1);
  // Any number of digits: leading zeros count for nothing, a value past an
  // int is -1 however long (no overflow on the way).
  struct {
    std::string digits;
    int value;
  } lengths[] = {
      {"17777777777", 2147483647},       {"20000000000", -1},
      {std::string(19, '0') + "17", 15}, {std::string(21, '7'), -1},
      {std::string(22, '7'), -1},        {std::string(40, '7'), -1},
      {std::string(39, '0') + "7", 7},   {std::string(30, '7') + "8", -1},
      {"9" + std::string(30, '7'), -1},
  };
  for (const auto& c : lengths)
    EXPECT_EQ(tar_parse_octal(str(c.digits.c_str())), c.value) << c.digits;
}

}  // namespace
