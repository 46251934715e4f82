// The DNS client of the core: dns_services, the single dns_resolver. It asks
// the servers of the host's network view (dns_servers(), the search domain
// dns_search_domain()) over one UDP socket per address family, keeps a cache
// with the records' TTLs and negative entries, joins requests for the same
// question, re-sends unanswered queries and runs the completions.
//
// Answer texts, as lookup gives them:
// - A, AAAA: one address text per line (IPv6 without brackets), in the
//   order of the answer; callers that want one address take line 0.
// - SRV: one record per line "priority weight port target" (the target
//   without a final ".").
// - CNAME: the target name.
// - NAPTR: one record per line "order preference flags service regexp
//   replacement", the texts as received, an empty field written as "".
// An empty text is a negative entry: the name does not exist, has no record
// of the type, or no server answered.
//
// - Query ids come from the kernel's generator; an answer counts only when
//   its id, its question and the server it came from match the query.
// - An unanswered query is sent again every dns_resend_period_ms, rotating
//   through the servers; after the seventh send it gives up: a negative
//   entry kept dns_failure_life_s (60 s), and the completions run.
// - NXDOMAIN and NODATA answers are negative entries kept for the SOA
//   minimum of the answer (capped to the SOA record's TTL), at least 1 s and
//   at most 60 s; 60 s without a SOA. Positive entries keep the smallest TTL
//   of the records that make up the answer, at least 1 s (so the waiters of
//   a TTL-0 answer find it) and at most one day.
// - An answer that holds only the CNAME of the name asked (the server did not
//   follow it) is followed by a query for the target, for the same waiters;
//   after 8 such steps (a loop, say) the name asked first gets a negative
//   entry and the waiters run.
// - A truncated answer is used for what it holds (SIP answers fit in 512).
// - The CNAME records of an answer on the chain from the name asked are
//   cached as CNAME entries of their owners (at most one day), and the final
//   records under the name asked; records of other owners are not used.
//
// Locks: the cache has its own leaf lock (dns_cache_mutex), so lookup,
// follow_cname and resolve_blocking may run on any thread. Everything else
// (request, the sockets, the answers, the resend jobs) runs under
// srv_run_mutex on the SIP threads; an application thread starts a query
// only through resolve_blocking, which posts a job to sip_thread_queue.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "foundation/callback.h"
#include "foundation/clock.h"
#include "foundation/ip_port.h"
#include "foundation/mutex.h"
#include "foundation/str.h"
#include "foundation/timeout.h"
#include "transport/dns_message.h"
#include "transport/udp_socket.h"

class fd_wait;

// The cache lock: a leaf, taken by every cache access.
extern mutex dns_cache_mutex;

class dns_resolver {
 public:
  dns_resolver();
  ~dns_resolver();
  dns_resolver(const dns_resolver&) = delete;
  dns_resolver& operator=(const dns_resolver&) = delete;

  // ---- Cache (any thread; takes dns_cache_mutex) -------------------------

  // Clears result; appends "." and the search domain to a name without a
  // dot (when the domain is not empty); then looks for the entry of that
  // type and name (case does not matter). Found (a negative entry counts,
  // its text empty): copies the answer text and returns true. Otherwise,
  // for a type other than CNAME, follows a cached CNAME of the name and
  // looks again. False when nothing is found. Expired entries are not found.
  bool lookup(const str& name, int type, str& result);

  // The final name after following the cached CNAME entries (at most 8
  // steps); the name itself (with the search domain as lookup adds it) when
  // it has none.
  str follow_cname(const str& name);

  // ---- Queries (srv_run_mutex) -------------------------------------------

  // An empty name logs "DNS: Cannot resolve empty DNS address" (category 1,
  // level 6) and is dropped: the completion never runs. Otherwise the
  // completion joins an outstanding query of the same type and name, or a
  // new query goes out with its resend job on sip_thread_queue. When the
  // answer arrives, or after the last unanswered send, every completion of
  // the query is invoked once (under srv_run_mutex), after the cache holds
  // the result. The name gets the search domain as in lookup. A question
  // the cache already holds (a negative entry too) sends nothing: the
  // completion is posted to sip_thread_queue and runs there soon.
  void request(const str& name, int type, const callback& completion);

