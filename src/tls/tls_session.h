// One TLS connection context in client or server role that works only on
// byte strings: its owner appends every chunk read from the network with
// process, hands application data to write, and after each of these calls
// collects the bytes to send with take_output and the decrypted application
// data with take_input. All work happens inside these calls; the session has
// no thread, no callback and no timer. A session belongs to one connection
// and is not shared between threads without its owner's lock.
//
// TLS 1.2 with TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256 over X25519, else
// P-256 (signed with the server's RSA key over SHA-256, the extended master
// secret when the peer offers it) whenever both sides speak it, else TLS
// 1.0 with RSA key exchange and the suites of tls_record.h. Every received
// record's MAC or tag is checked; every failure sends a fatal alert and
// closes the session (is_closed), and the owner then sends what take_output
// holds and closes the connection. Renegotiation is refused with a warning
// alert. A server resumes sessions of the cache in tls_cache.h; a client
// checks the server's chain against the roots of root_certificates.h. A
// server refuses a hello without null compression, and one below TLS 1.2
// that carries the fallback SCSV (RFC 7507).
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "foundation/str.h"
#include "tls/der.h"
#include "tls/tls_record.h"

struct server_identity;

constexpr int tls_alert_close_notify = 0;
constexpr int tls_alert_unexpected_message = 10;
constexpr int tls_alert_bad_record_mac = 20;
constexpr int tls_alert_record_overflow = 22;
constexpr int tls_alert_handshake_failure = 40;
constexpr int tls_alert_bad_certificate = 42;
constexpr int tls_alert_certificate_expired = 45;
constexpr int tls_alert_unknown_ca = 48;
constexpr int tls_alert_illegal_parameter = 47;
constexpr int tls_alert_decode_error = 50;
constexpr int tls_alert_decrypt_error = 51;
constexpr int tls_alert_protocol_version = 70;
constexpr int tls_alert_inappropriate_fallback = 86;
constexpr int tls_alert_no_renegotiation = 100;

// Longest handshake message reassembled.
constexpr int tls_handshake_message_limit = 65536;

class tls_session {
 public:
  // client: true for client role. A server-role session whose owner writes
  // first becomes a client.
  explicit tls_session(bool client);
  ~tls_session();
  tls_session(const tls_session&) = delete;
  tls_session& operator=(const tls_session&) = delete;

  // Appends received bytes and handles every complete record; answers and
  // alerts go to the output, decrypted data to the input. Nothing is done
  // once the session is closed.
  void process(const str& bytes);
  // Protects application data once the handshake is established; data
  // written before that is held and sent right after it. A first write on a
  // session that has seen nothing starts a client handshake.
  void write(const str& data);
  // The bytes to send, and the decrypted data received; each emptied.
  str take_output();
  str take_input();

  // A fatal alert was sent or received, or the peer closed: the owner sends
  // what take_output holds and closes the connection.
  bool is_closed() const { return state == st_closed; }
  // Both Finished messages are done.
  bool is_established() const { return state == st_established; }
  // Appends a protected close_notify alert and closes the session.
  void close_notify();
  // The host name or address a client dialled; the server's certificate
  // must name it. Empty: the chain alone is checked.
  void set_peer_name(const str& name) { peer_name = name; }
  // How log lines name the peer (an address); the peer name when empty.
  void set_peer_label(const str& label) { peer_label = label; }
  // The suites a client offers (two bytes each) in place of the TLS 1.2
  // suite and every suite of tls_suites; TLS 1.2 is offered only when the
  // list holds its suite. Before the first write.
  void set_offered_suites(const str& codes) { offered_suites = codes; }
  // The groups a client's TLS 1.2 hello offers (two bytes each, codes of
  // ecdhe.h) in place of X25519 and P-256. Before the first write.
  void set_offered_groups(const str& codes) { offered_groups = codes; }
  // The ECDHE group of a TLS 1.2 handshake; 0 before the choice.
  int group() const { return ecdhe_group; }
  // Whether a client's TLS 1.2 hello offers the extended master secret
  // (on unless turned off; tests turn it off). Before the first write.
  void set_extended_master_offer(bool on) { offer_extended_master = on; }
  // The chosen suite's code; 0 before the choice.
  int suite_code() const { return suite ? suite->code : 0; }
  // True when the server resumed a cached session.
  bool resumed() const { return resumed_session; }
  // The negotiated protocol: 0x0303 (TLS 1.2) or 0x0301 (TLS 1.0).
  int version() const { return version_bytes[0] << 8 | version_bytes[1]; }

