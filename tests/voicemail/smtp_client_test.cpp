// The SMTP client and the mail thread against a real SMTP sink (aiosmtpd):
// delivery with AUTH LOGIN, refusals, re-queueing, a server down and back,
// a stalled DATA, file references, and the reply parser.
#include "voicemail/smtp_client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "../config/account_fixture.h"
#include "../support/shell.h"
#include "config/setting_numbers.h"
#include "foundation/encoding.h"
#include "foundation/files.h"
#include "foundation/run_locks.h"
#include "tls/root_certificates.h"
#include "voicemail/mime.h"

extern char** environ;

namespace {

std::string t(const str& v) { return std::string(v.data(), v.length()); }

// The sink as a child process; stopped with its object.
class smtp_sink {
 public:
  smtp_sink(const std::string& out, std::vector<std::string> options,
            int port = 0) {
    std::vector<std::string> args = {
        "/usr/bin/python3", DERAVUD_SOURCE_DIR "/tests/e2e/mail/smtp_sink.py",
        "--out", out};
    if (port) {
      args.push_back("--port");
      args.push_back(std::to_string(port));
    }
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    remove((out + "/port").c_str());
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ))
      pid = -1;
    // Python and aiosmtpd may take many seconds to start on a busy machine.
    for (int i = 0; i < 1200 && pid > 0; ++i) {
      std::ifstream f(out + "/port");
      if (f >> this->port) break;
      usleep(50000);
    }
  }
  ~smtp_sink() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  pid_t pid = -1;
  int port = 0;
};

// A server that misbehaves in one way (tests/e2e/lib/hostile_smtp.py) as a
// child process; what it received is in out/received.
struct hostile_smtp {
  hostile_smtp(const std::string& out, const char* mode) {
    shell_line("mkdir -p " + out + " && rm -f " + out + "/port " + out +
               "/received");
    std::string script = DERAVUD_SOURCE_DIR "/tests/e2e/lib/hostile_smtp.py";
    std::vector<std::string> args = {"/usr/bin/python3", script, "--out", out,
                                     "--mode",           mode};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ))
      pid = -1;
    for (int i = 0; i < 1200 && pid > 0; ++i) {
      std::ifstream f(out + "/port");
      if (f >> port) break;
      usleep(50000);
    }
  }
  ~hostile_smtp() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  pid_t pid = -1;
  int port = 0;
};

// The reply wait of the tests: long enough for a busy machine's sink to
// answer (a 78-MB DATA included), so that only a sink that never answers
// times out. The stalled-DATA test sets its own short wait.
const int reply_bound_ms = 120000;

int log_count(const std::string& part) {
  int n = 0;
  log_mutex.lock();
  for (const log_entry& e : log_entries)
    if (t(e.text).find(part) != std::string::npos) ++n;
  log_mutex.unlock();
  return n;
}

bool log_holds(const std::string& part) { return log_count(part) > 0; }

class Smtp : public account_fixture {
 protected:
  void SetUp() override {
    account_fixture::SetUp();
    log_length = -1;
    smtp_set_waits_for_test(50, reply_bound_ms, 0, 0, 0);
    smtp_forget_tls_servers();
    sent0 = email_sent_count;
    failed0 = email_failed_count;
  }
  void TearDown() override {
    if (HasFailure()) {
      log_mutex.lock();
      for (const log_entry& e : log_entries)
        if (t(e.text).find("SMTP") != std::string::npos)
          fprintf(stderr, "  log: %s\n", t(e.text).c_str());
      log_mutex.unlock();
    }
    log_length = 100;
    account_fixture::TearDown();
  }
  void server(int port) {
    setting_values[setting_email_smtp] =
        str(("127.0.0.1:" + std::to_string(port)).c_str());
  }
  static bool queue(const char* user = "", const char* password = "") {
    return spool_email(0, str("PBX<pbx@example.test>"), str("<a@example.test>"),
                       str(user), str(password), str("Hello"),
                       str("text/plain"), str::null, str("line one\r\n"));
  }
  // The names of the spool's message files, sorted.
  static std::string spool_names() {
    return shell_line("ls spool | grep 'msg$' | sort | tr '\\n' ' '");
  }
  static std::string sink_dir() { return std::string("sink"); }
  // A field of what the sink received, read with Python's e-mail package.
  static std::string received(int n, const std::string& expr) {
    char base[32];
    snprintf(base, sizeof base, "sink/%04d", n);
    std::string script =
        "import email, email.policy, json, sys\n"
        "m = email.message_from_binary_file(open('" +
        std::string(base) +
        ".eml','rb'), policy=email.policy.default)\n"
        "j = json.load(open('" +
        std::string(base) +
        ".json'))\n"
        "sys.stdout.write(str(" +
        expr + "))\n";
    write_file(str(script.c_str()), str("read.py"));
    return shell_output("/usr/bin/python3 read.py");
  }
  int sent0 = 0, failed0 = 0;
};

