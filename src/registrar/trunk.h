// The SIP trunks of the server core, held by value in srvtrunks under their
// names (the application uses the decimal row number of its trunks table),
// with two indexes: the line id of a trunk's Contact and the Call-ID of its
// REGISTERs, each to the trunk's name. Map nodes never move, so a trunk's
// address is stable while it exists; jobs carry the name and look the trunk
// up when they run, so a job of a deleted trunk does nothing.
//
// The operations of the class are defined by topic: the registration cycle
// in trunk_cycle.cpp, STUN and keep-alive in trunk_stun.cpp (declared in
// trunk_stun.h), identification in trunk_identify.cpp (trunk_identify.h).
//
// Everything here runs under srv_run_mutex, but srvtrunks_size, which takes
// it itself.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "foundation/ip_port.h"
#include "foundation/str.h"
#include "foundation/timeout.h"
#include "registrar/digest.h"
#include "sip/digest_client.h"
#include "sip/sip_packet.h"

// The option tag a registrar lists in Supported to ask for a Proxy-Require
// of it on every REGISTER and CRLF keep-alives every 10 s.
extern const str trunk_firewall_option_tag;

// The texts of the trunk messages' minor status.
extern const str trunk_minor_failed;      // "Registration failed, retry ..."
extern const str trunk_minor_no_refresh;  // "No refresh interval"

// Seconds before a refused or unusable registration is tried again.
constexpr int trunk_retry_s = 60;
// The asked expiry when expires is not a number of seconds, and the most a
// 423's Min-Expires may raise it to.
constexpr int trunk_default_expires = 3600;
constexpr int trunk_most_min_expires = 86400;

class trunk {
 public:
  trunk() = default;
  // A trunk owns scheduled jobs: it is never copied (srvtrunks makes its
  // entries in place).
  trunk(const trunk&) = delete;
  trunk& operator=(const trunk&) = delete;
  ~trunk() = default;  // the three jobs are cancelled with their timeouts

  str name;        // key in srvtrunks
  str trunk_name;  // label in log lines
  str line;        // line id of the Contact (trunk_line_id)
  str display_name;
  str account;    // user of the address of record; empty: no registration
  str registrar;  // host[:port], an IPv6 host in brackets
  str username;   // authentication user name
  str password;
  str stun_server;       // host[:port]; empty: no STUN stage
  str expires;           // asked expiry as text
  str icid_value;        // P-Charging-Vector icid-value of calls over the trunk
  str first_domain;      // first word of the trunk's domain list
  str direction;         // "o": never identified by the scan
  str proxy_require;     // Proxy-Require of the REGISTER; empty for none
  bool ring180 = false;  // answer provisional states with a plain 180
  str outbound_proxy;    // URI text; "keepalive" and "interval" parameters
  str uuid;              // instance id of the Contact
  std::set<str> domain_names;
  std::set<str> did_numbers;  // global form
  str country_code;
  str area_code;
  bool rfc_rtp = false;          // no symmetric RTP on calls over the trunk
  bool analog_trunk = false;     // detect hang-up tones on calls over it
  bool dtmf = false;             // turn in-band digits into RFC 4733 events
  int32_t request_timeout = 0;   // ms handed to each request; 0 default
  bool sip_instance = true;      // +sip.instance in the Contact (with uuid)
  nonce_set nonces;              // server digest of the trunk's requests
  bool firewall_option = false;  // the registrar listed the tag; kept
  digest_answer digest;          // client digest state of the REGISTERs
  int32_t stage = 0;  // 0 new, 1 STUN lookup, 2 STUN sent, 3 DISCOVER, 4 REG
  str call_id;        // of every REGISTER and DISCOVER
  str from_tag;
  ip_port public_address;       // the system's address as STUN saw it
  timeout refresh_job;          // refresh_procedure(name)
  sip_packet register_request;  // the REGISTER built last
  str stun_request;             // bytes of the Binding Request sent last
  timeout stun_job;             // resend_stun(name)
  ip_port stun_address;
  int32_t stun_tries = 0;
  int32_t keepalive_interval = 0;  // s; 0 none
  timeout keepalive_job;           // send_keep_alive(name)
  int32_t keepalive_mode = 0;      // 0 none, 2 STUN, 3 CRLF
  std::set<str> trusted;   // "transport:address:port" of the outbound proxy
  int flow_transport = 0;  // learned connection to the registrar; 0 none
  ip_port flow_address;
  str local_socket;  // key of the socket towards registrar and STUN server
  // Raw address that the last 2xx to a REGISTER of the trunk came from;
  // empty before one and after the registrar changed.
  str registrar_source;
  std::set<str> trusted_pending;  // what a proxy discovery fills
  // The expiry asked for: expires as a number, raised by a 423 until the
  // next SetupTrunk (0: not worked out yet).
  int32_t asked_expires = 0;
  // The last REGISTER went at once after a 423: the next 423 waits the
  // retry, so that a registrar raising Min-Expires a little each time gets
  // no storm.
  bool min_expires_again = false;
  // trusted read once for identification: transport code, address text
  // (IPv6 without brackets) and port of each entry, in set order.
  struct trusted_address {
    int transport = 0;
    str host;
    int port = 0;
  };
  std::vector<trusted_address> trusted_parsed;

