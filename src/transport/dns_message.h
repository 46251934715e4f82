// The DNS message codec (RFC 1035): queries for the record types the
// resolver asks (A, AAAA, SRV, CNAME, NAPTR) and the reading of answers,
// with name compression. Pure functions, no lock; hostile input never reads
// outside the message (a bad message is refused as a whole).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

// The record types as the resolver numbers them (dns_resolver::lookup).
enum dns_record_type {
  dns_type_a = 0,
  dns_type_srv = 1,
  dns_type_cname = 2,
  dns_type_naptr = 3,
  dns_type_aaaa = 4,
};

// The wire type of a resolver type (1, 33, 5, 35, 28); 0 for another value.
int dns_wire_type(int type);
// The resolver type of a wire type; -1 for one the resolver does not keep.
int dns_type_from_wire(int wire_type);
// "A", "SRV", "CNAME", "NAPTR", "AAAA" (the sipprobe and log spelling); the
// reverse gives -1 for an unknown name. Case does not matter.
str dns_type_name(int type);
int dns_type_from_name(const str& name);

// A query: header with the id, RD set, one question of the name (a final
// "." is ignored) and wire type, class IN. Empty when the name cannot be
// encoded (an empty label in the middle, a label above 63 bytes or a name
// above 253 bytes).
str dns_build_query(uint16_t id, const str& name, int wire_type);

// One resource record of an answer.
struct dns_record {
  str name;           // owner name, lower case, no final "."
  int wire_type = 0;  // 1 A, 28 AAAA, 5 CNAME, 33 SRV, 35 NAPTR, 6 SOA, ...
  uint32_t ttl = 0;
  str address;  // A: 4 raw bytes, AAAA: 16
  str target;   // CNAME, SRV target, NAPTR replacement (no final ".")
  int priority = 0, weight = 0, port = 0;  // SRV
  int order = 0, preference = 0;           // NAPTR
  str flags, service, regexp;              // NAPTR
  uint32_t soa_minimum = 0;                // SOA
};

// A decoded message.
struct dns_message {
  uint16_t id = 0;
  bool response = false;
  bool truncated = false;
  int rcode = 0;                      // 0 no error, 3 NXDOMAIN, ...
  str question;                       // name of the first question, lower case
  int question_type = 0;              // its wire type
  std::vector<dns_record> answers;    // answer section
  std::vector<dns_record> authority;  // authority section (SOA for negatives)
};

// Decodes a whole message. False (out left partly filled) for a message that
// is cut short, has a name pointer that does not point backwards, a name
// above 255 bytes, or a record whose data overruns the message. Records of
// types the resolver does not read keep only their name, type and TTL.
bool dns_parse(const str& bytes, dns_message& out);

// Reads a possibly compressed name at pos of the message into name (lower
// case, labels joined by ".", no final "."); pos moves past the name as it
// stands at pos. False for a malformed name.
bool dns_read_name(const str& message, int& pos, str& name);