TEST_F(Smtp, DeliversWithAuthLoginAndLongCredentials) {
  std::string user(60, 'u'), password = "p\xC3\xA4ss-" + std::string(50, 'w');
  smtp_sink sink(sink_dir(), {"--auth", user + ":" + password});
  ASSERT_GT(sink.port, 0);
  server(sink.port);
  ASSERT_TRUE(queue(user.c_str(), password.c_str()));
  EXPECT_TRUE(smtp_process_one());
  EXPECT_EQ(spool_names(), "");
  EXPECT_EQ(email_sent_count - sent0, 1);
  EXPECT_EQ(email_last_failed, 0);
  EXPECT_EQ(received(1, "j['user']"), user);
  EXPECT_EQ(received(1, "j['from'] + ' ' + ','.join(j['to'])"),
            "pbx@example.test a@example.test");
  EXPECT_EQ(received(1, "m['Subject'] + '|' + m.get_content()"),
            "Hello|line one\n\n");
  EXPECT_TRUE(log_holds("SMTP: Send AUTH LOGIN"));
  EXPECT_EQ(log_count("SMTP: Send [credentials]"), 2);
  EXPECT_FALSE(log_holds(password));
  EXPECT_FALSE(log_holds(t(base64_encode(str(password.c_str()), 1 << 20))));
  EXPECT_TRUE(log_holds("Sucessfully sent email to <a@example.test>"));
}

TEST_F(Smtp, RefusalsGiveUpAndTemporaryOnesQueueAgain) {
  struct row {
    std::vector<std::string> options;
    std::string spool_after;  // file names left
    int sent, failed;
    std::string log;
  };
  const row rows[] = {
      {{"--mail-code", "550"}, "", 0, 1, "SMTP Server returned 550"},
      {{"--rcpt-code", "550"}, "", 0, 1, "SMTP Server returned 550"},
      {{"--data-code", "552"}, "", 0, 1, "SMTP Server returned 552"},
      {{"--mail-code", "451"},
       "0000002-01.msg ",
       0,
       1,
       "SMTP Server returned 451"},
      {{"--quit-close"}, "", 1, 0, "SMTP: Connection refused on"},
  };
  for (const row& r : rows) {
    shell_line("rm -rf spool sink");
    smtp_sink sink(sink_dir(), r.options);
    ASSERT_GT(sink.port, 0);
    server(sink.port);
    int sent = email_sent_count, failed = email_failed_count;
    int logged = log_count(r.log);
    bool auth = r.options[0] == "--auth";
    ASSERT_TRUE(queue(auth ? "u" : "", auth ? "wrong" : ""));
    EXPECT_TRUE(smtp_process_one());
    EXPECT_EQ(spool_names(), r.spool_after) << r.options[0];
    EXPECT_EQ(email_sent_count - sent, r.sent) << r.options[0];
    EXPECT_EQ(email_failed_count - failed, r.failed) << r.options[0];
    EXPECT_GT(log_count(r.log), logged) << r.options[0];
  }
}

TEST_F(Smtp, ServerDownQueuesAgainUntilItIsBack) {
  int port;
  {
    smtp_sink probe(sink_dir(), {});
    port = probe.port;
  }
  ASSERT_GT(port, 0);
  server(port);
  ASSERT_TRUE(queue());
  EXPECT_TRUE(smtp_process_one());
  EXPECT_EQ(spool_names(), "0000002-01.msg ");
  EXPECT_TRUE(smtp_process_one());
  EXPECT_EQ(spool_names(), "0000003-02.msg ");
  EXPECT_EQ(email_failed_count - failed0, 2);
  EXPECT_EQ(email_last_failed, 1);
  EXPECT_TRUE(log_holds("SMTP: Connection refused on"));

  // The last permitted attempt fails: the message goes.
  rename_file(str("spool/0000003-02.msg"), str("spool/0000003-50.msg"));
  EXPECT_TRUE(smtp_process_one());
  EXPECT_EQ(spool_names(), "");

  ASSERT_TRUE(queue());
  EXPECT_TRUE(smtp_process_one());
  smtp_sink sink(sink_dir(), {}, port);
  ASSERT_EQ(sink.port, port);
  EXPECT_TRUE(smtp_process_one());
  EXPECT_EQ(spool_names(), "");
  EXPECT_EQ(email_sent_count - sent0, 1);
  EXPECT_FALSE(file_exists(str("sink/0002.eml")));
  EXPECT_EQ(received(1, "m['To'].addresses[0].addr_spec"), "a@example.test");
}

TEST_F(Smtp, StalledDataTimesOutAndIsDeliveredWholeLater) {
  smtp_set_waits_for_test(50, 700, 0, 0, 0);
  smtp_sink sink(sink_dir(), {"--stall", "1"});
  ASSERT_GT(sink.port, 0);
  server(sink.port);
  ASSERT_TRUE(queue());
  EXPECT_TRUE(smtp_process_one());
  EXPECT_TRUE(log_holds("SMTP: Timeout"));
  EXPECT_EQ(spool_names(), "0000002-01.msg ");
  // The delivery waits as long as any other.
  smtp_set_waits_for_test(50, reply_bound_ms, 0, 0, 0);
  EXPECT_TRUE(smtp_process_one());
  EXPECT_EQ(spool_names(), "");
  EXPECT_EQ(received(1, "m.get_content()"), "line one\n\n");
}

TEST_F(Smtp, NoServerLeavesTheFileAndNoRecipientGivesUp) {
  ASSERT_TRUE(queue());
  EXPECT_TRUE(smtp_process_one());
  EXPECT_TRUE(log_holds("SMTP: No email server specified"));
  EXPECT_EQ(spool_names(), "0000001-00.msg ");
  EXPECT_FALSE(smtp_process_one());  // not due again yet

  server(1);
  write_file(str("From: <f@x>\r\njunk\r\nDomain: x\r\n\r\nbody"),
             str("spool/0000009-00.msg"));
  smtp_set_waits_for_test(0, reply_bound_ms, 0, 0, 0);
  shell_line("rm spool/0000001-00.msg");
  EXPECT_TRUE(smtp_process_one());
  EXPECT_EQ(spool_names(), "");
  EXPECT_TRUE(log_holds("SMTP: No sender or recipient"));
}

