// The e-mail road without a server: composing a voicemail notice under the
// application lock, the mail thread's expansion of a 1-minute recording
// (GSM and 16-bit PCM) into the message text, spooling one message, the
// built-in voicemail template, a 200-byte non-ASCII subject, and picking
// the next file among 10,000 waiting.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "voicemail/email_templates.h"
#include "voicemail/mail_spool.h"
#include "voicemail/mime.h"
#include "voicemail/notice_emails.h"
#include "voicemail/smtp_client.h"
#include "wav_file.h"
#include "web/embedded_files.h"

namespace {

struct fixture {
  int owner = 0;
  std::string folder;  // removed at exit, with its 10,000 spool files
  ~fixture() { std::filesystem::remove_all(folder); }
  fixture() {
    char t[] = "/tmp/bench_mail_XXXXXX";
    if (!mkdtemp(t) || chdir(t) != 0) std::abort();
    folder = t;
    settings_assign_defaults();
    config_tables_setup();
    embedded_files_register_all();
    log_up = false;
    int d = domains.new_row(false);
    domains.set(d, col_name, str("d.example"), false, false);
    domains.set(d, col_email_from, str("PBX <pbx@d.example>"), true, false);
    int e = extensions.new_row(false);
    extensions.set(e, col_email_vmail, str("attach"), false, false);
    extensions.set(e, col_email_address, str("J\xc3\xbcrgen <j@d.example>"),
                   true, false);
    owner = users.new_row(false);
    users.set(owner, col_type, t_extensions, false, false);
    users.set(owner, col_domain, str(d, 1), false, false);
    users.set(owner, col_id, str(e, 1), true, false);
    make_parent_dirs(str("recordings/x"));
    make_parent_dirs(str("spool/x"));
  }
};
fixture& fx() {
  static fixture f;
  return f;
}

void BM_compose_voicemail(benchmark::State& state) {
  fixture& f = fx();
  write_wav_file("recordings/msg1.wav", 960000, wav_format_pcm16);
  for (auto _ : state) {
    int m = messages.new_row(false);
    messages.set(m, col_user, str(f.owner, 1), false, false);
    messages.set(m, col_from, str("\"Caller\" <sip:201@d.example>"), false,
                 false);
    messages.set(m, col_filename, str("recordings/msg1.wav"), false, false);
    ctrl_run_mutex.lock();
    send_voicemail_email(m);
    ctrl_run_mutex.unlock();
    state.PauseTiming();
    messages.delete_row(m);
    for (str list = list_directory(spool_folder, false); !list.empty();) {
      str name = trim(list.pop_line(), str::lws);
      if (name.right(4) == ".msg") remove_file(spool_folder + str("/") + name);
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_compose_voicemail)->Unit(benchmark::kMicrosecond);

// The mail thread's work on a spooled voicemail: the file read, in base64,
// and the whole message text. Bytes are those of the recording.
void BM_expand_recording(benchmark::State& state) {
  fx();
  int data_size = int(state.range(0));
  write_wav_file("recordings/bench.wav", data_size, wav_format_pcm16);
  str b = make_mime_boundary();
  str body("\r\n\r\n");
  add_mime_boundary(body, b);
  add_mime_part(body, str("text/html"), str("PGh0bWw+"), true);
  add_mime_boundary(body, b);
  add_mime_header(body, str("Content-Transfer-Encoding"), str("base64"));
  add_mime_part(body, str("audio/wav;name=\"bench.wav\""),
                str("recordings/bench.wav false"), false);
  add_mime_end(body, b);
  mail_message m;
  m.from = str("PBX<pbx@d.example>");
  m.to = str("J\xc3\xbcrgen<j@d.example>");
  m.subject = str("New voicemail");
  m.content_type = str("multipart/mixed;boundary=\"") + b + str("\"");
  for (auto _ : state) {
    mail_message copy = m;
    copy.body = body;
    str remove_path;
    expand_file_references(copy, remove_path, 0);
    str text = mail_message_text(copy, 1700000000u);
    benchmark::DoNotOptimize(text.length());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * data_size);
}
BENCHMARK(BM_expand_recording)
    ->Arg(97500)   // a minute of GSM
    ->Arg(960000)  // a minute of 16-bit PCM at 8 kHz
    ->Unit(benchmark::kMillisecond);

void BM_spool_email(benchmark::State& state) {
  fx();
  str body(std::string(4000, 'x').c_str());
  for (auto _ : state) {
    spool_email(0, str("PBX<pbx@d.example>"), str("<a@d.example>"), str("u"),
                str("p"), str("Subject"), str("text/plain"), str::null, body);
    state.PauseTiming();
    for (str list = list_directory(spool_folder, false); !list.empty();) {
      str name = trim(list.pop_line(), str::lws);
      if (name.right(4) == ".msg") remove_file(spool_folder + str("/") + name);
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_spool_email)->Unit(benchmark::kMicrosecond);

void BM_expand_voicemail_template(benchmark::State& state) {
  fx();
  str text = web_file(str("email_voicemail.htm"));
  for (auto _ : state) {
    email_variables v;
    v[str("from")] = str("Caller (201)");
    v[str("to")] = str("J\xc3\xbcrgen M\xc3\xbcller");
    v[str("duration")] = str("12");
    v[str("vmail_style")] = str("attach");
    v[str("user")] = str("0");
    ctrl_run_mutex.lock();
    str out = expand_email_template(text, v, str("email_voicemail.htm"));
    ctrl_run_mutex.unlock();
    benchmark::DoNotOptimize(out.length());
  }
}
BENCHMARK(BM_expand_voicemail_template)->Unit(benchmark::kMicrosecond);

void BM_encode_subject(benchmark::State& state) {
  std::string s;
  while (s.size() < 200)
    s += "Gr\xc3\xbc\xc3\x9f"
         "e aus M\xc3\xbcnchen, ";
  str subject(s.substr(0, 200).c_str());
  for (auto _ : state) {
    str line = encode_mail_header(str("Subject:"), subject, false);
    benchmark::DoNotOptimize(line.length());
  }
}
BENCHMARK(BM_encode_subject);

void BM_next_of_10000(benchmark::State& state) {
  fx();
  for (int i = 1; i <= 10000; ++i)
    write_file(str("From: <f@x>\r\n\r\n"), spool_file_name(i, i % 3));
  for (auto _ : state) {
    ++spool_generation;  // a message queued: the directory is scanned again
    str next = next_spool_file();
    benchmark::DoNotOptimize(next.length());
  }
}
BENCHMARK(BM_next_of_10000)->Unit(benchmark::kMillisecond);

// spool_email, as a composer calls it under ctrl_run_mutex, while the mail
// thread looks through 10,000 waiting files that are not due: the thread's
// own loop (the scan outside spool_mutex), beside the scan held under the
// lock, which a composer may wait for scan after scan. "scans": how many
// the thread made meanwhile.
void BM_spool_email_beside_scan(benchmark::State& state) {
  fx();
  bool under_lock = state.range(0) == 1;
  for (str list = list_directory(spool_folder, false); !list.empty();) {
    str name = trim(list.pop_line(), str::lws);
    if (name.right(4) == ".msg") remove_file(spool_folder + str("/") + name);
  }
  for (int i = 1; i <= 10000; ++i)
    write_file(str("From: <f@x>\r\n\r\n"), spool_file_name(i, 10 + i % 3));
  write_file(str("10000"), spool_index_path);
  setting_values[setting_email_smtp] = str::null;
  std::atomic<bool> running{true};
  std::atomic<int> scans{0};
  std::thread mail_thread([&]() {
    while (running) {
      ++scans;
      if (!under_lock) {
        smtp_process_one();
        continue;
      }
      spool_mutex.lock();
      str next = next_spool_file();
      spool_mutex.unlock();
    }
  });
  // Timed once the thread's first scan is over.
  while (scans.load() < 2) usleep(1000);
  str body(std::string(2000, 'x').c_str());
  for (auto _ : state)
    spool_email(0, str("PBX<pbx@d.example>"), str("<a@d.example>"), str::null,
                str::null, str("Subject"), str("text/plain"), str::null, body);
  running = false;
  mail_thread.join();
  state.counters["scans"] = scans.load();
}
BENCHMARK(BM_spool_email_beside_scan)
    ->ArgName("under_lock")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(100)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
