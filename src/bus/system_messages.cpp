/*
 * Builds the system-wide bus messages and answers DNS requests out of the resolver's cache. A
 * request passes through up to three cache lookups: soap_dns_request makes the first, its
 * completion soap_dns_request_done the second, and soap_dns_request_retried the last, which
 * replies in either case and so ends the chain. The type word, the name and Arg travel along with
 * the queries, as these functions keep no state between the steps.
 */
#include "bus/system_messages.h"

#include "bus/in_dialog_messages.h"
#include "bus/messages/system.h"
#include "transport/dispatch_hooks.h"
#include "transport/dns_resolver.h"

namespace {

const str type_a("a");
const str type_srv("srv");
const str type_naptr("naptr");

int record_type(const str& word) {
  if (word == type_srv) return dns_type_srv;
  if (word == type_naptr) return dns_type_naptr;
  return dns_type_a;
}

// Answers from the cache when it holds the entry; true when it did.
bool answer_from_cache(const str& name, const str& word, const str& arg) {
  // The lookup uses the end of the CNAME chain, while the reply carries the name as it was asked
  // for.
  str final_name = dns_services.follow_cname(name);
  str result;
  if (!dns_services.lookup(final_name, record_type(word), result)) return false;
  soap_dns_response(name, word, result, arg);
  return true;
}

// Splits "type name" at its first blank.
void split_type_and_name(const str& joined, str& word, str& name) {
  // For "srv host" the loop stops at 3: the word is "srv" and the name starts at index 4. Without
  // a blank the whole text is the word and the name is empty.
  int blank = 0;
  while (blank < joined.length() && joined[blank] != ' ') ++blank;
  word = joined.left(blank);
  name = blank < joined.length() ? joined.substr(blank + 1) : str();
}

// The completion of the second query: a name still without an entry (it
// may have been stored under a key this lookup never finds) gets an empty
// answer rather than a third query.
void soap_dns_request_retried(const str& type_and_name, const str& arg) {
  str word, name;
  split_type_and_name(type_and_name, word, name);
  if (!answer_from_cache(name, word, arg))
    soap_dns_response(name, word, str(), arg);
}

}  // namespace

void send_reset() {
  bus_writer<reset_message> w;
  w.send_to_srv();
}

void soap_admin_email(const str& type, const str& subject, const str& text) {
  using m = admin_email_message;
  bus_writer<m> w;
  w.put(m::type, type).put(m::subject, subject).put(m::text, text);
  w.send_to_ctrl();
}

void send_dns_request(const str& name, const str& arg, const str& type) {
  using m = dns_request_message;
  bus_writer<m> w;
  w.put(m::adr, name);
  // Leaving the child out is what lets soap_dns_request fall back to "a".
  if (!type.empty()) w.put(m::type, type);
  w.put(m::arg, arg);
  w.send_to_srv();
}

void soap_dns_response(const str& name, const str& type, const str& result,
                       const str& arg) {
  using m = dns_response_message;
  bus_writer<m> w;
  w.put(m::adr, name)
      .put(m::type, type)
      .put(m::result, result)
      .put(m::arg, arg);
  w.send_to_ctrl();
}

void soap_dns_request(const str& content) {
  using m = dns_request_message;
  bus_reader<m> r(content);
  str name = r.text(m::adr);
  str word = r.has(m::type) ? r.text(m::type) : type_a;
  str arg = r.text(m::arg);
  if (answer_from_cache(name, word, arg)) return;
  // The word goes first because split_type_and_name cuts at the first blank, so a blank inside the
  // name would survive the round trip.
  str joined = word;
  joined += ' ';
  joined += name;
  dns_services.request(dns_services.follow_cname(name), record_type(word),
                       callback(soap_dns_request_done, joined, arg));
}

void soap_dns_request_done(const str& type_and_name, const str& arg) {
  str word, name;
  split_type_and_name(type_and_name, word, name);
  if (answer_from_cache(name, word, arg)) return;
  // follow_cname runs afresh here, so a CNAME that the first query brought into the cache leads
  // this one to its target.
  dns_services.request(dns_services.follow_cname(name), record_type(word),
                       callback(soap_dns_request_retried, type_and_name, arg));
}

void bus_fill_dispatch_hooks(dispatch_hook_table& table) {
  table.soap_admin_email = soap_admin_email;
  table.soap_message = soap_message;
}
