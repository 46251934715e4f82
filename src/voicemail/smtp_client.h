// The SMTP client and the mail thread: each spooled message is delivered
// over a connection of its own (EHLO, optional STARTTLS and AUTH LOGIN, MAIL
// FROM, RCPT TO, DATA, QUIT), then removed, or queued again under a new name
// after a network failure or a 4xx reply.
#pragma once

#include <atomic>
#include <memory>

#include "foundation/str.h"
#include "tls/tls_session.h"
#include "transport/tcp_connection.h"
#include "voicemail/mail_spool.h"

// Session states; 12 to 14 are final.
constexpr int smtp_wait_greeting = 1;
constexpr int smtp_wait_ehlo = 2;
constexpr int smtp_wait_second_ehlo = 3;
constexpr int smtp_wait_starttls = 4;
constexpr int smtp_wait_tls_ehlo = 5;
constexpr int smtp_wait_auth = 6;
constexpr int smtp_wait_mail = 7;
constexpr int smtp_wait_rcpt = 8;
constexpr int smtp_wait_data = 9;
constexpr int smtp_wait_message = 10;
constexpr int smtp_wait_quit = 11;
constexpr int smtp_failed = 12;   // given up
constexpr int smtp_aborted = 13;  // queued again
constexpr int smtp_sent = 14;

// Longest reply line taken from a server; a longer one ends the attempt
// (queued again). Replies are at most 512 bytes a line (RFC 5321 4.5.3.1.5).
constexpr int smtp_line_limit = 4096;
// Replies taken in one session; a session needs about a dozen.
constexpr int smtp_reply_limit = 64;

// Counters since start, written under spool_mutex, read by the SNMP agent
// and the status page without a lock.
extern std::atomic<int> email_sent_count;
extern std::atomic<int> email_failed_count;
extern std::atomic<int> email_last_failed;

// One delivery attempt: the message, its connection, and the client-role
// TLS session made when STARTTLS is answered. Used by the mail thread alone.
struct smtp_session {
  mail_message message;
  tcp_connection connection;
  std::unique_ptr<tls_session> tls;
  int state = smtp_wait_greeting;
  str input;        // reply bytes not consumed yet
  str server_host;  // the server's name, checked against its certificate
  // Capabilities seen in the lines of a reply whose final line is to come.
  bool noted_auth = false;
  bool noted_starttls = false;
  int replies = 0;  // complete replies taken so far

  // Logs "SMTP: Send %s" with log_text and sends text, through the TLS
  // session once it is active.
  void send(const str& text, const str& log_text);
};

// Feeds received (decrypted) bytes to the state machine; sends the answer
// and moves the state. A reply line over smtp_line_limit, or a reply past
// smtp_reply_limit, ends the attempt (smtp_aborted). Plain bytes after the
// reply to STARTTLS are dropped, never read as the TLS server's. A server that
// once finished STARTTLS (by host name, since start) and now does not offer it
// or refuses it gets neither credentials nor message: the attempt ends
// (smtp_aborted) with "SMTP: %s offered STARTTLS before and does not now; the
// message waits" (level 2).
void smtp_client(smtp_session& session, const str& received);
// Forgets the servers that finished STARTTLS (tests).
void smtp_forget_tls_servers();

// Consumes reply lines from input; the code of the final line (a line
// whose fourth byte is a blank, or three digits alone), 0 when none is
// complete. Sets auth / starttls for capability lines ("250-AUTH ...").
// starttls_allowed: the setting smtp_starttls is "true".
int smtp_parse_reply(str& input, bool& auth, bool& starttls,
                     bool starttls_allowed);
// The same; text receives the final line after its code and blank (the
// AUTH prompt of a 334 reply).
int smtp_parse_reply(str& input, bool& auth, bool& starttls,
                     bool starttls_allowed, str& text);

// Removes and returns the first CR LF-ended line without its CR LF; empty
// when no complete line is there.
str smtp_take_line(str& input);

// The bracketed address of an address text for MAIL FROM and RCPT TO.
str smtp_path(const str& address);
// Angle brackets around a text not starting with "<"; empty stays empty.
str angle_address(const str& text);

// Delivers one message to server ("host" or "host:port", 25 by default)
// and returns the final state. remove_path is set from the file references.
int smtp_deliver(mail_message& message, const str& server);

// The path of the spool file due with the lowest sequence number, or
// empty. A file that failed RR times is due 5 s * 2^(RR-1) (at most one
// hour) after its modification time, which the re-queue sets; never later
// than that from now (a wall clock put back). Notes when
// the next file comes due for the mail thread's wait. The files due at a
// scan of the directory are handed out in turn until a message is queued
// (spool_generation) or a waiting file comes due; then the directory is
// scanned again. Used by the mail thread alone, without spool_mutex: only
// that thread removes or renames message files, and new ones appear whole
// by a rename.
str next_spool_file();

// Raises "index.txt" to the highest sequence number in the spool. Once when
// the mail thread starts; takes spool_mutex.
void spool_raise_index();

// Works through one spool file: reads, delivers and removes or re-queues
// it. Returns false when no file was due.
bool smtp_process_one();

// Body of the mail thread: works through the mail spool. Never returns.
void smtp_thread();

// Shortened waits for tests: the idle wait, the reply wait, the pause after
// a failure, the base of the retry spacing (its limit becomes 720 times
// it) and the wait between reads of an unfinished WAV file, in ms. Also
// forgets the last scan of the spool.
void smtp_set_waits_for_test(int idle_ms, int reply_ms, int pause_ms,
                             int retry_base_ms, int file_ms);