  // Replaces trusted and its parsed form.
  void set_trusted(const std::set<str>& entries);

  // ---- Registration cycle (trunk_cycle.cpp) --------------------------------
  // Makes the Call-ID, the line id, their index entries and the Call-ID's
  // CSeq entry, once in the trunk's life.
  void make_ids();
  // Begins a registration: ids, From tag (once), public address cleared,
  // then the STUN stage when stun_server is set, else discover_proxy.
  void start();
  // Resolves the outbound proxy into trusted (a DISCOVER the transport
  // never sends); without one, finish_trusted_address at once.
  void discover_proxy();
  // The address of record: display name, sip:account@registrar.
  name_addr address_of_record() const;
  // Builds register_request and hands it to send_packet.
  void send_register();
  // A response to the trunk's REGISTER: learns the connection, reports
  // TrunkStatus, arms the refresh (half the granted expiry, 60 s on
  // failure) and chooses the keep-alive.
  void register_response(sip_packet& response);
  // The refresh job: discover_proxy again (never the STUN stage).
  static void refresh_procedure(const str& name);
  // The trunk whose name an index maps the key to; srvtrunks.end() when the
  // key or the trunk is missing.
  static std::map<str, trunk>::iterator find_from_index(
      const std::map<str, str>& index, const str& key);

  // ---- STUN and keep-alive (trunk_stun.cpp) --------------------------------
  void start_stun();
  void send_stun_request(const ip_port& destination);
  void check_firewall_option(const sip_packet& response);
  void choose_keepalive();

  // Line id -> name and REGISTER Call-ID -> name.
  static std::map<str, str> index_hash;
  static std::map<str, str> index_callid;
};

// Trunks by name.
extern std::map<str, trunk> srvtrunks;

// The trunk of that name; null when there is none.
trunk* find_srv_trunk(const str& name);

// Number of trunks; takes srv_run_mutex itself (the application's object
// report).
int srvtrunks_size();

// The client digest state of the trunk whose REGISTERs use the Call-ID,
// which a client transaction's answer to a challenge fills; null when there
// is none.
digest_answer* trunk_digest_answer(const str& call_id);

// The line id of a trunk name: the first 8 lower-case hexadecimal digits of
// HMAC-SHA1 of the name under the installation's line key. The key is 16
// bytes from getrandom, made on first need and kept in trunk_line_key_path
// (owner-only), so ids stay the same across restarts and cannot be worked
// out from outside.
str trunk_line_id(const str& name);
// The key file, relative to the working folder; tests point it elsewhere.
// Changing it forgets the key read before.
void set_trunk_line_key_path(const str& path);

// Forgets every trunk, both indexes and the line key read (tests, Reset).
void trunks_clear();
