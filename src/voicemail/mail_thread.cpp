// The mail thread: picks spool files, delivers each over its own
// connection, and removes or re-queues it.
#include <poll.h>
#include <time.h>

#include <map>

#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/files.h"
#include "foundation/ip_address.h"
#include "foundation/ip_port.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "transport/dns_resolver.h"
#include "transport/hostport.h"
#include "voicemail/mime.h"
#include "voicemail/smtp_client.h"

namespace {

int idle_wait_ms = 60000;
int reply_wait_ms = 120000;
int failure_pause_ms = 5000;
int retry_base_ms = 5000;
int file_wait_ms = 1000;
const int max_retry_shift = 7;  // spacing grows to 128 times the base
const int max_attempts = 50;
const int default_smtp_port = 25;
const str trim_set(" \t\r\n");
const str msg_suffix(".msg");

// Spool file names and the monotonic time before which they are not tried.
std::map<str, uint64_t> not_before;

uint64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec / 1000000);
}

// The idle wait, or less when a re-queued file comes due sooner.
int wake_wait_ms() {
  uint64_t wait = uint64_t(idle_wait_ms), now = now_ms();
  spool_mutex.lock();
  for (const auto& entry : not_before) {
    uint64_t left = entry.second > now ? entry.second - now : 0;
    if (left < wait) wait = left;
  }
  spool_mutex.unlock();
  return int(wait) + 1;
}

void sleep_ms(int ms) {
  if (ms <= 0) return;
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

void log_email_line(int level, const str& text) {
  if (log_enabled(log_email, level))
    log_write(log_email, level, text, str::null);
}

// Attempts so far: the number after the "-" of the name; 0 without one.
int attempts_of(const str& path) {
  str name = path.substr(spool_folder.length() + 1);
  str stem = name.field(0, '.');
  str rr = stem.field(1, '-');
  return rr.is_number() ? rr.to_int() : 0;
}

void receive_chunk(smtp_session& s) {
  str data;
  int n = s.connection.receive(data);
  if (n == 0) return;
  if (n < 0) {
    str peer = ip_port_to_text(s.connection.remote_address());
    log_email_line(5, str::format("SMTP: Connection refused on %s", &peer));
    s.state = s.state == smtp_wait_quit ? smtp_sent : smtp_aborted;
    return;
  }
  if (!s.message.tls_active || !s.tls) return smtp_client(s, data);
  s.tls->process(data);
  str out = s.tls->take_output();
  if (!out.empty()) s.connection.send(out);
  str clear = s.tls->take_input();
  if (!clear.empty()) smtp_client(s, clear);
  if (s.tls->is_closed()) {
    log_email_line(5, str("SMTP: Connection closed"));
    s.state = smtp_aborted;
  }
}

// Runs the session until a final state.
void session_loop(smtp_session& s) {
  while (s.state < smtp_failed) {
    pollfd p{s.connection.fd(), POLLIN, 0};
    if (s.connection.has_pending_output()) p.events |= POLLOUT;
    int r = poll(&p, p.fd >= 0 ? 1 : 0, reply_wait_ms);
    if (r < 0) continue;
    if (r == 0) {
      log_email_line(5, str("SMTP: Timeout"));
      s.state = smtp_aborted;
      return;
    }
    if (p.revents & (POLLIN | POLLHUP)) {
      receive_chunk(s);
    } else if (p.revents & (POLLERR | POLLNVAL)) {
      log_email_line(5, str("SMTP: Connection closed"));
      s.state = smtp_aborted;
      return;
    }
    if (s.state < smtp_failed && (p.revents & POLLOUT))
      s.connection.send(str::null);
  }
}

str server_of(const mail_message& m, bool global) {
  str server;
  if (m.domain > 0 && !global) {
    ctrl_run_mutex.lock();
    server = trim(domains.get(m.domain, col_email_smtp), trim_set);
    ctrl_run_mutex.unlock();
  }
  if (server.empty()) server = trim(get_setting(setting_email_smtp), trim_set);
  return server;
}

void remove_finished(const str& path, const str& remove_path) {
  remove_file(path, true);
  if (!remove_path.empty()) remove_file(remove_path, true);
}

// Ends the attempt by its final state. Caller holds spool_mutex.
void finish(const str& path, int state, const str& remove_path) {
  not_before.erase(path);
  if (state == smtp_sent) {
    ++email_sent_count;
    email_last_failed = 0;
    return remove_finished(path, remove_path);
  }
  ++email_failed_count;
  email_last_failed = 1;
  int rr = attempts_of(path);
  if (state == smtp_failed || rr >= max_attempts)
    return remove_finished(path, remove_path);
  int sequence = spool_next_sequence();
  str next = spool_file_name(sequence, rr + 1);
  rename_file(path, next);
  int shift = rr < max_retry_shift ? rr : max_retry_shift;
  not_before[next] = now_ms() + (uint64_t(retry_base_ms) << shift);
}

}  // namespace

