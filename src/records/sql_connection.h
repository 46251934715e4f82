// One database server of the SQL client: its queue of statements, its one
// connection and its back-off. The client thread owns every sql_server and
// moves each on without blocking, all of them waiting in one poll; nothing
// here takes a lock.
//
// Delivery: the queued statements go to the server in batches of at most
// sql_batch_limit, each in one transaction that first inserts a delivery
// mark (a random id) into sql_delivery_table. A batch whose outcome is in
// doubt (the connection lost after START TRANSACTION) is sent again, from
// its first statement, with the same id after "KILL CONNECTION" of the
// lost connection (statements refused on their merits stay out), unless the
// server has started since the loss and the id may be another client's now;
// a duplicate key on the mark says the first attempt committed. Without that
// table a batch whose COMMIT answer was lost is logged and not resent.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "foundation/str.h"
#include "records/sql_packet.h"
#include "transport/dns_resolver.h"
#include "transport/tcp_connection.h"

class fd_wait;

// One queued statement.
struct sql_request {
  str tag;        // the caller's, not used here
  str address;    // host ":" port; a host without a port means 3306
  str statement;  // the SQL text
};

// The client's own table in mysql_db_name.
constexpr const char* sql_delivery_table = "deravud_delivered";
constexpr int sql_batch_limit = 100;
constexpr int sql_default_port = 3306;

// Waits and delays of the client, in milliseconds. Tests may lower them
// before the client runs.
struct sql_timing {
  int wait_ms = 60000;           // the longest wait for the server
  int idle_close_ms = 60000;     // an open connection unused this long closes
  int backoff_first_ms = 1000;   // the first retry delay, doubled each time
  int backoff_max_ms = 30000;    // the longest retry delay
  int purge_every_ms = 3600000;  // delivery marks older than 7 days go
};
extern sql_timing sql_times;

// The statement that ends connection `id`, lost `lost_for_s` seconds ago,
// only while the server has been up at least that long: after a restart the
// id names some other connection, and the lost one is gone anyway. A server
// that does not know the compound statement refuses it, killing nothing.
std::string sql_kill_statement(uint32_t id, int64_t lost_for_s);

class sql_server {
 public:
  explicit sql_server(const str& address);
  ~sql_server();
  sql_server(const sql_server&) = delete;
  sql_server& operator=(const sql_server&) = delete;

  // Statements not yet delivered or dropped, oldest first; the batch under
  // way is the front of it.
  std::deque<sql_request> queue;

  // Adds the connection's socket to the wait (reading, writing while output
  // waits or a connect is under way).
  void add_to_wait(fd_wait& wait) const;
  // Milliseconds until the server needs a step without a socket event (a
  // retry, a time-out, a lookup, the idle close); -1 for none.
  int64_t ms_to_next(int64_t now_ms) const;
  // Moves on by what the wait reported and by the time.
  void step(const fd_wait& wait, int64_t now_ms);
  // No statement waits and no connection is open: the server may go.
  bool idle() const;
  // Statements whose outcome was decided since the last call (stored,
  // refused, or given up), which the caller takes off its count.
  int take_finished();

 private:
  enum phase {
    closed,
    resolving,
    connecting,
    greeting,
    login,
    init_db,
    create_mark,
    probe_mark,
    ready,
    kill_old,
    begin,
    mark,
    statement,
    commit,
    rollback,
    purge
  };
  str address;
  phase at = closed;
  tcp_connection conn;
  mysql_packet_reader reader;
  dns_resolver::poll_state lookup;
  int64_t next_lookup_ms = 0;
  int64_t retry_at_ms = 0;
  int64_t backoff_ms = 0;
  int64_t last_event_ms = 0;  // last byte moved or phase change
  int64_t last_purge_ms = -1;
  uint32_t connection_id = 0;
  std::string user, password, database;  // the login of this connection
  bool has_mark_table = false;
  // The batch under way: the first batch_size entries of the queue.
  int batch_size = 0;
  int batch_next = 0;         // next statement of the batch to send
  std::vector<bool> refused;  // per statement of the batch: dropped
  std::string batch_id;       // 32 hex digits, fixed until the outcome
  uint32_t kill_id = 0;       // lost connection to end before a resend
  int64_t lost_at_ms = 0;     // when the kill_id connection was lost
  bool batch_marked = false;  // the batch went with a mark
  int finished = 0;

  void start(int64_t now_ms);
  void start_connect(const str& ip, int64_t now_ms);
  void on_readable(int64_t now_ms);
  void on_packet(int seq, const std::string& payload, int64_t now_ms);
  void on_greeting(const std::string& payload, int64_t now_ms);
  void on_setup_answer(const mysql_answer& a, int64_t now_ms);
  void on_batch_answer(const mysql_answer& a, int64_t now_ms);
  void on_statement_answer(const mysql_answer& a, int64_t now_ms);
  void next_work(int64_t now_ms);
  void begin_batch();
  void send_next_statement(int64_t now_ms);
  void send_query(const std::string& text, phase next, int64_t now_ms);
  void finish_batch(bool log_unknown);
  void fail(const std::string& why, int level, int64_t now_ms);
  void close_quietly();
  bool login_changed() const;
};