TEST_F(Smtp, GlobalSettingsReplaceTheSpooledSenderAndServer) {
  smtp_sink sink(sink_dir(), {"--auth", "guser:gpass"});
  ASSERT_GT(sink.port, 0);
  int dom = add_domain("pbx.example");
  domains.set(dom, col_email_smtp, str("127.0.0.1:1"), true, false);
  ASSERT_TRUE(spool_email(dom, str("<old@example.test>"), str("<a@x.test>"),
                          str("old"), str("oldpass"), str("S"),
                          str("text/plain"), str::null, str("b")));
  setting_values[setting_email_global] = str("true");
  setting_values[setting_email_from] = str("New <new@example.test>");
  setting_values[setting_email_user] = str("guser");
  setting_values[setting_email_pass] = str("gpass");
  server(sink.port);
  EXPECT_TRUE(smtp_process_one());
  EXPECT_EQ(spool_names(), "");
  EXPECT_EQ(received(1, "j['from'] + ' ' + j['user']"),
            "new@example.test guser");
}

TEST_F(Smtp, FileReferenceArrivesWholeAndIsRemovedAfterDelivery) {
  smtp_sink sink(sink_dir(), {});
  ASSERT_GT(sink.port, 0);
  server(sink.port);
  std::string wav = "RIFF";
  std::string data;
  for (int i = 0; i < 100000; ++i) data += char((i * 31) & 0xFF);
  uint32_t riff = uint32_t(data.size() + 4);
  wav.append(reinterpret_cast<char*>(&riff), 4);
  wav += "WAVE" + data;
  write_file(str(wav.data(), int(wav.size())), str("recordings/msg12.wav"));
  str b = make_mime_boundary();
  str body("\r\n\r\n");
  add_mime_boundary(body, b);
  add_mime_part(body, str("text/plain"), str("Hi"), true);
  add_mime_boundary(body, b);
  add_mime_header(body, str("Content-Transfer-Encoding"), str("base64"));
  add_mime_header(body, str("Content-Disposition"),
                  str("attachment;filename=\"msg12.wav\""));
  add_mime_part(body, str("audio/wav;name=\"msg12.wav\""),
                str("recordings/msg12.wav true"), false);
  add_mime_end(body, b);
  ASSERT_TRUE(spool_email(
      0, str("<f@x.test>"), str("<a@x.test>"), str::null, str::null, str("V"),
      str("multipart/mixed;boundary=\"") + b + str("\""), str::null, body));
  EXPECT_TRUE(smtp_process_one());
  EXPECT_FALSE(file_exists(str("recordings/msg12.wav")));
  EXPECT_EQ(received(1, "[p.get_content_type() for p in m.iter_parts()]"),
            "['text/plain', 'audio/wav']");
  std::ofstream("sink/expected.wav", std::ios::binary) << wav;
  EXPECT_EQ(received(1,
                     "list(m.iter_attachments())[0].get_content() == open("
                     "'sink/expected.wav','rb').read()"),
            "True");
}

TEST(SmtpReply, ParserTable) {
  struct row {
    const char* input;
    int code;
    bool auth, starttls;
    const char* rest;
  };
  const row rows[] = {
      {"220 ready\r\n", 220, false, false, ""},
      {"250-host\r\n250-AUTH LOGIN PLAIN\r\n250-STARTTLS\r\n250 OK\r\n", 250,
       true, true, ""},
      {"250-host\r\n250-AUTH", 0, false, false, "250-AUTH"},
      {"250\r\nnext", 250, false, false, "next"},
      {"334 VXNlcm5hbWU6\r\n", 334, false, false, ""},
      {"550-first\r\n550 second\r\n221 bye\r\n", 550, false, false,
       "221 bye\r\n"},
  };
  for (const row& r : rows) {
    str input(r.input);
    bool auth = false, starttls = false;
    EXPECT_EQ(smtp_parse_reply(input, auth, starttls, true), r.code) << r.input;
    EXPECT_EQ(auth, r.auth) << r.input;
    EXPECT_EQ(starttls, r.starttls) << r.input;
    EXPECT_EQ(t(input), r.rest) << r.input;
  }
  str offered("250-STARTTLS\r\n250 OK\r\n");
  bool auth = false, starttls = false;
  EXPECT_EQ(smtp_parse_reply(offered, auth, starttls, false), 250);
  EXPECT_FALSE(starttls);
}

