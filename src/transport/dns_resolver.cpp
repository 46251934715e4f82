#include "transport/dns_resolver.h"

#include <unistd.h>

#include <algorithm>
#include <list>

#include "foundation/host_network.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "foundation/text_util.h"
#include "transport/fd_wait.h"

mutex dns_cache_mutex("dns_cache_mutex");

dns_resolver& dns_services = *new dns_resolver;

namespace {

constexpr int dns_port = 53;
constexpr int max_cname_steps = 8;
constexpr int64_t max_positive_life_ms = 86400LL * 1000;
constexpr int64_t min_life_ms = 1000;
constexpr int64_t max_negative_life_ms = 60 * 1000;
constexpr int max_cache_entries = 20000;
constexpr int answers_per_pass = 64;
constexpr int blocking_polls = 120;
constexpr int blocking_poll_ms = 500;
constexpr int rcode_nxdomain = 3;

// The text of one record as the answer texts carry it.
str record_text(int type, const dns_record& r) {
  switch (type) {
    case dns_type_a:
    case dns_type_aaaa: return ip_to_text(r.address, 0);
    case dns_type_srv:
      return str::format("%d %d %d %s", r.priority, r.weight, r.port,
                         &r.target);
    case dns_type_cname: return r.target;
    case dns_type_naptr: {
      auto field = [](const str& s) { return s.empty() ? str("\"\"") : s; };
      str flags = field(r.flags), service = field(r.service),
          regexp = field(r.regexp), target = field(r.target);
      return str::format("%d %d %s %s %s %s", r.order, r.preference, &flags,
                         &service, &regexp, &target);
    }
  }
  return str::null;
}

// Jobs that application threads post to sip_thread_queue; fired ones are
// collected on the next post.
mutex post_mutex("dns_post_mutex");
std::list<timeout>& posted_jobs() {
  static std::list<timeout>& jobs = *new std::list<timeout>;
  return jobs;
}

void post_job(const callback& cb) {
  post_mutex.lock();
  std::list<timeout>& jobs = posted_jobs();
  for (auto it = jobs.begin(); it != jobs.end();)
    it = it->is_armed() ? std::next(it) : jobs.erase(it);
  jobs.emplace_back();
  jobs.back().set(sip_thread_queue, rtimestamp(0), cb);
  post_mutex.unlock();
}

}  // namespace

dns_resolver::dns_resolver() {}
dns_resolver::~dns_resolver() {}

str dns_resolver::cache_key(int type, const str& name) {
  return str(type, 0) + " " + name;
}

str dns_resolver::full_name(const str& name) {
  str n = to_lower(trim(name, str::lws));
  while (n.length() > 0 && n[n.length() - 1] == '.') n = n.left(n.length() - 1);
  if (n.empty()) return n;
  dns_cache_mutex.lock();
  str domain = search_domain;
  dns_cache_mutex.unlock();
  if (!n.contains('.') && !domain.empty()) {
    str d = to_lower(domain);
    while (d.length() > 0 && d[0] == '.') d = d.substr(1);
    if (!d.empty()) n = n + "." + d;
  }
  return n;
}

// ---- Cache
// -------------------------------------------------------------------

bool dns_resolver::find(int type, const str& name, str& answer) {
  str key = cache_key(type, name);
  rtimestamp now = rtimestamp::now();
  bool found = false;
  dns_cache_mutex.lock();
  auto it = cache.find(key);
  if (it != cache.end()) {
    if (it->second.expires > now) {
      answer = it->second.answer;
      found = true;
    } else {
      cache.erase(it);
    }
  }
  dns_cache_mutex.unlock();
  return found;
}

void dns_resolver::store(int type, const str& name, const str& answer,
                         int64_t life_ms) {
  rtimestamp expires = rtimestamp::now();
  expires += rtimestamp(life_ms * 1000000);
  str key = cache_key(type, name);
  dns_cache_mutex.lock();
  if (int(cache.size()) >= max_cache_entries) {
    rtimestamp now = rtimestamp::now();
    for (auto it = cache.begin(); it != cache.end();)
      it = it->second.expires > now ? std::next(it) : cache.erase(it);
    if (int(cache.size()) >= max_cache_entries) cache.erase(cache.begin());
  }
  cache_entry& e = cache[key];
  e.answer = answer;
  e.expires = expires;
  dns_cache_mutex.unlock();
}

