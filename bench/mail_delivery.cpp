// The mail spool delivered to an SMTP sink (aiosmtpd) on loopback: 1,000
// messages plain, with AUTH LOGIN, and with a 1-minute GSM recording
// attached. Each run goes through the mail thread's own steps and beside
// it Python's smtplib sends the same message texts to the same sink, one
// connection each, as a script would (the ratio). Per message: listing
// (next_spool_file), reading (the file and its reference), connecting (TCP
// up to the greeting, measured beside each delivery) and the SMTP exchange
// (the delivery less that).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "voicemail/mail_spool.h"
#include "voicemail/mime.h"
#include "voicemail/smtp_client.h"
#include "wav_file.h"

extern char** environ;

namespace {

const int message_count = 1000;
const char* const sink_user = "pbxuser";
const char* const sink_password = "s3cret pass";

double now_s() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Runs a program to its end; its exit status.
int run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ))
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The sink as a child process, counting only; stopped with its object.
struct sink {
  pid_t pid = -1;
  int port = 0;
  explicit sink(bool auth) {
    std::vector<std::string> args = {
        "/usr/bin/python3", DERAVUD_SOURCE_DIR "/tests/e2e/mail/smtp_sink.py",
        "--out", "sink", "--discard"};
    if (auth) {
      args.push_back("--auth");
      args.push_back(std::string(sink_user) + ":" + sink_password);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    remove("sink/port");
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "sink.log",
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&quiet, 1, 2);
    if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ))
      pid = -1;
    posix_spawn_file_actions_destroy(&quiet);
    for (int i = 0; i < 200 && pid > 0 && !port; ++i) {
      std::ifstream f("sink/port");
      if (!(f >> port)) usleep(50000);
    }
  }
  ~sink() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

// A TCP connection to the sink up to its greeting line; seconds taken.
double connect_to_greeting(int port) {
  double start = now_s();
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    std::string got;
    char buf[512];
    while (got.find("\r\n") == std::string::npos) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
  }
  double taken = now_s() - start;
  close(fd);
  return taken;
}

void setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  char t[] = "/tmp/bench_mail_delivery_XXXXXX";
  if (!mkdtemp(t) || chdir(t) != 0) std::abort();
  static std::string folder = t;
  std::atexit([]() { std::filesystem::remove_all(folder); });
  settings_assign_defaults();
  log_up = false;
  make_parent_dirs(str("recordings/x"));
  make_parent_dirs(str("spool/x"));
  make_parent_dirs(str("sink/x"));
  write_wav_file("recordings/gsm.wav", 97500,
                 wav_format_gsm);  // a minute of GSM
}

enum mode { plain, with_auth, with_recording };

// The body of a voicemail notice: a 2 KB HTML part, and the recording's
// file reference (kept) for with_recording.
mail_message sample(mode m) {
  mail_message msg;
  msg.from = str("PBX<pbx@example.test>");
  msg.to = str("J\xc3\xbcrgen M\xc3\xbcller<juergen@example.test>");
  msg.subject = str("New voicemail from 201 (0:12)");
  if (m == with_auth) {
    msg.user = str(sink_user);
    msg.password = str(sink_password);
  }
  str html;
  for (int i = 0; i < 28; ++i)
    html +=
        str("PGh0bWw+PGJvZHk+TmV1ZSBOYWNocmljaHQgZsO8ciBKw7xyZ2VuPC9ib2R5\r\n");
  if (m != with_recording) {
    msg.content_type = str("text/html;charset=\"utf-8\"");
    msg.transfer_encoding = str("base64");
    msg.body = html;
    return msg;
  }
  str b = make_mime_boundary();
  str body("\r\n\r\n");
  add_mime_boundary(body, b);
  add_mime_header(body, str("Content-Transfer-Encoding"), str("base64"));
  add_mime_part(body, str("text/html;charset=\"utf-8\""), html, true);
  add_mime_boundary(body, b);
  add_mime_header(body, str("Content-Transfer-Encoding"), str("base64"));
  add_mime_header(body, str("Content-Disposition"),
                  str("attachment;filename=\"gsm.wav\""));
  add_mime_part(body, str("audio/wav;name=\"gsm.wav\""),
                str("recordings/gsm.wav false"), false);
  add_mime_end(body, b);
  msg.content_type = str("multipart/mixed;boundary=\"") + b + str("\"");
  msg.body = body;
  return msg;
}

