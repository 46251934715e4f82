// The state machine of one server's connection: connect, greeting, login,
// database, delivery table, then batches in transactions.
#include "records/sql_connection.h"

#include <sys/socket.h>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/ip_address.h"
#include "foundation/ip_port.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "records/sql_auth.h"
#include "transport/fd_wait.h"
#include "transport/hostport.h"

// Carries one server's queued statements over one connection as a state machine whose state is the
// phase in at. The client thread polls the socket, then calls step(), which starts a due
// connection, reads packets and, once ready, picks the next work. Each answer passes through
// on_packet() to the handler for its phase, which sends the next command and names the phase that
// awaits the answer, so one command at a time is under way. Trouble ends in fail(), which decides
// whether the batch is kept and sets the back-off; a batch leaves the queue only through
// finish_batch().
sql_timing sql_times;

namespace {

constexpr int resolve_poll_ms = 500;
constexpr int batch_id_bytes = 16;
constexpr int max_purge_rows = 1000;
// Server error codes the client acts on.
constexpr int er_duplicate_key = 1062;
constexpr int er_no_such_table = 1146;
constexpr int er_packet_too_large = 1153;
// Errors that say nothing against the statement: it is kept and retried.
constexpr int transient_codes[] = {
    1021,        // disk full
    1037, 1038,  // out of memory
    1040,        // too many connections
    1053,        // server shutdown
    1114,        // table full
    1203,        // too many user connections
    1205,        // lock wait timeout
    1213,        // deadlock
    1290, 1792,  // read only
    1317,        // query interrupted
    1927,        // connection killed
    4031,        // idle connection closed
};

// A code that is not in the table counts as the statement's own fault when a statement gets it:
// the statement is then dropped from its batch for good. The table therefore decides between
// retrying and losing a statement.
bool transient(int code) {
  for (int c : transient_codes)
    if (c == code) return true;
  return false;
}

str as_str(const std::string& s) {
  return str(s.data(), static_cast<int>(s.size()));
}
std::string as_std(const str& s) { return std::string(s.data(), s.length()); }

void sql_log(int level, const str& text, const str& extra) {
  if (log_enabled(log_sql, level)) log_write(log_sql, level, text, extra);
}

// Two digits a byte, high half first: 0xAF gives "af". The 16 random bytes of a batch id give 32
// digits, which fill the CHAR(32) key and need no escaping inside the quoted SQL.
std::string hex_of(const str& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < bytes.length(); ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::string error_text(const mysql_answer& a) {
  return std::to_string(a.code) + " " + a.message;
}

}  // namespace

// Test and kill travel as one statement, so the connection id is judged and used by the same
// server run. For a connection lost 45 s ago the server must have been up for at least 44 s; one
// restarted 10 s ago kills nothing.
std::string sql_kill_statement(uint32_t id, int64_t lost_for_s) {
  // One second of slack for the two clocks' rounding.
  int64_t up_at_least = lost_for_s > 0 ? lost_for_s - 1 : 0;
  return "BEGIN NOT ATOMIC IF (SELECT VARIABLE_VALUE FROM "
         "information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'UPTIME') "
         ">= " +
         std::to_string(up_at_least) + " THEN KILL CONNECTION " +
         std::to_string(id) + "; END IF; END";
}

sql_server::sql_server(const str& server_address) : address(server_address) {}

sql_server::~sql_server() { conn.close(); }

// finished must be 0 as well: a server erased with a count not yet collected would leave the
// client's total of undelivered statements too high for good.
bool sql_server::idle() const {
  return queue.empty() && at == closed && finished == 0;
}

int sql_server::take_finished() {
  int n = finished;
  finished = 0;
  return n;
}

// Compares with the copies start_connect() took, not with an earlier reading of the settings, so a
// change made while the connection was being set up is noticed too.
bool sql_server::login_changed() const {
  return as_std(get_setting(setting_mysql_user_name)) != user ||
         as_std(get_setting(setting_mysql_password)) != password ||
         as_std(get_setting(setting_mysql_db_name)) != database;
}

void sql_server::add_to_wait(fd_wait& wait) const {
  int fd = conn.fd();
  if (at == closed || at == resolving || fd < 0) return;
  // A non-blocking connect reports its end, good or bad, by making the socket writable; there is
  // nothing to read before that.
  if (at == connecting) {
    wait.add_write(fd);
    return;
  }
  wait.add_read(fd);
  if (conn.has_pending_output()) wait.add_write(fd);
}

int64_t sql_server::ms_to_next(int64_t now_ms) const {
  switch (at) {
    case closed:
      if (queue.empty()) return -1;
      return retry_at_ms > now_ms ? retry_at_ms - now_ms : 0;
    case resolving:
      return next_lookup_ms > now_ms ? next_lookup_ms - now_ms : 0;
    case ready: {
      // Work is waiting and the connection is free, so the poll must only look and not sleep.
      if (!queue.empty()) return 0;
      // The nearer of idle close and purge counts. With the default times, an event at 100000 and
      // now 130000 leave 30000 ms to the idle close; a purge due in 5000 ms shortens that to 5000.
      int64_t left = last_event_ms + sql_times.idle_close_ms - now_ms;
      if (has_mark_table) {
        int64_t purge = last_purge_ms + sql_times.purge_every_ms - now_ms;
        if (purge < left) left = purge;
      }
      return left < 0 ? 0 : left;
    }
    default: {
      int64_t left = last_event_ms + sql_times.wait_ms - now_ms;
      return left < 0 ? 0 : left;
    }
  }
}

// Statements are waiting and the back-off is over: look the host up.
void sql_server::start(int64_t now_ms) {
  at = resolving;
  lookup = dns_resolver::poll_state();
  // Due at once, so the step() that called this goes straight on to the first lookup; later
  // lookups are spaced by resolve_poll_ms.
  next_lookup_ms = now_ms;
  last_event_ms = now_ms;
}

void sql_server::start_connect(const str& ip, int64_t now_ms) {
  ip_port to;
  to.address = ip_from_text(ip);
  to.port = hostport_port(address).to_int();
  if (to.port == 0) to.port = sql_default_port;
  str shown = ip_port_to_text(to);
  sql_log(2, str::format("SQL client: Connect to %s", &shown), str::null);
  // The login is fixed here for the whole connection: on_greeting() and the database command use
  // these copies, and login_changed() measures the settings against them.
  user = as_std(get_setting(setting_mysql_user_name));
  password = as_std(get_setting(setting_mysql_password));
  database = as_std(get_setting(setting_mysql_db_name));
  reader.clear();
  // Until a greeting has been parsed the peer may send no more than a greeting's size in one
  // packet; on_greeting() then raises the limit.
  reader.set_limit(mysql_max_greeting);
  at = connecting;
  last_event_ms = now_ms;
  if (to.address.empty() || !conn.connect_body(to, true))
    fail("no connection", 3, now_ms);
}

// Phases fall through where no socket event is needed: one call can leave closed, finish the
// lookup and start the connect. After that, progress depends on what the wait reported for the
// socket.
void sql_server::step(const fd_wait& wait, int64_t now_ms) {
  if (at == closed) {
    if (!queue.empty() && now_ms >= retry_at_ms)
      start(now_ms);
    else
      return;
  }
  if (at == resolving) {
    if (now_ms < next_lookup_ms) return;
    str ip;
    if (!dns_services.resolve_poll(hostport_host(address), lookup, ip)) {
      next_lookup_ms = now_ms + resolve_poll_ms;
      return;
    }
    start_connect(ip, now_ms);
    // start_connect() may have failed already, which leaves the phase closed and a retry
    // scheduled.
    if (at != connecting) return;
  }
  int fd = conn.fd();
  if (at == connecting) {
    if (!wait.writable(fd) && !wait.readable(fd)) {
      if (now_ms - last_event_ms >= sql_times.wait_ms)
        fail("connect timed out", 4, now_ms);
      return;
    }
    int error = 0;
    socklen_t size = sizeof(error);
    // A writable socket only says that the connect is over; SO_ERROR says whether it succeeded.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error)
      return fail("connection refused", 3, now_ms);
    at = greeting;
    last_event_ms = now_ms;
    return;
  }
  if (wait.writable(fd)) {
    // Adds nothing new, but pushes out what earlier sends left pending.
    if (!conn.send(str::null)) return fail("connection lost", 3, now_ms);
    last_event_ms = now_ms;
  }
  if (wait.readable(fd)) on_readable(now_ms);
  if (at == closed) return;
  // Ready has no answer outstanding, so the answer time-out below must not apply to it;
  // next_work() has the idle limit instead.
  if (at == ready) return next_work(now_ms);
  if (now_ms - last_event_ms >= sql_times.wait_ms) {
    sql_log(4, str("SQL Server: Timeout"), str::null);
    fail("no answer", 3, now_ms);
  }
}

void sql_server::on_readable(int64_t now_ms) {
  str got;
  int count = conn.receive(got);
  if (count == 0) return;
  if (count < 0) {
    // An idle connection that the server ended is no fault.
    if (at == ready && batch_size == 0) return close_quietly();
    return fail("connection closed by the server", 3, now_ms);
  }
  last_event_ms = now_ms;
  reader.add(got.data(), static_cast<size_t>(got.length()));
  int seq = 0;
  std::string payload;
  for (;;) {
    mysql_packet_reader::result r = reader.next(seq, payload);
    if (r == mysql_packet_reader::need_more) return;
    if (r == mysql_packet_reader::too_long)
      return fail("packet too long", 1, now_ms);
    on_packet(seq, payload, now_ms);
    // The handler may have closed the connection, which also cleared the reader; what is left of
    // the received bytes must not be taken as answers.
    if (at == closed) return;
  }
}

void sql_server::on_packet(int seq, const std::string& payload,
                           int64_t now_ms) {
  if (at == greeting) {
    if (seq != 0) return fail("greeting out of sequence", 1, now_ms);
    return on_greeting(payload, now_ms);
  }
  if (at == ready) {
    // Said unasked on an idle connection: the server is closing it.
    if (batch_size == 0) return close_quietly();
    return fail("answer without a command", 1, now_ms);
  }
  // A command restarts the numbering at 0, so its answer carries 1. The login reply was itself
  // packet 1, after the greeting's 0, so its answer carries 2.
  int expected = at == login ? 2 : 1;
  if (seq != expected) return fail("answer out of sequence", 1, now_ms);
  mysql_answer a = mysql_read_answer(payload);
  if (a.kind == mysql_answer::local_infile) {
    // No file is ever sent: an empty packet ends the request.
    conn.send(as_str(mysql_packet(seq + 1, std::string())));
    return fail("server asked for a file", 1, now_ms);
  }
  if (a.kind == mysql_answer::auth_switch || a.kind == mysql_answer::eof)
    return fail(
        at == login ? "authentication switch refused" : "unexpected EOF packet",
        1, now_ms);
  if (a.kind == mysql_answer::other)
    return fail("unexpected packet", 1, now_ms);
  // Relies on the order of the phase enum: everything up to probe_mark is set-up, what comes after
  // ready is batch or purge work.
  if (at <= probe_mark) return on_setup_answer(a, now_ms);
  return on_batch_answer(a, now_ms);
}

void sql_server::on_greeting(const std::string& payload, int64_t now_ms) {
  mysql_greeting g;
  std::string why = mysql_read_greeting(payload, g);
  if (!why.empty()) return fail(why, 1, now_ms);
  connection_id = g.connection_id;
  reader.set_limit(mysql_max_payload);
  at = login;
  conn.send(as_str(mysql_auth_packet(g, user, password)));
}

// The answers of the connection's set-up: login, database, delivery table.
void sql_server::on_setup_answer(const mysql_answer& a, int64_t now_ms) {
  switch (at) {
    case login:
    case init_db:
      if (a.kind == mysql_answer::error) {
        std::string what = at == login ? "login refused" : "database refused";
        return fail(what + ": " + error_text(a), 1, now_ms);
      }
      if (at == login) {
        at = init_db;
        conn.send(as_str(mysql_command(mysql_com_init_db, database)));
        return;
      }
      send_query(std::string("CREATE TABLE IF NOT EXISTS `") +
                     sql_delivery_table +
                     "` (`batch` CHAR(32) PRIMARY KEY, `at` TIMESTAMP "
                     "DEFAULT CURRENT_TIMESTAMP) ENGINE=InnoDB",
                 create_mark, now_ms);
      return;
    case create_mark:
      // Whether it may create it or not, the probe decides.
      send_query(
          std::string("DELETE FROM `") + sql_delivery_table + "` WHERE FALSE",
          probe_mark, now_ms);
      return;
    default:  // probe_mark
      // Decided anew on each connection. The DELETE matches no row but still needs the table and
      // the right to use it, so an error means working without marks.
      has_mark_table = a.kind == mysql_answer::ok;
      if (!has_mark_table) {
        std::string text = "SQL client: No delivery table at " +
                           as_std(address) + " (" + error_text(a) +
                           "): a batch whose outcome is lost is not resent";
        sql_log(2, as_str(text), str::null);
      }
      at = ready;
      last_event_ms = now_ms;
      return;
  }
}

// Connected and no command under way: a batch, the purge or the idle close.
void sql_server::next_work(int64_t now_ms) {
  // Old marks go once an hour, between batches, also under steady load.
  if (has_mark_table && batch_size == 0 &&
      (last_purge_ms < 0 ||
       now_ms - last_purge_ms >= sql_times.purge_every_ms)) {
    // Noted when the purge is sent, not when it succeeds, so a refused purge waits a full interval
    // as well instead of being repeated at once and holding up the batches.
    last_purge_ms = now_ms;
    send_query(std::string("DELETE FROM `") + sql_delivery_table +
                   "` WHERE `at` < NOW() - INTERVAL 7 DAY LIMIT " +
                   std::to_string(max_purge_rows),
               purge, now_ms);
    return;
  }
  if (!queue.empty()) {
    if (login_changed()) {
      conn.send(as_str(mysql_command(mysql_com_quit, std::string())));
      close_quietly();
      // A changed login is no failure: the next step reconnects without back-off. Queue, batch and
      // kill_id stay as they are.
      retry_at_ms = now_ms;
      return;
    }
    // A size other than 0 means a batch kept from a failed connection. It must keep its id and its
    // refused flags, or the mark could not show that it was already stored.
    if (batch_size == 0) begin_batch();
    // The lost session may still hold its uncommitted mark, and the INSERT of the same id would
    // block on that row until the session ends.
    if (kill_id != 0) {
      send_query(sql_kill_statement(kill_id, (now_ms - lost_at_ms) / 1000),
                 kill_old, now_ms);
      return;
    }
    send_query("START TRANSACTION", begin, now_ms);
    return;
  }
  if (now_ms - last_event_ms >= sql_times.idle_close_ms) {
    conn.send(as_str(mysql_command(mysql_com_quit, std::string())));
    close_quietly();
  }
}

void sql_server::begin_batch() {
  // The size is fixed here; statements queued later go behind the batch and wait for the next one.
  // 250 waiting statements go as 100, 100 and 50.
  batch_size = static_cast<int>(queue.size());
  if (batch_size > sql_batch_limit) batch_size = sql_batch_limit;
  batch_next = 0;
  refused.assign(batch_size, false);
  batch_id = hex_of(secret_random_bytes(batch_id_bytes));
  kill_id = 0;
}

void sql_server::send_query(const std::string& text, phase next,
                            int64_t now_ms) {
  at = next;
  last_event_ms = now_ms;
  conn.send(as_str(mysql_command(mysql_com_query, text)));
}

void sql_server::send_next_statement(int64_t now_ms) {
  while (batch_next < batch_size && refused[batch_next]) ++batch_next;
  // Statements refused in an earlier attempt are skipped: of three with the second refused, a
  // resend sends the first, the third and then COMMIT. With all refused, COMMIT follows directly.
  if (batch_next >= batch_size) return send_query("COMMIT", commit, now_ms);
  at = statement;
  last_event_ms = now_ms;
  const str& s = queue[batch_next].statement;
  // The length counts the command byte too, hence the 1; the sequence number is 0 as for any new
  // command.
  str packet = mysql_packet_header(s.length() + 1, 0);
  packet += static_cast<char>(mysql_com_query);
  packet += s;
  conn.send(packet);
}

// The answers inside a batch's transaction.
void sql_server::on_batch_answer(const mysql_answer& a, int64_t now_ms) {
  bool ok = a.kind == mysql_answer::ok;
  switch (at) {
    case kill_old:
      // Any answer will do, an error included: the kill is tried once, and the mark's INSERT still
      // tells whether the batch was stored.
      kill_id = 0;  // 1094: it is gone already
      send_query("START TRANSACTION", begin, now_ms);
      return;
    case begin:
      if (!ok) return fail("transaction refused: " + error_text(a), 1, now_ms);
      // Every attempt sends the whole batch: a lost transaction took the
      // statements it had stored with it.
      batch_next = 0;
      // Kept apart from has_mark_table because fail() must know how this attempt was sent.
      batch_marked = has_mark_table;
      if (!batch_marked) return send_next_statement(now_ms);
      send_query(std::string("INSERT INTO `") + sql_delivery_table +
                     "` (`batch`) VALUES ('" + batch_id + "')",
                 mark, now_ms);
      return;
    case mark:
      if (ok) return send_next_statement(now_ms);
      if (a.code == er_duplicate_key) {
        // The earlier attempt committed.
        finish_batch(false);
        // This attempt's transaction has stored nothing. The batch is already off the queue, so
        // losing the connection now costs no statement and causes no resend.
        send_query("ROLLBACK", rollback, now_ms);
        return;
      }
      if (a.code == er_no_such_table) {
        // The table went away after the probe. The batch goes on in the same transaction without a
        // mark, so a lost COMMIT answer now means giving it up.
        has_mark_table = batch_marked = false;
        return send_next_statement(now_ms);
      }
      return fail("delivery mark refused: " + error_text(a), 1, now_ms);
    case statement: return on_statement_answer(a, now_ms);
    case commit:
      if (!ok) {
        at = begin;  // refused: not committed, so it may be sent again
        return fail("commit refused: " + error_text(a), 1, now_ms);
      }
      finish_batch(false);
      // Only a stored batch resets the delay; a mere login does not, so a server that accepts
      // logins but fails each batch is still retried ever more slowly.
      backoff_ms = 0;
      at = ready;
      last_event_ms = now_ms;
      return;
    // Errors are ignored here: neither command carries statements of the queue.
    default:  // rollback, purge
      at = ready;
      last_event_ms = now_ms;
      return;
  }
}

void sql_server::on_statement_answer(const mysql_answer& a, int64_t now_ms) {
  if (a.kind == mysql_answer::error) {
    if (transient(a.code))
      return fail("statement not stored: " + error_text(a), 1, now_ms);
    // Refused on its own merits: it would be refused for ever.
    refused[batch_next] = true;
    std::string msg = a.message;
    str m = as_str(msg);
    sql_log(1,
            str::format("SQL client: Statement for %s refused: %d %s", &address,
                        a.code, &m),
            queue[batch_next].statement);
    // Nothing more is sent on this connection. The flag set above keeps the statement out when the
    // rest of the batch is sent again.
    if (a.code == er_packet_too_large) return;  // the server closes now
  }
  ++batch_next;
  send_next_statement(now_ms);
}

// The batch's outcome is known (or given up): it leaves the queue.
void sql_server::finish_batch(bool log_unknown) {
  // Refused statements are left out of the text, since each was logged when it was refused.
  if (log_unknown) {
    str all;
    for (int i = 0; i < batch_size; ++i) {
      if (refused[i]) continue;
      all += queue[i].statement;
      all += ";\n";
    }
    sql_log(
        1,
        str::format("SQL client: Outcome unknown for %s, not resent", &address),
        all);
  }
  // The batch is the front of the queue and new statements only join at the back, so popping
  // batch_size entries removes exactly the batch.
  for (int i = 0; i < batch_size; ++i) queue.pop_front();
  finished += batch_size;
  batch_size = 0;
  batch_next = 0;
  refused.clear();
  kill_id = 0;
}

// Leaves queue, batch and retry time alone, so it serves both a normal end and fail(), which sets
// the back-off itself.
void sql_server::close_quietly() {
  conn.close();
  reader.clear();
  at = closed;
}

// The connection failed: the batch stays unless its outcome is unknown
// without a mark; the next attempt waits for the back-off.
void sql_server::fail(const std::string& why, int level, int64_t now_ms) {
  // Must be read before close_quietly() overwrites the phase. A loss during set-up or kill_old
  // falls outside the range, so a kill_id still to be dealt with survives to the next connection.
  bool in_transaction = at >= begin && at <= commit && batch_size > 0;
  if (in_transaction) {
    // With a mark a resend is harmless, whatever became of the COMMIT. Without one, a loss before
    // COMMIT was sent also allows a resend, as the transaction is rolled back; only a loss while
    // awaiting COMMIT's answer gives the batch up.
    if (batch_marked) {
      kill_id = connection_id;
      lost_at_ms = now_ms;
    } else if (at == commit)
      finish_batch(true);
  }
  std::string text =
      "SQL client: Connection to " + as_std(address) + " failed (" + why + ")";
  close_quietly();
  // With the default times the delays run 1000, 2000, 4000, 8000, 16000 and then 30000 ms, where
  // they stay.
  backoff_ms = backoff_ms == 0 ? sql_times.backoff_first_ms : backoff_ms * 2;
  if (backoff_ms > sql_times.backoff_max_ms)
    backoff_ms = sql_times.backoff_max_ms;
  retry_at_ms = now_ms + backoff_ms;
  if (!queue.empty())
    text += ", retry in " + std::to_string(backoff_ms) + " ms";
  sql_log(level, as_str(text), str::null);
}