bool dns_resolver::lookup(const str& name, int type, str& result) {
  result.clear();
  str full = full_name(name);
  if (full.empty()) return false;
  if (find(type, full, result)) return true;
  if (type == dns_type_cname) return false;
  str target = follow_cname(full);
  if (target == full) return false;
  return find(type, target, result);
}

str dns_resolver::follow_cname(const str& name) {
  str n = full_name(name);
  for (int i = 0; i < max_cname_steps; ++i) {
    str target;
    if (!find(dns_type_cname, n, target) || target.empty()) break;
    n = target;
  }
  return n;
}

void dns_resolver::clear_cache() {
  dns_cache_mutex.lock();
  cache.clear();
  dns_cache_mutex.unlock();
}

int dns_resolver::cache_size() {
  dns_cache_mutex.lock();
  int n = int(cache.size());
  dns_cache_mutex.unlock();
  return n;
}

void dns_resolver::drop_queries() { queries.clear(); }

// ---- Queries
// -----------------------------------------------------------------

void dns_resolver::request(const str& name, int type, const callback& done) {
  request_step(name, type, done, str::null, 0);
}

void dns_resolver::request_step(const str& name, int type, const callback& done,
                                const str& first, int step) {
  str full = full_name(name);
  if (full.empty()) {
    if (log_enabled(log_sip, 6))
      log_write(log_sip, 6, "DNS: Cannot resolve empty DNS address", str::null);
    return;
  }
  if (dns_wire_type(type) == 0) return;
  str key = cache_key(type, full);
  str cached;
  if (lookup(full, type, cached)) {
    // Already known (a negative entry too): nothing to send.
    post_job(done);
    return;
  }
  auto it = queries.find(key);
  if (it != queries.end()) {
    it->second->completions.push_back(done);
    return;
  }
  auto q = std::make_unique<query>();
  q->name = full;
  q->first = first.empty() ? full : first;
  q->steps = step;
  q->type = type;
  q->id = uint16_t(secret_random32() & 0xffff);
  q->completions.push_back(done);
  query& ref = *q;
  queries[key] = std::move(q);
  send_query(ref);
  ref.resend_job.set(sip_thread_queue, rtimestamp::from_ms(resend_period_ms),
                     callback(&dns_resolver::resend_job, key));
}

void dns_resolver::send_query(query& q) {
  ++q.sends;
  str bytes = dns_build_query(q.id, q.name, dns_wire_type(q.type));
  // The next server whose family has an open socket.
  int n = int(servers.size());
  for (int i = 0; i < n; ++i) {
    const ip_port& server = servers[(next_server + i) % n];
    udp_socket& s = server.address.length() == 16 ? socket6 : socket4;
    if (!s.is_open()) continue;
    next_server = (next_server + i + 1) % n;
    q.server = server;
    if (!bytes.empty()) s.send_to(bytes, server);
    return;
  }
}

void dns_resolver::resend_job(const str& key) {
  assert_locked(srv_run_mutex, "dns_resolver::resend_job");
  dns_resolver& r = dns_services;
  auto it = r.queries.find(key);
  if (it == r.queries.end()) return;
  query& q = *it->second;
  if (q.sends >= r.sends_before_giving_up) {
    r.store(q.type, q.name, str::null, int64_t(r.failure_life_s) * 1000);
    r.finish(key);
    return;
  }
  r.send_query(q);
  q.resend_job.set(sip_thread_queue, rtimestamp::from_ms(r.resend_period_ms),
                   callback(&dns_resolver::resend_job, key));
}

void dns_resolver::finish(const str& key) {
  auto it = queries.find(key);
  if (it == queries.end()) return;
  std::unique_ptr<query> q = std::move(it->second);
  queries.erase(it);
  q->resend_job.clear();
  for (const callback& c : q->completions) c.invoke();
}