// Replies fed to the state machine alone (no server): the AUTH prompt is
// read from the reply's final line, a 4xx in any state ends the attempt to
// be tried again, another prompt sends nothing.
TEST_F(Smtp, RepliesInTheStateMachine) {
  struct row {
    int state;
    const char* replies;
    int after;
    const char* sent;  // the last "SMTP: Send" text, or "" for none
  } rows[] = {
      {smtp_wait_greeting, "421 busy\r\n", smtp_aborted, ""},
      {smtp_wait_ehlo, "451 later\r\n", smtp_aborted, ""},
      {smtp_wait_starttls, "454 no tls now\r\n", smtp_aborted, ""},
      // Plain bytes after the go-ahead are not the TLS server's reply.
      {smtp_wait_starttls, "220 go\r\n250 OK\r\n", smtp_wait_tls_ehlo,
       "EHLO localhost"},
      {smtp_wait_ehlo, "550 what\r\n", smtp_wait_second_ehlo, "EHLO localhost"},
      {smtp_wait_auth, "334 VXNlcm5hbWU6\r\n", smtp_wait_auth, "[credentials]"},
      {smtp_wait_auth, "334 other\r\n", smtp_wait_auth, ""},
      {smtp_wait_auth, "535 no\r\n", smtp_failed, ""},
      {smtp_wait_quit, "221 bye\r\n", smtp_sent, ""},
  };
  for (const row& r : rows) {
    log_reset_state();
    log_up = true;
    set_log_level(9);
    for (int c = 0; c < log_category_count; ++c) set_log_category(c, true);
    smtp_session s;
    s.message.user = str("u");
    s.message.password = str("p");
    s.message.from = str("<f@x>");
    s.message.to = str("<t@x>");
    s.state = r.state;
    smtp_client(s, str(r.replies));
    EXPECT_EQ(s.state, r.after) << r.replies;
    std::string last;
    log_mutex.lock();
    for (const log_entry& e : log_entries)
      if (t(e.text).rfind("SMTP: Send ", 0) == 0) last = t(e.text).substr(11);
    log_mutex.unlock();
    EXPECT_EQ(last, r.sent) << r.replies;
  }
  // The prompt is the final line's, also when earlier lines wait before it
  // in the same chunk.
  smtp_session s;
  s.message.user = str("u");
  s.message.password = str("p");
  s.state = smtp_wait_auth;
  log_reset_state();
  log_up = true;
  set_log_level(9);
  for (int c = 0; c < log_category_count; ++c) set_log_category(c, true);
  smtp_client(s, str("334-note\r\n334 UGFzc3dvcmQ6\r\n"));
  EXPECT_EQ(log_count("SMTP: Send [credentials]"), 1);
  str input("334-a\r\n334 UGFzc3dvcmQ6\r\n"), text;
  bool auth = false, starttls = false;
  EXPECT_EQ(smtp_parse_reply(input, auth, starttls, true, text), 334);
  EXPECT_EQ(t(text), "UGFzc3dvcmQ6");
}

// The reply to EHLO chooses the next command by the capabilities its lines
// list: STARTTLS first (when the setting allows it), then AUTH LOGIN for a
// message with a user, else MAIL FROM. The lines of a reply split over two
// chunks count together.
TEST_F(Smtp, EhloCapabilitiesChooseTheNextCommand) {
  struct row {
    std::vector<const char*> chunks;
    const char* user;
    const char* starttls_setting;
    int after;
    const char* sent;
  } rows[] = {
      {{"250-h\r\n250-AUTH LOGIN PLAIN\r\n250 OK\r\n"},
       "u",
       "true",
       smtp_wait_auth,
       "AUTH LOGIN"},
      {{"250-h\r\n250-AUTH LOGIN PLAIN\r\n250 OK\r\n"},
       "",
       "true",
       smtp_wait_mail,
       "MAIL FROM:<f@x>"},
      {{"250-h\r\n250 STARTTLS\r\n"},
       "u",
       "true",
       smtp_wait_starttls,
       "STARTTLS"},
      {{"250-h\r\n250-STARTTLS\r\n250 OK\r\n"},
       "u",
       "false",
       smtp_wait_mail,
       "MAIL FROM:<f@x>"},
      {{"250-h\r\n250-AUTH LOGIN\r\n250-STARTTLS\r\n250 OK\r\n"},
       "u",
       "true",
       smtp_wait_starttls,
       "STARTTLS"},
      {{"250-h\r\n250-AUTH LOGIN\r\n250-STARTTLS\r\n250 OK\r\n"},
       "u",
       "false",
       smtp_wait_auth,
       "AUTH LOGIN"},
      {{"250-h\r\n250 OK\r\n"}, "u", "true", smtp_wait_mail, "MAIL FROM:<f@x>"},
      {{"250-h\r\n250-AUTH LOGIN\r\n", "250 OK\r\n"},
       "u",
       "true",
       smtp_wait_auth,
       "AUTH LOGIN"},
      {{"250-h\r\n250-AU", "TH LOGIN\r\n250 OK\r\n"},
       "u",
       "true",
       smtp_wait_auth,
       "AUTH LOGIN"},
      {{"250-AUTH LOGIN\r\n250"}, "u", "true", smtp_wait_ehlo, ""},
  };
  for (const row& r : rows) {
    log_reset_state();
    log_up = true;
    set_log_level(9);
    for (int c = 0; c < log_category_count; ++c) set_log_category(c, true);
    setting_values[setting_smtp_starttls] = str(r.starttls_setting);
    smtp_session s;
    s.message.user = str(r.user);
    s.message.password = str("p");
    s.message.from = str("<f@x>");
    s.message.to = str("<t@x>");
    s.state = smtp_wait_ehlo;
    std::string all;
    for (const char* chunk : r.chunks) {
      smtp_client(s, str(chunk));
      all += chunk;
    }
    EXPECT_EQ(s.state, r.after) << all << r.user << r.starttls_setting;
    std::string last;
    log_mutex.lock();
    for (const log_entry& e : log_entries)
      if (t(e.text).rfind("SMTP: Send ", 0) == 0) last = t(e.text).substr(11);
    log_mutex.unlock();
    EXPECT_EQ(last, r.sent) << all << r.user << r.starttls_setting;
  }
}

