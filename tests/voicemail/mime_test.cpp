// MIME bodies, file reference parts, header encoding and the message text
// (read back with Python's e-mail parser).
#include "voicemail/mime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "../support/shell.h"
#include "../support/work_dir.h"
#include "foundation/date_text.h"
#include "foundation/encoding.h"
#include "foundation/files.h"

namespace {

// This helper and the next convert by length in both directions, so binary data with zero bytes
// passes through them whole.
std::string t(const str& v) { return std::string(v.data(), v.length()); }
str s(const std::string& v) { return str(v.data(), int(v.size())); }

// A boundary is "b-" and 26 lower-case letters or digits, and two calls in a row must differ.
TEST(Mime, PartsAndBoundaries) {
  str b = make_mime_boundary();
  ASSERT_EQ(b.length(), 28);
  EXPECT_EQ(t(b.left(2)), "b-");
  for (int i = 2; i < b.length(); ++i)
    EXPECT_TRUE((b[i] >= '0' && b[i] <= '9') || (b[i] >= 'a' && b[i] <= 'z'));
  EXPECT_NE(t(b), t(make_mime_boundary()));

  str out;
  add_mime_boundary(out, str("B"));
  add_mime_header(out, str("Content-Id"), str("<x>"));
  // With the last argument true the content is treated as text: a line holding a single dot gets a
  // second one, a bare line feed becomes CR LF, and the last line gets its line end. The line ".a"
  // stays as it is. In SMTP a lone dot would end the message early.
  add_mime_part(out, str("text/plain"), str(".\r\n.a\nz"), true);
  // With false the content goes out unchanged, with a line end after it. No boundary appears
  // between the two parts, because add_mime_part does not write one.
  add_mime_part(out, str("audio/wav"), str("recordings/a.wav true"), false);
  add_mime_end(out, str("B"));
  EXPECT_EQ(t(out),
            "--B\r\nContent-Id: <x>\r\nContent-Type: text/plain\r\n\r\n"
            "..\r\n.a\r\nz\r\n\r\n"
            "Content-Type: audio/wav\r\n\r\nrecordings/a.wav true\r\n"
            "--B--\r\n");
}

// Text in front of the first delimiter counts as a part, but a body that starts with a delimiter
// gives no empty one. Whatever follows the closing delimiter is dropped, and so is a last part
// that no delimiter ends.
TEST(Mime, SplitParts) {
  struct row {
    std::string body;
    std::vector<std::string> parts;
  };
  const row rows[] = {
      {"no delimiter here", {}},
      {"--B\r\none\r\n--B\r\ntwo\r\n--B--\r\nafter", {"one\r\n", "two\r\n"}},
      {"pre\r\n--B\r\none\r\n--B--", {"pre\r\n", "one\r\n"}},
      {"--B\r\nunclosed", {}},
  };
  for (const row& r : rows) {
    std::vector<str> got = mime_split_parts(s(r.body), str("B"));
    // Fatal, since the loop below uses the same index for both vectors.
    ASSERT_EQ(got.size(), r.parts.size()) << r.body;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(t(got[i]), r.parts[i]);
  }
}

TEST(Mime, FileReferencesBecomeBase64Parts) {
  work_dir dir;
  ASSERT_TRUE(dir.ok());
  // Steps of 7 reach all 256 byte values within 300 bytes, zero and line ends included, so the
  // comparison shows that the encoding does not depend on the content.
  std::string data;
  for (int i = 0; i < 300; ++i) data += char(i * 7);
  write_file(s(data), str("recordings/msg12.wav"));
  write_file(str("x"), str("recordings/two.wav"));
  // Four parts name a file. The first is replaced by the file's content. The second spells its
  // header content-type in lower case and stays as it is. The last two name paths outside the
  // folder and end up empty, so the reference itself is not sent either.
  std::string body =
      "\r\n\r\n--B\r\nContent-Type: text/html\r\n\r\nhi\r\n"
      "--B\r\nContent-Transfer-Encoding: base64\r\n"
      "Content-Type: audio/wav;name=\"msg12.wav\"\r\n\r\n"
      "recordings/msg12.wav true\r\n"
      "--B\r\ncontent-type: audio/wav\r\n\r\nrecordings/two.wav true\r\n"
      "--B\r\nContent-Type: audio/wav\r\n\r\n/etc/passwd true\r\n"
      "--B\r\nContent-Type: audio/wav\r\n\r\nrecordings/../x.wav false\r\n"
      "--B--\r\n";
  mail_message m;
  // The type of the whole message is matched in any letter case, unlike the header name inside the
  // parts.
  m.content_type = "MULTIPART/Mixed; boundary=\"B\"";
  m.body = s(body);
  // Receives the name of a file to remove after sending, which the word true behind a reference
  // asks for.
  str remove;
  expand_file_references(m, remove, 0);
  // 18 groups of four characters make lines of 72. The carriage return is then at index 72 and the
  // first line feed at 73, as checked below.
  std::string encoded = t(base64_encode(s(data), 18));
  EXPECT_EQ(t(m.body),
            "\r\n\r\n--B\r\nContent-Type: text/html\r\n\r\nhi\r\n"
            "--B\r\nContent-Transfer-Encoding: base64\r\n"
            "Content-Type: audio/wav;name=\"msg12.wav\"\r\n\r\n" +
                encoded +
                "\r\n--B\r\ncontent-type: audio/wav\r\n\r\n"
                "recordings/two.wav true\r\n"
                "--B\r\nContent-Type: audio/wav\r\n\r\n\r\n"
                "--B\r\nContent-Type: audio/wav\r\n\r\n\r\n"
                "--B--\r\n");
  EXPECT_EQ(encoded.find('\n'), 73u);
  // The last marked part inside the folder; the refused ones mark nothing.
  EXPECT_EQ(t(remove), "recordings/msg12.wav");

  // The same body under multipart/related must come back byte for byte, with no file named for
  // removal.
  mail_message plain;
  plain.content_type = "multipart/related;boundary=\"B\"";
  plain.body = s(body);
  str none;
  expand_file_references(plain, none, 0);
  EXPECT_EQ(t(plain.body), body);
  EXPECT_TRUE(none.empty());
}

// A WAV whose header is not final yet (still being recorded) is read again
// until it is, at most 20 times; anything else is read at once.
TEST(Mime, UnfinishedRecordingIsWaitedFor) {
  work_dir dir;
  ASSERT_TRUE(dir.ok());
  // Builds a small WAV from its two size fields and a number of data bytes, so that the fields can
  // disagree with the real length.
  auto wav = [](uint32_t riff, uint32_t data_size, int bytes) {
    std::string w = "RIFF";
    w.append(reinterpret_cast<char*>(&riff), 4);
    w += "WAVEdata";
    w.append(reinterpret_cast<char*>(&data_size), 4);
    w += std::string(size_t(bytes), 'a');
    return w;
  };
  // The RIFF size counts what follows it: 4 bytes for WAVE, 8 for the head of the data chunk and
  // 100 of data, 112 in all.
  const std::string final_wav = wav(4 + 8 + 100, 100, 100);
  // Sends one reference through expand_file_references, measures how long that took and returns
  // the decoded content of the part, which can be compared directly with the bytes of the file.
  auto expand = [](int wait_ms, double& seconds) {
    mail_message m;
    m.content_type = "multipart/mixed;boundary=\"B\"";
    m.body =
        "\r\n--B\r\nContent-Type: audio/wav\r\n\r\n"
        "recordings/msg1.wav false\r\n--B--\r\n";
    str remove;
    auto start = std::chrono::steady_clock::now();
    expand_file_references(m, remove, wait_ms);
    seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    std::string body = t(m.body);
    // The first blank line ends the headers of the part. The base64 text lies between it and the
    // closing delimiter.
    size_t from = body.find("\r\n\r\n") + 4;
    return t(
        base64_decode(s(body.substr(from, body.rfind("\r\n--B--") - from))));
  };
  double seconds = 0;
  struct at_once {
    const char* name;
    std::string data;
  } rows[] = {
      {"final", final_wav},
      {"not a WAV", "just text, not RIFF"},
  };
  // One wait would take 5 s: well apart from a read on a busy machine.
  for (const at_once& r : rows) {
    write_file(s(r.data), str("recordings/msg1.wav"));
    EXPECT_EQ(expand(5000, seconds), r.data) << r.name;
    EXPECT_LT(seconds, 2.5) << r.name;
  }
  // Still recording: sizes 0, then the recorder writes the final header. A
  // short recording's file appears only at its end: missing, or empty. The
  // reads span 5 s, so a recorder thread started late still lands in them.
  for (const std::string& unfinished :
       {wav(0, 0, 60), wav(4 + 8 + 100, 0, 60), wav(4 + 8 + 60, 100, 60),
        std::string("-"), std::string()}) {
    // The round before left a finished file, which would be taken at the first read.
    remove_file(str("recordings/msg1.wav"));
    // A single "-" stands for no file at all, as opposed to the empty string, which writes an
    // empty file.
    if (unfinished != "-")
      write_file(s(unfinished), str("recordings/msg1.wav"));
    std::thread recorder([&]() {
      // Leaves time for the first read to meet the unfinished state. The file is then complete by
      // one of the later reads, which come 250 ms apart.
      usleep(150000);
      write_file(s(final_wav), str("recordings/msg1.wav"));
    });
    EXPECT_EQ(expand(250, seconds), final_wav);
    // Joined before the next round removes the file, so that a late write cannot put it back.
    recorder.join();
    // A little under the recorder's 150 ms, because its sleep may begin shortly before the clock
    // in expand is started.
    EXPECT_GE(seconds, 0.14);
  }
  // Never finished, or never there: sent as it is after the last read.
  write_file(s(wav(0, 0, 60)), str("recordings/msg1.wav"));
  EXPECT_EQ(expand(10, seconds), wav(0, 0, 60));
  // 20 reads have 19 pauses between them, which makes 190 ms at 10 ms each. The upper limit is
  // wide, to allow for a busy machine.
  EXPECT_GE(seconds, 0.19);
  EXPECT_LT(seconds, 10.0);
  remove_file(str("recordings/msg1.wav"));
  // A file that never appears gives an empty part after the same number of reads.
  EXPECT_EQ(expand(10, seconds), "");
  EXPECT_GE(seconds, 0.19);
}

// Unfolded header lines longest column, and the largest line.
int longest_line(const std::string& text) {
  // Carriage returns do not count, but the blank that starts a folded line does.
  int longest = 0, column = 0;
  for (char c : text) {
    if (c == '\n') {
      column = 0;
    } else if (c != '\r') {
      longest = std::max(longest, ++column);
    }
  }
  return longest;
}

TEST(Mime, EncodeMailHeader) {
  struct row {
    const char *name, *value;
    bool address;
    const char* expected;
  };
  // A single plain word stays as it is, while a value with a blank is encoded. The blank then
  // becomes an underscore, so a real underscore has to be written as =5F, next to =3D and =3F for
  // the equals sign and the question mark. In an address only the name in front of the angle
  // bracket is encoded, and only when it has letters beyond ASCII, a comma or quotes.
  const row rows[] = {
      {"Subject:", "word", false, "Subject:word"},
      {"Subject:", "two words", false, "Subject: =?UTF-8?Q?two_words?="},
      {"Subject:", "a=b?_c", false, "Subject: =?UTF-8?Q?a=3Db=3F=5Fc?="},
      {"From:", "J\xC3\xBCrgen<j@example.test>", true,
       "From: =?UTF-8?Q?J=C3=BCrgen?= <j@example.test>"},
      {"From:", "Doe, \"J\"<j@x>", true,
       "From: =?UTF-8?Q?Doe=2C_=22J=22?= <j@x>"},
      {"To:", "<t@x>", true, "To: <t@x>"},
      // One form whatever the length: a phrase, a blank, the address.
      {"From:", "PBX<pbx@example.test>", true, "From: PBX <pbx@example.test>"},
      {"From:", "PBX <pbx@a-long-domain-name-that-passes-the-fit.example.test>",
       true,
       "From: PBX <pbx@a-long-domain-name-that-passes-the-fit.example.test>"},
      {"From:", "pbx@example.test", true, "From: pbx@example.test"},
  };
  for (const row& r : rows)
    EXPECT_EQ(t(encode_mail_header(str(r.name), str(r.value), r.address)),
              r.expected);

  // One plain word again, but 80 letters do not fit on a line, so this one is encoded. rfind with
  // position 0 tests how the text starts.
  std::string long_ascii(80, 'a');
  std::string got =
      t(encode_mail_header(str("Subject:"), s(long_ascii), false));
  EXPECT_EQ(got.rfind("Subject: =?UTF-8?Q?", 0), 0u);

  // 300 bytes of two-byte letters: folded words, no letter cut in two.
  std::string umlauts;
  // The letter is two bytes and becomes =C3=A4, six characters. A word whose length is a multiple
  // of 6 and which starts with =C3 therefore holds whole letters only.
  for (int i = 0; i < 150; ++i) umlauts += "\xC3\xA4";
  got = t(encode_mail_header(str("Subject:"), s(umlauts), false));
  EXPECT_LE(longest_line(got), 76);
  size_t pos = 0;
  int words = 0;
  while ((pos = got.find("=?UTF-8?Q?", pos)) != std::string::npos) {
    // The opening mark is 10 characters long. The text of the word runs from there to the next ?=.
    size_t end = got.find("?=", pos + 10);
    std::string word = got.substr(pos + 10, end - pos - 10);
    EXPECT_EQ(word.size() % 6, 0u) << word;
    EXPECT_EQ(word.rfind("=C3", 0), 0u) << word;
    pos = end;
    ++words;
  }
  // 150 letters take 900 characters once encoded, which cannot fit into four words at 76 columns a
  // line.
  EXPECT_GT(words, 4);
  // The first line break is followed by a blank, so it folds the header instead of ending it.
  EXPECT_EQ(got.find("\r\n "), got.find("\r\n"));
}

// Lets an independent parser read the result, which shows that encoding and folding can be undone
// and not just that they match an expected text.
TEST(Mime, MessageTextReadsBackWithPython) {
  work_dir dir;
  ASSERT_TRUE(dir.ok());
  mail_message m;
  // The comma would split the sender into two addresses if the name were not encoded. The script
  // prints the number of addresses, and it has to be 1.
  m.from = "J\xC3\xBCrgen, PBX<pbx@example.test>";
  m.to = "<a@example.test>";
  std::string subject;
  // 40 repetitions force the subject over many lines, with blanks where words may be cut. The
  // parser has to return it without a blank lost or added.
  for (int i = 0; i < 40; ++i)
    subject +=
        "Gr\xC3\xBC\xC3\x9F"
        "e ";
  subject += "end";
  m.subject = s(subject);
  m.content_type = "text/plain;charset=\"utf-8\"";
  m.body = "line one\r\nline two";
  // A fixed time makes the Date line predictable.
  str text = mail_message_text(m, 1267797789);
  std::string raw = t(text);
  ASSERT_GE(raw.size(), 5u);
  // The text ends with the lone dot that closes a message in SMTP. It belongs to the transfer and
  // not to the mail, so those five bytes are cut off before the parser sees the file.
  EXPECT_EQ(raw.substr(raw.size() - 5), "\r\n.\r\n");
  // The length of 18 is that of the body alone: two lines of 8 characters and the line end between
  // them.
  EXPECT_NE(raw.find("\r\nDate: " + t(mail_date(1267797789)) +
                     "\r\nMIME-Version: 1.0\r\n"
                     "Content-Type: text/plain;charset=\"utf-8\"\r\n"
                     "Content-Length: 18\r\n\r\nline one\r\nline two"),
            std::string::npos);
  EXPECT_EQ(raw.find("Content-Transfer-Encoding"), std::string::npos);
  write_file(s(raw.substr(0, raw.size() - 5)), str("m.eml"));
  std::string script =
      "import email, email.policy, sys\n"
      "m = email.message_from_binary_file(open('m.eml','rb'),"
      " policy=email.policy.default)\n"
      "sys.stdout.buffer.write(('%s|%d|%s|%s|%d|%s' % (m['From'].addresses[0]"
      ".display_name, len(m['From'].addresses), m['From'].addresses[0]"
      ".addr_spec, m['Subject'], len(m['To'].addresses), m.get_content()))"
      ".encode())\n";
  write_file(s(script), str("read.py"));
  // The script writes encoded bytes straight to the output buffer, so the result does not depend
  // on the locale. The parser turns the CR LF of the body into a line feed, as the expected text
  // shows.
  std::string got = shell_output("/usr/bin/python3 read.py");
  EXPECT_EQ(got, "J\xC3\xBCrgen, PBX|1|pbx@example.test|" + subject +
                     "|1|line one\nline two");
}

}  // namespace