void dns_resolver::follow_alias(const str& key, const str& target) {
  auto it = queries.find(key);
  std::unique_ptr<query> old = std::move(it->second);
  queries.erase(it);
  old->resend_job.clear();
  int step = old->steps + 1;
  if (step < max_cname_steps) {
    for (const callback& c : old->completions)
      request_step(target, old->type, c, old->first, step);
    return;
  }
  if (log_enabled(log_sip, 4))
    log_write(log_sip, 4,
              str::format("DNS: %s leads through more than %d aliases",
                          &old->first, max_cname_steps),
              str::null);
  // A negative entry under both names, so that no lookup of the loop's
  // names finds nothing and asks again.
  int64_t life_ms = int64_t(failure_life_s) * 1000;
  store(old->type, old->first, str::null, life_ms);
  store(old->type, old->name, str::null, life_ms);
  for (const callback& c : old->completions) c.invoke();
}

void dns_resolver::start_job(const str& name, int type) {
  assert_locked(srv_run_mutex, "dns_resolver::start_job");
  str answer;
  if (dns_services.lookup(name, type, answer)) return;
  dns_services.request(name, type, callback());
}

str dns_resolver::resolve_blocking(const str& host) {
  str h = trim(host, str::lws);
  if (h.empty()) return str::null;
  if (!is_host_name(h)) return h;
  int types[2] = {dns_type_aaaa, dns_type_a};
  for (int type : types) {
    if (type == dns_type_aaaa && !system_ipv6) continue;
    if (type == dns_type_a && !system_ipv4) continue;
    str answer;
    for (int i = 0; i < blocking_polls; ++i) {
      if (lookup(h, type, answer)) break;
      if (i == 0) post_job(callback(&dns_resolver::start_job, h, type));
      usleep(blocking_poll_ms * 1000);
    }
    if (!answer.empty()) return answer.line(0);
  }
  return str::null;
}

bool dns_resolver::resolve_poll(const str& host, poll_state& state, str& out) {
  out = str::null;
  str h = trim(host, str::lws);
  if (h.empty()) return true;
  if (!is_host_name(h)) {
    out = h;
    return true;
  }
  const int types[2] = {dns_type_aaaa, dns_type_a};
  for (; state.type_index < 2; ++state.type_index, state.polls = 0) {
    int type = types[state.type_index];
    if (type == dns_type_aaaa && !system_ipv6) continue;
    if (type == dns_type_a && !system_ipv4) continue;
    str answer;
    bool known = lookup(h, type, answer);
    if (!known && state.polls < blocking_polls) {
      if (state.polls == 0)
        post_job(callback(&dns_resolver::start_job, h, type));
      ++state.polls;
      return false;
    }
    if (!answer.empty()) {
      out = answer.line(0);
      return true;
    }
  }
  return true;
}

// ---- Answers
// -------------------------------------------------------------------

void dns_resolver::handle_answer(const str& bytes, const ip_port& from) {
  dns_message m;
  if (!dns_parse(bytes, m) || !m.response) return;
  // The query it answers: same id and question, from one of our servers.
  bool known_server = false;
  for (const ip_port& s : servers) known_server = known_server || s == from;
  if (!known_server) return;
  int type = dns_type_from_wire(m.question_type);
  if (type < 0) return;
  str key = cache_key(type, m.question);
  auto it = queries.find(key);
  if (it == queries.end() || it->second->id != m.id) return;
  query& q = *it->second;

  if (m.rcode != 0 && m.rcode != rcode_nxdomain) {
    // A server failure or refusal: ask the next server now.
    if (q.sends < sends_before_giving_up) send_query(q);
    return;
  }

  // The chain of CNAME records from the name asked leads to the owner of
  // the final records; only its links are cached, so an answer cannot
  // plant aliases for names nobody asked.
  int64_t life_ms = max_positive_life_ms;
  std::map<str, const dns_record*> cnames;
  for (const dns_record& r : m.answers)
    if (r.wire_type == dns_wire_type(dns_type_cname)) cnames[r.name] = &r;
  str owner = q.name;
  if (type != dns_type_cname)
    for (int i = 0; i < max_cname_steps && cnames.count(owner); ++i) {
      const dns_record& link = *cnames[owner];
      int64_t ttl_ms = int64_t(link.ttl) * 1000;
      store(dns_type_cname, owner, link.target,
            std::clamp<int64_t>(ttl_ms, min_life_ms, max_positive_life_ms));
      life_ms = std::min<int64_t>(life_ms, ttl_ms);
      owner = link.target;
    }

  str answer;
  bool any = false;
  for (const dns_record& r : m.answers) {
    if (r.wire_type != m.question_type || r.name != owner) continue;
    if (any) answer += "\n";
    answer += record_text(type, r);
    life_ms = std::min<int64_t>(life_ms, int64_t(r.ttl) * 1000);
    any = true;
  }

  if (!any && owner != q.name && m.rcode == 0) return follow_alias(key, owner);

  if (!any) {
    // NXDOMAIN or no record of the type: kept for the SOA minimum.
    life_ms = max_negative_life_ms;
    for (const dns_record& r : m.authority)
      if (r.wire_type == 6)
        life_ms = std::min<int64_t>(
            life_ms, int64_t(std::min(r.soa_minimum, r.ttl)) * 1000);
  }
  life_ms = std::max(life_ms, min_life_ms);
  if (any && life_ms > max_positive_life_ms) life_ms = max_positive_life_ms;
  store(type, q.name, answer, life_ms);
  finish(key);
}