TEST(SmtpReply, PathTable) {
  const char* rows[][2] = {
      {"", ""},
      {"a@b", "<a@b>"},
      {"Name<a@b>", "<a@b>"},
      {"\"Q <x>\" a@b", "<a@b>"},
      {"<a@b>", "<a@b>"},
  };
  for (auto& r : rows) EXPECT_EQ(t(smtp_path(str(r[0]))), r[1]) << r[0];
}

// Retry spacing: a message that failed RR times is due 5 s * 2^(RR-1)
// after its file's time, at most an hour; the lowest due number goes first.
// The messages not due keep a few seconds' margin for a loaded machine.
TEST_F(Smtp, RetriesAreSpacedByTheFileTime) {
  smtp_set_waits_for_test(50, reply_bound_ms, 0, 5000, 0);
  make_parent_dirs(str("spool/x"));
  struct due_case {
    const char* name;
    int age_s;  // seconds since the last failure
    bool due;
  } cases[] = {
      {"0000009-00.msg", 0, true},   // never failed
      {"0000003-01.msg", 2, false},  // 5 s
      {"0000004-01.msg", 6, true},
      {"0000002-03.msg", 16, false},  // 20 s
      {"0000006-03.msg", 21, true},
      {"0000001-40.msg", 3590, false},  // the hour's limit
      {"0000005-40.msg", 3601, true},
  };
  for (const due_case& c : cases) {
    std::string path = std::string("spool/") + c.name;
    write_file(str("From: <f@x>\r\n\r\n"), str(path.c_str()));
    std::string touch =
        "touch -d '@" + std::to_string(time(nullptr) - c.age_s) + "' " + path;
    shell_line(touch.c_str());
  }
  spool_mutex.lock();
  std::string order;
  for (str next = next_spool_file(); !next.empty(); next = next_spool_file()) {
    order += t(next) + " ";
    remove_file(next);
  }
  spool_mutex.unlock();
  EXPECT_EQ(order,
            "spool/0000004-01.msg spool/0000005-40.msg spool/0000006-03.msg "
            "spool/0000009-00.msg ");
  // What is left is not due; the index rises to the highest number.
  write_file(str("2"), spool_index_path);
  spool_raise_index();
  EXPECT_EQ(t(trim(read_file(spool_index_path), str::lws)), "3");
  EXPECT_EQ(spool_names(), "0000001-40.msg 0000002-03.msg 0000003-01.msg ");

  // A failure moves the message on and stamps it: not due for 5 s.
  shell_line("rm -f spool/*.msg");
  server(1);
  ASSERT_TRUE(queue());
  EXPECT_TRUE(smtp_process_one());
  EXPECT_EQ(spool_names(), "0000005-01.msg ");
  EXPECT_FALSE(smtp_process_one());
}

// The wall clock put back a day after a failure: the message waits its
// spacing from now, not a day and its spacing.
TEST_F(Smtp, AFailureStampAheadOfTheClockWaitsOnlyItsSpacing) {
  smtp_set_waits_for_test(50, reply_bound_ms, 0, 1000, 0);
  make_parent_dirs(str("spool/x"));
  write_file(str("From: <f@x>\r\n\r\n"), str("spool/0000001-01.msg"));
  shell_line("touch -d '@" + std::to_string(time(nullptr) + 86400) +
             "' spool/0000001-01.msg");
  str due;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (due.empty() && std::chrono::steady_clock::now() < end) {
    due = next_spool_file();
    if (due.empty()) usleep(50000);
  }
  EXPECT_EQ(t(due), "spool/0000001-01.msg");
}

// The files due at one scan are handed out lowest number first; a message
// queued meanwhile, or a waiting file that comes due, is taken in its turn,
// and a file gone since the scan is passed over.
TEST_F(Smtp, OneScanServesUntilTheSpoolChanges) {
  smtp_set_waits_for_test(50, reply_bound_ms, 0, 300, 0);
  make_parent_dirs(str("spool/x"));
  auto put = [](const char* name) {
    write_file(str("From: <f@x>\r\n\r\n"), str(name));
  };
  // The next file, finished at once as the mail thread would.
  auto next = []() {
    str path = next_spool_file();
    if (!path.empty()) remove_file(path);
    return t(path);
  };
  put("spool/0000003-00.msg");
  put("spool/0000009-00.msg");
  write_file(str("5"), spool_index_path);
  EXPECT_EQ(next(), "spool/0000003-00.msg");
  ASSERT_TRUE(queue());  // number 6
  EXPECT_EQ(next(), "spool/0000006-00.msg");
  EXPECT_EQ(next(), "spool/0000009-00.msg");
  EXPECT_EQ(next(), "");

  put("spool/0000002-01.msg");  // due 300 ms after now
  put("spool/0000007-00.msg");
  put("spool/0000008-00.msg");
  put("spool/0000010-00.msg");
  EXPECT_EQ(next(), "spool/0000007-00.msg");
  usleep(400000);
  EXPECT_EQ(next(), "spool/0000002-01.msg");
  EXPECT_EQ(next(), "spool/0000008-00.msg");
  shell_line("rm spool/0000010-00.msg");
  EXPECT_EQ(next(), "");
}