void fill_spool(const mail_message& m) {
  for (int i = 0; i < message_count; ++i)
    spool_email(0, m.from, m.to, m.user, m.password, m.subject, m.content_type,
                m.transfer_encoding, m.body);
}

// Python's smtplib sending the message text count times, a connection
// each; messages per second (0 on failure).
double smtplib_rate(const mail_message& m, int port, bool auth) {
  mail_message expanded = m;
  str remove_path;
  expand_file_references(expanded, remove_path, 0);
  str text = mail_message_text(expanded, unsigned(time(nullptr)));
  // smtplib adds the terminating dot line itself.
  text = text.left(text.length() - 3);
  write_file(text, str("reference.eml"));
  write_file(str(R"PY(
import smtplib, sys, time
port, count, user, password = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
data = open("reference.eml", "rb").read()
start = time.monotonic()
for _ in range(count):
    s = smtplib.SMTP("127.0.0.1", port, local_hostname="localhost")
    s.ehlo()
    if user:
        s.login(user, password)
    s.sendmail("pbx@example.test", ["juergen@example.test"], data)
    s.quit()
open("reference.rate", "w").write(str(count / (time.monotonic() - start)))
)PY"),
             str("reference.py"));
  if (run({"/usr/bin/python3", "reference.py", std::to_string(port),
           std::to_string(message_count), auth ? sink_user : "",
           auth ? sink_password : ""}) != 0)
    return 0;
  std::ifstream f("reference.rate");
  double rate = 0;
  f >> rate;
  return rate;
}

void BM_deliver_spool(benchmark::State& state) {
  setup_once();
  mode md = mode(state.range(0));
  sink s(md == with_auth);
  if (s.port <= 0) {
    state.SkipWithError("the sink did not start");
    return;
  }
  setting_values[setting_email_smtp] =
      str(("127.0.0.1:" + std::to_string(s.port)).c_str());
  smtp_set_waits_for_test(60000, 10000, 0, 0, 0);
  mail_message m = sample(md);
  double listing = 0, reading = 0, connecting = 0, delivering = 0;
  double whole = 0;
  int failed = 0, delivered = 0;
  for (auto _ : state) {
    // The mail thread's own loop for the rate.
    state.PauseTiming();
    fill_spool(m);
    state.ResumeTiming();
    double start = now_s();
    while (smtp_process_one()) {
    }
    whole += now_s() - start;
    // The same steps timed one by one.
    state.PauseTiming();
    fill_spool(m);
    for (;;) {
      double t0 = now_s();
      spool_mutex.lock();
      str path = next_spool_file();
      spool_mutex.unlock();
      double t1 = now_s();
      if (path.empty()) break;
      mail_message one = mail_message::from_spool_text(read_file(path, true));
      str remove_path;
      expand_file_references(one, remove_path, 0);
      double t2 = now_s();
      connecting += connect_to_greeting(s.port);
      double t3 = now_s();
      if (smtp_deliver(one, setting_values[setting_email_smtp]) != smtp_sent)
        ++failed;
      double t4 = now_s();
      remove_file(path, true);
      listing += t1 - t0;
      reading += t2 - t1;
      delivering += t4 - t3;
      ++delivered;
    }
    state.ResumeTiming();
  }
  double rounds = double(state.iterations());
  double reference = smtplib_rate(m, s.port, md == with_auth);
  double rate = rounds * message_count / whole;
  double per = 1e6 / (double(delivered) > 0 ? double(delivered) : 1);
  state.counters["msgs_per_s"] = rate;
  state.counters["smtplib_msgs_per_s"] = reference;
  state.counters["ratio_vs_smtplib"] = reference > 0 ? rate / reference : 0;
  state.counters["listing_us"] = listing * per;
  state.counters["reading_us"] = reading * per;
  state.counters["connecting_us"] = connecting * per;
  state.counters["exchange_us"] = (delivering - connecting) * per;
  state.counters["failed"] = failed;
}
BENCHMARK(BM_deliver_spool)
    ->ArgName("plain0_auth1_recording2")
    ->Arg(plain)
    ->Arg(with_auth)
    ->Arg(with_recording)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