  int is_client = 0;  // 1 client role, 0 server role
  // Numbers the sessions made; atomic, shared by every thread.
  static std::atomic<int> next_session_id;

 private:
  enum handshake_state {
    st_start,          // nothing sent or received yet
    st_server_hello,   // client: ClientHello sent
    st_certificate,    // client: ServerHello received
    st_hello_done,     // client: Certificate received
    st_key_exchange,   // server: flight sent, ClientKeyExchange expected
    st_change_cipher,  // the peer's ChangeCipherSpec expected
    st_finished,       // the peer's Finished expected
    st_established,
    st_closed,
  };

  void handle_record(int type, const str& version, const str& body);
  void handle_handshake(int type, const str& message);
  void handle_sslv2_hello(const str& body);
  void handle_alert(const str& body);
  void handle_change_cipher_spec(const str& body);
  // Server side.
  void server_hello_flight(const str& random, const str& session_id,
                           const str& suites, int suite_entry_bytes,
                           bool secure_renegotiation);
  void client_hello_received(const str& body);
  void client_key_exchange_received(const str& body);
  // TLS 1.2 server: Certificate, ServerKeyExchange and ServerHelloDone.
  void send_tls12_server_flight();
  void ecdhe_key_exchange_received(const str& body);
  // Client side.
  void start_client();
  void server_hello_received(const str& body);
  void certificate_received(const str& body);
  void server_key_exchange_received(const str& body);
  void server_hello_done_received(const str& body);
  // TLS 1.2 client: the ClientKeyExchange and the master secret.
  bool send_ecdhe_key_exchange();
  // Sends Certificate (and later CertificateVerify) when one was asked for.
  void send_client_certificate();
  void send_certificate_verify();
  bool tls12() const { return version_bytes[1] == 3; }
  // The Finished verify data of the client or the server for this version.
  str verify_data(bool client) const;
  void finished_received(const str& message);
  // Sends own ChangeCipherSpec and Finished.
  void send_change_cipher_and_finished();
  void become_established();
  void make_keys(const str& master);
  // Appends a fatal alert (protected once own keys are active) and closes.
  void fail(int description);
  void warn(int description);
  // Appends a handshake message to the output and the transcript.
  void send_handshake(int type, const str& body);
  // Checks the server chain; 0 or the alert description to send.
  int check_server_chain(str& reason);

  handshake_state state = st_start;
  bool resumed_session = false;
  bool cert_requested = false;
  bool secure_renegotiation = false;
  bool started = false;          // a byte arrived or a hello was sent
  bool extended_master = false;  // both hellos carry extended_master_secret
  bool offered_tls12 = false;    // client: the hello offered TLS 1.2
  bool offer_extended_master = true;  // client: offer it at TLS 1.2
  const tls_suite* suite = nullptr;
  str version_bytes = str("\x03\x01");
  str input_buffer;
  str handshake_buffer;  // handshake bytes not yet a whole message
  str handshake_messages;
  str held_data;
  str client_random;
  str server_random;
  str session_id;
  str master_secret;
  str peer_name;
  str peer_label;
  str offered_suites;
  str offered_groups;
  int ecdhe_group = 0;          // the TLS 1.2 group chosen
  str ecdhe_private;            // own private value, cleared once used
  str peer_share;               // client: the server's share
  std::vector<str> peer_chain;  // the server's certificates (client)
  x509_certificate peer_certificate;
  tls_direction client_write, server_write;
  tls_record_layer records;
  std::shared_ptr<const server_identity> identity;
  int id_number;
  str app_input;
  str net_output;
};