int smtp_deliver(mail_message& message, const str& server) {
  str host = hostport_host(server);
  int port = hostport_port(server).to_int();
  if (port <= 0) port = default_smtp_port;
  ip_port to;
  to.address = ip_from_text(dns_services.resolve_blocking(host));
  to.port = port;
  bool unspecified = true;
  for (int i = 0; i < to.address.length(); ++i)
    if (to.address[i] != 0) unspecified = false;
  if (unspecified) {
    log_email_line(3, str::format("SMTP: Cannot resolve %s", &server));
    return smtp_aborted;
  }
  str where = ip_port_to_text(to);
  log_email_line(8, str::format("SMTP: Connect to %s", &where));
  smtp_session s;
  s.message = message;
  s.server_host = host;
  s.connection.connect_body(to, true);
  s.state = smtp_wait_greeting;
  session_loop(s);
  s.connection.close();
  return s.state;
}

str next_spool_file() {
  str list = list_directory(spool_folder, false);
  uint64_t now = now_ms();
  while (!list.empty()) {
    str name = trim(list.pop_line(), trim_set);
    if (name.length() <= msg_suffix.length() || name.right(4) != msg_suffix)
      continue;
    str path = spool_folder + str("/") + name;
    auto due = not_before.find(path);
    if (due != not_before.end() && due->second > now) continue;
    return path;
  }
  return str::null;
}

bool smtp_process_one() {
  spool_mutex.lock();
  str path = next_spool_file();
  if (path.empty()) {
    spool_mutex.unlock();
    return false;
  }
  bool global = get_setting(setting_email_global) == str::t;
  mail_message m = mail_message::from_spool_text(read_file(path, true));
  spool_mutex.unlock();
  str remove_path;
  expand_file_references(m, remove_path, file_wait_ms);
  str server = server_of(m, global);
  if (global) {
    m.user = get_setting(setting_email_user);
    m.password = get_setting(setting_email_pass);
    m.from = get_setting(setting_email_from);
  }
  if (server.empty()) {
    log_email_line(5, str("SMTP: No email server specified"));
    spool_mutex.lock();
    not_before[path] = now_ms() + uint64_t(idle_wait_ms);
    spool_mutex.unlock();
    return true;
  }
  int state;
  if (m.to.empty() || m.from.empty()) {
    log_email_line(5, str::format("SMTP: No sender or recipient in %s", &path));
    state = smtp_failed;
  } else {
    state = smtp_deliver(m, server);
  }
  spool_mutex.lock();
  finish(path, state, remove_path);
  spool_mutex.unlock();
  if (state == smtp_aborted) sleep_ms(failure_pause_ms);
  return true;
}

void smtp_thread() {
  while (true) {
    spool_sema.wait(wake_wait_ms());
    while (smtp_process_one()) {
    }
  }
}

void smtp_set_waits_for_test(int idle_ms, int reply_ms, int pause_ms,
                             int retry_ms, int file_ms) {
  idle_wait_ms = idle_ms;
  reply_wait_ms = reply_ms;
  failure_pause_ms = pause_ms;
  retry_base_ms = retry_ms;
  file_wait_ms = file_ms;
}