// ---- Sockets
// -------------------------------------------------------------------

void dns_resolver::open_sockets() {
  std::vector<str> list = dns_servers();
  str domain = dns_search_domain();
  servers.clear();
  for (const str& a : list) {
    ip_port p;
    p.address = a;
    p.port = dns_port;
    servers.push_back(p);
  }
  dns_cache_mutex.lock();
  search_domain = domain;
  dns_cache_mutex.unlock();
  if (system_ipv4 && !socket4.is_open()) socket4.open(0, str::null, false);
  if (system_ipv6 && !socket6.is_open())
    socket6.open(0, ip_from_text("::"), false);
}

void dns_resolver::close_sockets() {
  socket4.close();
  socket6.close();
}

void dns_resolver::add_to_wait(fd_wait& wait) const {
  wait.add_read(socket4.fd());
  wait.add_read(socket6.fd());
}

void dns_resolver::receive_answer(udp_socket& socket) {
  str datagram;
  ip_port from;
  socket.receive(datagram, from);
  if (!datagram.empty()) handle_answer(datagram, from);
}

void dns_resolver::serve(const fd_wait& wait) {
  udp_socket* sockets[2] = {&socket4, &socket6};
  for (udp_socket* s : sockets) {
    if (!wait.readable(s->fd())) continue;
    for (int i = 0; i < answers_per_pass; ++i) {
      str datagram;
      ip_port from;
      s->receive(datagram, from);
      if (datagram.empty()) break;
      handle_answer(datagram, from);
    }
  }
}

// ---- SRV order
// -------------------------------------------------------------------

std::vector<str> srv_sort_records(const str& answer) {
  struct srv_line {
    int priority, weight;
    str text;
  };
  std::vector<srv_line> lines;
  static const str blanks(" \t");
  for (const str& line : split_to_list(answer, '\n')) {
    str l = trim(line, str::lws);
    str p = l.word(0, blanks), w = l.word(1, blanks), port = l.word(2, blanks);
    if (!p.is_number() || !w.is_number() || !port.is_number() ||
        l.word(3, blanks).empty())
      continue;
    lines.push_back({p.to_int(), w.to_int(), l});
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const srv_line& a, const srv_line& b) {
                     return a.priority < b.priority;
                   });
  std::vector<str> out;
  size_t begin = 0;
  while (begin < lines.size()) {
    size_t end = begin;
    while (end < lines.size() && lines[end].priority == lines[begin].priority)
      ++end;
    // RFC 2782: weight 0 first, then a running-sum draw, repeated.
    std::vector<srv_line> group(lines.begin() + begin, lines.begin() + end);
    std::stable_partition(group.begin(), group.end(),
                          [](const srv_line& l) { return l.weight == 0; });
    while (!group.empty()) {
      unsigned sum = 0;
      for (const srv_line& l : group) sum += unsigned(l.weight);
      unsigned pick = unsigned(random32()) % (sum + 1);
      unsigned running = 0;
      size_t chosen = group.size() - 1;
      for (size_t i = 0; i < group.size(); ++i) {
        running += unsigned(group[i].weight);
        if (running >= pick) {
          chosen = i;
          break;
        }
      }
      out.push_back(group[chosen].text);
      group.erase(group.begin() + chosen);
    }
    begin = end;
  }
  return out;
}