  // Blocks the calling thread, which must not hold srv_run_mutex: a text
  // that is an IP address (with or without brackets) is returned as it is;
  // otherwise an AAAA question (when IPv6 is on) and then an A question,
  // each answered from the cache or, when it holds no entry, by a query
  // posted to sip_thread_queue, polling the cache every 500 ms, at most 120
  // times. The first address of the answer; empty when neither gives one.
  str resolve_blocking(const str& host);

  // The same lookup for a thread that waits on other things too: each call
  // looks at the cache once (posting the query the first time a question is
  // missing) and returns true once it is decided, out then holding the
  // address (empty when none). False: call again in 500 ms, with the same
  // state. Any thread that does not hold srv_run_mutex.
  struct poll_state {
    int type_index = 0;  // the AAAA question, then the A question
    int polls = 0;       // looks at the cache for the current question
  };
  bool resolve_poll(const str& host, poll_state& state, str& out);

  // ---- Sockets (the SIP network thread, srv_run_mutex) -------------------

  // Opens the client sockets (IPv4 and/or IPv6 as in use, ports picked by
  // the system) when they are not open; reads the servers and the search
  // domain again.
  void open_sockets();
  void close_sockets();
  // Adds the client sockets to the set for reading.
  void add_to_wait(fd_wait& wait) const;
  // Reads the answers waiting on the sockets that the set reports readable.
  void serve(const fd_wait& wait);
  // Reads one answer from a socket (the network thread calls serve).
  void receive_answer(udp_socket& socket);
  // Takes one received message from a server (the sockets call it; tests
  // feed it directly).
  void handle_answer(const str& bytes, const ip_port& from);

  // ---- State ------------------------------------------------------------

  // The servers and search domain used; set from the host's network view by
  // open_sockets. Tests set them directly.
  std::vector<ip_port> servers;
  str search_domain;
  // Resend timing; tests shorten them.
  int resend_period_ms = 1000;
  int sends_before_giving_up = 7;
  int failure_life_s = 60;

  // Empties the cache (the Reset command, tests). Outstanding queries stay.
  void clear_cache();
  // Number of cache entries and outstanding queries.
  int cache_size();
  int outstanding_count() const { return int(queries.size()); }
  // Forgets the outstanding queries without completing them (tests).
  void drop_queries();

  // The name as lookup and request use it: lower case, without a final
  // ".", with the search domain appended to a name without a dot.
  str full_name(const str& name);

 private:
  struct cache_entry {
    str answer;
    rtimestamp expires;
  };
  struct query {
    str name;
    str first;      // the name the waiters asked, before any alias
    int steps = 0;  // aliases followed from it
    int type = 0;
    uint16_t id = 0;
    int sends = 0;
    ip_port server;  // of the last send
    std::vector<callback> completions;
    timeout resend_job;
  };
  static str cache_key(int type, const str& name);
  void store(int type, const str& name, const str& answer, int64_t life_ms);
  bool find(int type, const str& name, str& answer);
  void send_query(query& q);
  void finish(const str& key);
  // request for the waiters of an alias: step aliases from the name first.
  void request_step(const str& name, int type, const callback& done,
                    const str& first, int step);
  // The alias of an answer without final records: followed by a query for
  // the target, or after max_cname_steps a negative entry. Takes q's entry.
  void follow_alias(const str& key, const str& target);
  static void resend_job(const str& key);
  static void start_job(const str& name, int type);

  std::map<str, cache_entry> cache;               // under dns_cache_mutex
  std::map<str, std::unique_ptr<query>> queries;  // under srv_run_mutex
  udp_socket socket4, socket6;
  int next_server = 0;
};

// The single resolver of the process.
extern dns_resolver& dns_services;

// The lines of an SRV answer text in the order to try them: lowest priority
// first; within a priority a random choice weighted by the weights, by the
// running-sum selection of RFC 2782 (a record of weight 0 is picked only
// when the drawn number is 0). Uses random32. Lines that are not four
// fields with numbers in the first three are left out.
std::vector<str> srv_sort_records(const str& answer);