// STARTTLS with the sink's TLS 1.2: offered and wanted, the session runs
// inside TLS (AUTH included); with smtp_starttls "false" the mail goes in
// the clear.
TEST_F(Smtp, StartTlsWithTheSinksTls12) {
  ASSERT_EQ(
      shell_line("openssl req -x509 -newkey rsa:2048 -nodes -days 2 "
                 "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                 "-keyout sink.key -out sink.pem 2>/dev/null && "
                 "mkdir -p certs && cp sink.pem certs/sink.cer && echo ok"),
      "ok");
  load_root_certificates_from(str("certs"));
  smtp_sink sink(sink_dir(), {"--auth", "tu:tp", "--tls-cert", "sink.pem",
                              "--tls-key", "sink.key"});
  ASSERT_GT(sink.port, 0);
  server(sink.port);
  for (const char* wanted : {"true", "false"}) {
    setting_values[setting_smtp_starttls] = str(wanted);
    ASSERT_TRUE(queue("tu", "tp"));
    EXPECT_TRUE(smtp_process_one()) << wanted;
    EXPECT_EQ(spool_names(), "") << wanted;
  }
  EXPECT_EQ(received(1, "(j['tls'], j['user'])"), "(True, 'tu')");
  EXPECT_EQ(received(2, "(j['tls'], j['user'])"), "(False, 'tu')");
  EXPECT_EQ(received(1, "m['Subject']"), "Hello");
  EXPECT_EQ(log_count("SMTP: Send STARTTLS"), 1);
  load_root_certificates_from(str("no-certs"));
}

// A server that keeps the mail thread talking (replies that never end, a
// 10-MB line, a reply trickled a byte a second, prompts for ever) ends the
// attempt within the reply waits; the message is queued again.
TEST_F(Smtp, HostileServersEndTheAttemptInTime) {
  const int wait_ms = 2000;
  smtp_set_waits_for_test(50, wait_ms, 0, 0, 0);
  struct row {
    const char* mode;
    const char* log;
  } rows[] = {
      {"endless", "SMTP: Timeout"},
      {"longline", "SMTP: reply line longer than 4096 bytes"},
      {"trickle", "SMTP: Timeout"},
      {"prompts", "SMTP: more than 64 replies"},
  };
  for (const row& r : rows) {
    shell_line("rm -rf spool");
    hostile_smtp peer("hostile", r.mode);
    ASSERT_GT(peer.port, 0) << r.mode;
    server(peer.port);
    ASSERT_TRUE(queue("u", "p"));
    auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(smtp_process_one());
    double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin)
            .count();
    // The per-reply wait, or the whole session's three waits at most.
    EXPECT_LT(took, 3 * wait_ms / 1000.0 + 20) << r.mode;
    EXPECT_EQ(spool_names(), "0000002-01.msg ") << r.mode;
    EXPECT_TRUE(log_holds(r.log)) << r.mode;
  }
}

