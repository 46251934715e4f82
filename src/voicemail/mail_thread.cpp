// The mail thread: picks spool files, delivers each over its own
// connection, and removes or re-queues it.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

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
int retry_limit_ms = 3600000;
int file_wait_ms = 500;
const int max_retry_shift = 20;  // beyond it the limit holds anyway
const int max_attempts = 50;
// The waits for one session's replies, in reply waits.
const uint64_t session_wait_factor = 3;
const int default_smtp_port = 25;
const str trim_set(" \t\r\n");
const str msg_suffix(".msg");

// Files that stay because no server is set, and the monotonic time before
// which they are not looked at again. Mail thread only.
std::map<str, uint64_t> held_back;
// When the next file comes due, in ms from the last look at the spool.
int next_due_in_ms = 0;
// The files that were due at the last scan, highest sequence number first,
// while no message was queued since and no waiting file has come due
// (monotonic ms). Mail thread only.
std::vector<std::pair<int, str>> due_files;
unsigned scanned_generation = 0;
uint64_t scan_valid_until = 0;

uint64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec / 1000000);
}

int64_t wall_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The file's modification time in ms; -1 when it cannot be read.
int64_t modified_ms(const str& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// The wait after the rr-th failure: base * 2^(rr-1), at most the limit.
int64_t retry_spacing_ms(int rr) {
  if (rr <= 0) return 0;
  int shift = rr - 1 < max_retry_shift ? rr - 1 : max_retry_shift;
  int64_t wait = int64_t(retry_base_ms) << shift;
  return wait < retry_limit_ms ? wait : retry_limit_ms;
}

// The idle wait, or less when a file comes due sooner.
int wake_wait_ms() {
  int wait = idle_wait_ms;
  if (next_due_in_ms > 0 && next_due_in_ms < wait) wait = next_due_in_ms;
  return wait + 1;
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

// Files whose failure stamp lay ahead of the wall clock (it was put back)
// and the monotonic time at which each is due instead. Mail thread only.
std::map<str, uint64_t> stamp_ahead;

// Milliseconds until the file's retry spacing has passed since its failure
// stamp (its modification time); a stamp ahead of the wall clock counts as
// a failure at the first look.
int64_t spacing_left_ms(const str& path, uint64_t now, int64_t wall) {
  int64_t spacing = retry_spacing_ms(attempts_of(path));
  if (spacing <= 0) return 0;
  auto ahead = stamp_ahead.find(path);
  if (ahead != stamp_ahead.end())
    return ahead->second > now ? int64_t(ahead->second - now) : 0;
  int64_t changed = modified_ms(path);
  if (changed < 0 || changed + spacing <= wall) return 0;
  if (changed <= wall) return changed + spacing - wall;
  stamp_ahead[path] = now + uint64_t(spacing);
  return spacing;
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
  // A close after the reply that ended the dialogue changes nothing; a
  // close while waiting for QUIT's answer counts as sent.
  if (s.tls->is_closed() && s.state < smtp_failed) {
    log_email_line(5, str("SMTP: Connection closed"));
    s.state = s.state == smtp_wait_quit ? smtp_sent : smtp_aborted;
  }
}

// Runs the session until a final state. Each reply must be whole within
// the reply wait of the last reply or of the last bytes sent, however the
// server trickles it; with bytes still to send, the wait runs from each
// write the server takes. All the waits for replies together are at most
// session_wait_factor reply waits.
void session_loop(smtp_session& s) {
  uint64_t now = now_ms();
  uint64_t deadline = now + uint64_t(reply_wait_ms);
  uint64_t budget_end = now + uint64_t(reply_wait_ms) * session_wait_factor;
  int replies = s.replies;
  bool was_sending = false;
  while (s.state < smtp_failed) {
    bool sending = s.connection.has_pending_output();
    uint64_t before = now;
    now = now_ms();
    if (was_sending) budget_end += now - before;  // time spent sending
    was_sending = sending;
    if (sending || s.replies != replies) {
      deadline = now + uint64_t(reply_wait_ms);
      replies = s.replies;
    }
    uint64_t end = deadline < budget_end ? deadline : budget_end;
    pollfd p{s.connection.fd(), short(sending ? POLLIN | POLLOUT : POLLIN), 0};
    int wait = end > now ? int(end - now) : 0;
    int r = wait > 0 ? poll(&p, p.fd >= 0 ? 1 : 0, wait) : 0;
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
  held_back.erase(path);
  stamp_ahead.erase(path);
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
  // The failure's time, kept across a restart.
  utimensat(AT_FDCWD, next.c_str(), nullptr, 0);
}

// The sequence number of a spool file name, 0 for another name.
int sequence_of(const str& name) {
  str stem = name.field(0, '-');
  return stem.is_number() ? stem.to_int() : 0;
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
  uint64_t now = now_ms();
  if (scanned_generation == spool_generation.load() && now < scan_valid_until) {
    while (!due_files.empty()) {
      str path = due_files.back().second;
      due_files.pop_back();
      if (file_exists(path)) return path;
    }
  }
  scanned_generation = spool_generation.load();
  due_files.clear();
  str list = list_directory(spool_folder, false);
  int64_t wall = wall_ms();
  int64_t soonest = -1;
  while (!list.empty()) {
    str name = trim(list.pop_line(), trim_set);
    if (name.length() <= msg_suffix.length() || name.right(4) != msg_suffix)
      continue;
    int sequence = sequence_of(name);
    if (sequence <= 0) continue;
    str path = spool_folder + str("/") + name;
    auto held = held_back.find(path);
    int64_t left = 0;
    if (held != held_back.end() && held->second > now) {
      left = int64_t(held->second - now);
    } else {
      left = spacing_left_ms(path, now, wall);
    }
    if (left > 0) {
      if (soonest < 0 || left < soonest) soonest = left;
      continue;
    }
    due_files.emplace_back(sequence, path);
  }
  next_due_in_ms =
      soonest > 0 ? int(soonest < idle_wait_ms ? soonest : idle_wait_ms) : 0;
  scan_valid_until = soonest > 0 ? now + uint64_t(soonest) : UINT64_MAX;
  std::sort(due_files.begin(), due_files.end(),
            [](const std::pair<int, str>& a, const std::pair<int, str>& b) {
              return a.first > b.first;
            });
  if (due_files.empty()) return str::null;
  str path = due_files.back().second;
  due_files.pop_back();
  return path;
}

void spool_raise_index() {
  spool_mutex.lock();
  int highest = trim(read_file(spool_index_path, true), trim_set).to_int();
  int start = highest;
  str list = list_directory(spool_folder, false);
  while (!list.empty()) {
    str name = trim(list.pop_line(), trim_set);
    if (name.right(4) != msg_suffix) continue;
    int sequence = sequence_of(name);
    if (sequence > highest) highest = sequence;
  }
  if (highest > start) write_file(str(highest, 1), spool_index_path);
  spool_mutex.unlock();
}

bool smtp_process_one() {
  // The directory is scanned outside the lock: with many files waiting it
  // takes milliseconds, which a composer under ctrl_run_mutex would wait.
  str path = next_spool_file();
  if (path.empty()) return false;
  spool_mutex.lock();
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
    held_back[path] = now_ms() + uint64_t(idle_wait_ms);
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
  spool_raise_index();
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
  retry_limit_ms = retry_ms * 720;
  file_wait_ms = file_ms;
  due_files.clear();
  stamp_ahead.clear();
  scan_valid_until = 0;
}