// STARTTLS refused with a 5xx reply is taken as not offered. Once a server
// has finished STARTTLS, a session with it that lacks TLS (STARTTLS not
// offered or refused: stripped on the way, perhaps) sends neither the
// password nor the message, unless the setting turns STARTTLS off.
TEST_F(Smtp, StartTlsRefusedOrStrippedAfterTlsSendsNothingInClear) {
  hostile_smtp refusing("refusing", "nostarttls");
  ASSERT_GT(refusing.port, 0);
  server(refusing.port);
  ASSERT_TRUE(queue("tu", "tp"));
  EXPECT_TRUE(smtp_process_one());
  EXPECT_EQ(spool_names(), "");
  std::string got = shell_output("cat refusing/received");
  EXPECT_NE(got.find("STARTTLS\r\nAUTH LOGIN"), std::string::npos) << got;

  // The same server after a TLS session with it.
  ASSERT_EQ(
      shell_line("openssl req -x509 -newkey rsa:2048 -nodes -days 2 "
                 "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                 "-keyout sink.key -out sink.pem 2>/dev/null && "
                 "mkdir -p certs && cp sink.pem certs/sink.cer && echo ok"),
      "ok");
  load_root_certificates_from(str("certs"));
  smtp_sink tls(sink_dir(), {"--auth", "tu:tp", "--tls-cert", "sink.pem",
                             "--tls-key", "sink.key"});
  ASSERT_GT(tls.port, 0);
  server(tls.port);
  ASSERT_TRUE(queue("tu", "tp"));
  EXPECT_TRUE(smtp_process_one());
  EXPECT_EQ(received(1, "(j['tls'], j['user'])"), "(True, 'tu')");

  hostile_smtp plain("plain", "plain");
  ASSERT_GT(plain.port, 0);
  for (int port : {refusing.port, plain.port}) {
    shell_line("rm -rf spool; : > refusing/received; : > plain/received");
    server(port);
    ASSERT_TRUE(queue("tu", "tp"));
    EXPECT_TRUE(smtp_process_one());
    EXPECT_EQ(spool_names(), "0000002-01.msg ") << port;
    std::string seen = shell_output("cat refusing/received plain/received");
    EXPECT_EQ(seen.find("AUTH"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("MAIL FROM"), std::string::npos) << seen;
  }
  EXPECT_TRUE(
      log_holds("SMTP: 127.0.0.1 offered STARTTLS before and does "
                "not now; the message waits"));
  // The operator turns STARTTLS off: the message goes in the clear.
  setting_values[setting_smtp_starttls] = str::f;
  EXPECT_TRUE(smtp_process_one());
  EXPECT_EQ(spool_names(), "");
  EXPECT_NE(shell_output("cat plain/received").find("AUTH LOGIN"),
            std::string::npos);
  load_root_certificates_from(str("no-certs"));
}

// A server whose certificate names another host is refused at STARTTLS,
// and the attempt ends: the message is never sent in the clear instead.
TEST_F(Smtp, StartTlsWithACertificateForAnotherHostSendsNothing) {
  ASSERT_EQ(
      shell_line("openssl req -x509 -newkey rsa:2048 -nodes -days 2 "
                 "-subj /CN=other.test -addext subjectAltName=DNS:other.test "
                 "-keyout sink.key -out sink.pem 2>/dev/null && "
                 "mkdir -p certs && cp sink.pem certs/sink.cer && echo ok"),
      "ok");
  load_root_certificates_from(str("certs"));
  smtp_sink sink(sink_dir(), {"--auth", "tu:tp", "--tls-cert", "sink.pem",
                              "--tls-key", "sink.key"});
  ASSERT_GT(sink.port, 0);
  server(sink.port);
  ASSERT_TRUE(queue("tu", "tp"));
  for (const char* left : {"0000002-01.msg ", "0000003-02.msg "}) {
    EXPECT_TRUE(smtp_process_one());
    EXPECT_EQ(spool_names(), left);
  }
  EXPECT_TRUE(
      log_holds("TLS: certificate of 127.0.0.1 not accepted: it "
                "does not name 127.0.0.1"));
  EXPECT_FALSE(file_exists(str("sink/0001.eml")));
  EXPECT_EQ(email_sent_count - sent0, 0);
  load_root_certificates_from(str("no-certs"));
}

// A 60-minute 16-bit PCM recording arrives whole; a sink that refuses the
// size (552) gives the message up and the next one goes out.
TEST_F(Smtp, HugeAttachmentArrivesWholeOrIsRefusedBySize) {
  const int data_size = 60 * 60 * 8000 * 2;
  std::string wav = "RIFF";
  uint32_t riff = uint32_t(data_size + 36), fmt = 16,
           size = uint32_t(data_size);
  wav.append(reinterpret_cast<char*>(&riff), 4);
  wav += "WAVEfmt ";
  wav.append(reinterpret_cast<char*>(&fmt), 4);
  wav += std::string(
      "\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00", 16);
  wav += "data";
  wav.append(reinterpret_cast<char*>(&size), 4);
  wav.resize(44 + size_t(data_size));
  for (size_t i = 44; i < wav.size(); ++i) wav[i] = char((i * 131) >> 3);
  std::ofstream("expected.wav", std::ios::binary) << wav;
  make_parent_dirs(str("recordings/x"));
  auto queue_recording = [&]() {
    std::ofstream("recordings/msg1.wav", std::ios::binary) << wav;
    str b = make_mime_boundary();
    str body("\r\n\r\n");
    add_mime_boundary(body, b);
    add_mime_part(body, str("text/plain"), str("Hi"), true);
    add_mime_boundary(body, b);
    add_mime_header(body, str("Content-Transfer-Encoding"), str("base64"));
    add_mime_part(body, str("audio/wav;name=\"msg1.wav\""),
                  str("recordings/msg1.wav true"), false);
    add_mime_end(body, b);
    return spool_email(
        0, str("<f@x.test>"), str("<a@x.test>"), str::null, str::null, str("V"),
        str("multipart/mixed;boundary=\"") + b + str("\""), str::null, body);
  };
  {
    smtp_sink sink(sink_dir(), {});
    ASSERT_GT(sink.port, 0);
    server(sink.port);
    ASSERT_TRUE(queue_recording());
    EXPECT_TRUE(smtp_process_one());
    EXPECT_EQ(received(1,
                       "list(m.iter_attachments())[0].get_content() == open("
                       "'expected.wav','rb').read()"),
              "True");
    EXPECT_FALSE(file_exists(str("recordings/msg1.wav")));
  }
  shell_line("rm -rf sink spool");
  smtp_sink sink(sink_dir(), {"--size", "1000000"});
  ASSERT_GT(sink.port, 0);
  server(sink.port);
  ASSERT_TRUE(queue_recording());
  ASSERT_TRUE(queue());
  EXPECT_TRUE(smtp_process_one());
  EXPECT_TRUE(log_holds("SMTP Server returned 552"));
  EXPECT_EQ(spool_names(), "0000002-00.msg ");
  EXPECT_TRUE(smtp_process_one());
  EXPECT_EQ(spool_names(), "");
  EXPECT_EQ(received(1, "m['Subject']"), "Hello");
}

// A message whose server is down waits out its spacing; a later message for
// another domain's server goes out meanwhile.
TEST_F(Smtp, AFailingServerHoldsNoOtherMessageBack) {
  smtp_set_waits_for_test(50, reply_bound_ms, 0, 5000, 0);
  smtp_sink sink(sink_dir(), {});
  ASSERT_GT(sink.port, 0);
  server(1);
  int down = add_domain("down.example");
  domains.set(down, col_email_smtp, str("127.0.0.1:1"), true, false);
  int up = add_domain("up.example");
  domains.set(up, col_email_smtp,
              str(("127.0.0.1:" + std::to_string(sink.port)).c_str()), true,
              false);
  auto queue_for = [](int domain, const char* to) {
    return spool_email(domain, str("PBX<pbx@example.test>"), str(to), str::null,
                       str::null, str("S"), str("text/plain"), str::null,
                       str("b\r\n"));
  };
  ASSERT_TRUE(queue_for(down, "<a@down.example>"));
  ASSERT_TRUE(queue_for(up, "<b@up.example>"));
  EXPECT_TRUE(smtp_process_one());
  EXPECT_EQ(spool_names(), "0000002-00.msg 0000003-01.msg ");
  EXPECT_TRUE(smtp_process_one());
  EXPECT_EQ(spool_names(), "0000003-01.msg ");
  EXPECT_EQ(received(1, "j['to'][0]"), "b@up.example");
  EXPECT_FALSE(smtp_process_one());
  EXPECT_EQ(email_sent_count - sent0, 1);
  EXPECT_EQ(email_failed_count - failed0, 1);
}

// Spool files written by hand: each is delivered or given up with its log
// line, a file outside "recordings/" is neither sent nor removed, and the
// thread goes on with the next file.
TEST_F(Smtp, HandWrittenSpoolFiles) {
  smtp_sink sink(sink_dir(), {});
  ASSERT_GT(sink.port, 0);
  server(sink.port);
  make_parent_dirs(str("spool/x"));
  write_file(str("top secret\n"), str("outside.txt"));
  const std::string mixed =
      "Content-Type: multipart/mixed;boundary=\"B\"\r\n\r\n"
      "\r\n--B\r\nContent-Type: text/plain\r\n\r\nhi\r\n"
      "--B\r\nContent-Transfer-Encoding: base64\r\n"
      "Content-Type: audio/wav\r\n\r\n";
  struct row {
    const char* name;
    std::string text;
    bool delivered;
    const char* log;
  } rows[] = {
      {"junk lines",
       "From: <f@x.test>\r\nTo: <a@x.test>\r\njunk\r\nto: <b@x.test>\r\n"
       "Subject: one\r\n\r\nFrom: body\r\n",
       true, "Sucessfully sent email to <a@x.test>"},
      {"no recipient", "From: <f@x.test>\r\nSubject: two\r\n\r\nb\r\n", false,
       "SMTP: No sender or recipient"},
      {"a domain that is no number",
       "From: <f@x.test>\r\nTo: <c@x.test>\r\nDomain: x\r\n\r\nb\r\n", true,
       "Sucessfully sent email to <c@x.test>"},
      {"no empty line", "From: <f@x.test>\r\nTo: <d@x.test>\r\nSubject: four",
       true, "Sucessfully sent email to <d@x.test>"},
      {"a reference outside the recordings",
       "From: <f@x.test>\r\nTo: <e@x.test>\r\n" + mixed +
           "outside.txt true\r\n--B--\r\n",
       true, "SMTP: Refusing file outside.txt"},
      {"a reference climbing out",
       "From: <f@x.test>\r\nTo: <g@x.test>\r\n" + mixed +
           "recordings/../outside.txt true\r\n--B--\r\n",
       true, "SMTP: Refusing file recordings/../outside.txt"},
  };
  int n = 0;
  for (const row& r : rows) {
    int logged = log_count(r.log);
    write_file(str(r.text.data(), int(r.text.size())),
               str("spool/0000001-00.msg"));
    EXPECT_TRUE(smtp_process_one()) << r.name;
    EXPECT_EQ(spool_names(), "") << r.name;
    EXPECT_GT(log_count(r.log), logged) << r.name;
    if (r.delivered) ++n;
    EXPECT_EQ(shell_line("ls sink | grep -c 'eml$'"), std::to_string(n))
        << r.name;
  }
  EXPECT_EQ(t(read_file(str("outside.txt"))), "top secret\n");
  for (int i = 1; i <= n; ++i) {
    std::string file = "sink/" + std::to_string(10000 + i).substr(1) + ".eml";
    EXPECT_EQ(shell_line(
                  ("grep -c 'dG9wIHNlY3JldA\\|top secret' " + file + " || true")
                      .c_str()),
              "0")
        << file;
  }
  EXPECT_EQ(received(1, "','.join(j['to']) + '|' + m['Subject']"),
            "a@x.test|one");
}

// Line breaks from outside reach no header line and no SMTP command: a
// subject over three lines arrives as one, a recipient or sender holding
// CR LF is refused at the spool, and the one message delivered has one
// From, one To, no Bcc, one MAIL FROM and one RCPT TO.
TEST_F(Smtp, LineBreaksReachNoHeaderNorCommand) {
  smtp_sink sink(sink_dir(), {});
  ASSERT_GT(sink.port, 0);
  server(sink.port);
  EXPECT_FALSE(spool_email(0, str("PBX<pbx@example.test>"),
                           str("<a@example.test>\r\nRCPT TO:<c@example.test>"),
                           str::null, str::null, str("S"), str("text/plain"),
                           str::null, str("b\r\n")));
  EXPECT_FALSE(spool_email(0, str("Eve\r\nBcc: x@example.test<e@example.test>"),
                           str("<a@example.test>"), str::null, str::null,
                           str("S"), str("text/plain"), str::null,
                           str("b\r\n")));
  const char subject[] = "A\r\nBcc: x@example.test\r\n\tTo: y@example.test\0Z";
  ASSERT_TRUE(spool_email(0, str("PBX<pbx@example.test>"),
                          str("<a@example.test>"), str::null, str::null,
                          str(subject, int(sizeof subject) - 1),
                          str("text/plain"), str::null, str("b\r\n")));
  EXPECT_TRUE(smtp_process_one());
  EXPECT_FALSE(smtp_process_one());
  EXPECT_EQ(received(1,
                     "(len(m.get_all('From')), len(m.get_all('To')), "
                     "m.get_all('Bcc'), j['to'], m['Subject'])"),
            "(1, 1, None, ['a@example.test'], "
            "'A Bcc: x@example.test To: y@example.testZ')");
  EXPECT_FALSE(file_exists(str("sink/0002.eml")));
  EXPECT_EQ(log_count("SMTP: Send MAIL FROM:"), 1);
  EXPECT_EQ(log_count("SMTP: Send RCPT TO:"), 1);
}

}  // namespace
