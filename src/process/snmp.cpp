#include "process/snmp.h"

#include <string>

#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/clock.h"
#include "foundation/host_network.h"
#include "foundation/log.h"
#include "foundation/process_facts.h"
#include "foundation/run_locks.h"
#include "foundation/str_storage.h"
#include "media/callport/port_table.h"
#include "process/statistics.h"
#include "records/cdr_record.h"
#include "registrar/bindings.h"
#include "transport/receive_path.h"
#include "transport/sip_ports.h"
#include "voicemail/smtp_client.h"

namespace {

// BER tags of the subset spoken here.
constexpr uint8_t tag_integer = 0x02;
constexpr uint8_t tag_octet_string = 0x04;
constexpr uint8_t tag_oid = 0x06;
constexpr uint8_t tag_sequence = 0x30;
constexpr uint8_t tag_get_request = 0xa0;
constexpr uint8_t tag_get_next_request = 0xa1;
constexpr uint8_t tag_get_response = 0xa2;
constexpr uint8_t tag_set_request = 0xa3;

constexpr int snmp_version_1 = 0;
constexpr int error_no_error = 0;
constexpr int error_too_big = 1;
constexpr int error_no_such_name = 2;

// A reply longer than this gets tooBig instead of its values.
constexpr size_t longest_reply = 8192;

// 1.3.6.1.4.1.32473.1 as BER content bytes; a scalar adds "<n>.0".
constexpr uint8_t scalar_arc[] = {0x2b, 0x06, 0x01, 0x04, 0x01,
                                  0x81, 0xfd, 0x59, 0x01};

// A span of the datagram.
struct bytes {
  const uint8_t* p = nullptr;
  size_t n = 0;
};

// Reads one TLV off the front of in: tag, content and the whole TLV. False
// (in unchanged) for a high tag number, an indefinite or over-long length
// or a content that runs past the end.
bool read_tlv(bytes& in, uint8_t& tag, bytes& content, bytes& whole) {
  if (in.n < 2) return false;
  tag = in.p[0];
  if ((tag & 0x1f) == 0x1f) return false;
  size_t pos = 1;
  size_t length = in.p[pos++];
  if (length & 0x80) {
    size_t k = length & 0x7f;
    if (k == 0 || k > 4 || in.n - pos < k) return false;
    length = 0;
    for (size_t i = 0; i < k; i++) length = (length << 8) | in.p[pos++];
  }
  if (length > in.n - pos) return false;
  content = {in.p + pos, length};
  whole = {in.p, pos + length};
  in.p += pos + length;
  in.n -= pos + length;
  return true;
}

// Reads a TLV that must carry the tag.
bool read_tagged(bytes& in, uint8_t want, bytes& content, bytes& whole) {
  uint8_t tag;
  bytes c, w;
  if (!read_tlv(in, tag, c, w) || tag != want) return false;
  content = c;
  whole = w;
  return true;
}

// An INTEGER of 1 to 4 content bytes, sign-extended.
bool read_int32(bytes& in, int32_t& value, bytes& whole) {
  bytes c;
  if (!read_tagged(in, tag_integer, c, whole) || c.n < 1 || c.n > 4)
    return false;
  uint32_t v = (c.p[0] & 0x80) ? 0xffffffffu : 0;
  for (size_t i = 0; i < c.n; i++) v = (v << 8) | c.p[i];
  value = int32_t(v);
  return true;
}

void put_length(std::string& out, size_t length) {
  if (length < 0x80) {
    out += char(length);
    return;
  }
  int k = 0;
  for (size_t l = length; l; l >>= 8) k++;
  out += char(0x80 | k);
  for (int i = k - 1; i >= 0; i--) out += char((length >> (8 * i)) & 0xff);
}

void put_tlv(std::string& out, uint8_t tag, const std::string& content) {
  out += char(tag);
  put_length(out, content.size());
  out += content;
}

void put_bytes(std::string& out, const bytes& b) {
  out.append(reinterpret_cast<const char*>(b.p), b.n);
}

std::string integer_content(int32_t value) {
  uint32_t v = uint32_t(value);
  int k = 4;
  // Shortest two's complement form.
  while (k > 1) {
    uint32_t top9 = (v >> (8 * (k - 1) - 1)) & 0x1ff;
    if (top9 != 0 && top9 != 0x1ff) break;
    k--;
  }
  std::string c;
  for (int i = k - 1; i >= 0; i--) c += char((v >> (8 * i)) & 0xff);
  return c;
}

void put_integer(std::string& out, int32_t value) {
  put_tlv(out, tag_integer, integer_content(value));
}

// The scalar number of an OID, 0 when it is none of ours.
int scalar_of(const bytes& oid) {
  constexpr size_t arc = sizeof scalar_arc;
  if (oid.n != arc + 2 || oid.p[arc + 1] != 0) return 0;
  for (size_t i = 0; i < arc; i++)
    if (oid.p[i] != scalar_arc[i]) return 0;
  int n = oid.p[arc];
  return n >= 1 && n <= snmp_scalar_count ? n : 0;
}

// An OID's content: at least one byte, the last subidentifier complete.
bool valid_oid(const bytes& oid) {
  return oid.n >= 1 && (oid.p[oid.n - 1] & 0x80) == 0;
}

struct variable {
  bytes oid;    // content bytes
  bytes whole;  // the whole VarBind as received
};

void log_drop(const char* why, const ip_port& source) {
  str from = ip_port_to_text(source);
  if (log_enabled(log_snmp, 5))
    log_write(log_snmp, 5,
              str::format("SNMP packet from %s dropped: %S", &from, why),
              str::null);
}

// The GetResponse message: version, community and request id as received.
str response(const bytes& version, const bytes& community,
             const bytes& request_id, int status, int index,
             const std::string& bindings) {
  std::string pdu;
  put_bytes(pdu, request_id);
  put_integer(pdu, status);
  put_integer(pdu, index);
  put_tlv(pdu, tag_sequence, bindings);
  std::string message;
  put_bytes(message, version);
  put_bytes(message, community);
  put_tlv(message, tag_get_response, pdu);
  std::string out;
  put_tlv(out, tag_sequence, message);
  return str(out.data(), int(out.size()));
}

int row_count_with_lock(int (*count)()) {
  srv_run_mutex.lock();
  int n = count();
  srv_run_mutex.unlock();
  return n;
}

}  // namespace

int32_t snmp_integer(uint64_t value) { return int32_t(value & 0x7fffffffu); }

uint64_t snmp_scalar_value(int n) {
  switch (n) {
    case 1: return str_allocated_size();
    case 2: return uint64_t(uint32_t(email_sent_count.load()));
    case 3: return uint64_t(uint32_t(email_failed_count.load()));
    case 4: return uint64_t(uint32_t(email_last_failed.load()));
    case 5: return uint64_t(uint32_t(cdr_unanswered_count));
    case 6: return uint64_t(uint32_t(cdr_answered_count));
    case 7: return uint64_t(uint32_t(sip_transmit.load()));
    case 8: return uint64_t(uint32_t(sip_receive.load()));
    case 9: return uint64_t(calls.row_count());
    case 10: return uint64_t(calls.count(col_reference, str()));
    case 11: return uint64_t(registrations.row_count());
    case 12: return uint64_t(row_count_with_lock(call_port_index_size));
    case 13: return uint64_t(reg_ins_size());
    case 14: return uint64_t(trunks.row_count());
    case 15: return uint64_t(cpu_load_percent());
    case 16: {
      int64_t ms = rtimestamp::ms_between(rtimestamp::now(), start_time);
      return ms > 0 ? uint64_t(ms / 1000) : 0;
    }
    default: return 0;
  }
}

str snmp_answer(const str& datagram, const ip_port& source) {
  assert_locked(ctrl_run_mutex, "snmp_answer");
  str from = ip_port_to_text(source);
  bytes in{reinterpret_cast<const uint8_t*>(datagram.data()),
           size_t(datagram.length())};
  bytes message, whole, version_tlv, community, community_tlv;
  if (!read_tagged(in, tag_sequence, message, whole) || in.n != 0) {
    log_drop("malformed", source);
    return str();
  }
  int32_t version;
  if (!read_int32(message, version, version_tlv)) {
    log_drop("malformed", source);
    return str();
  }
  if (version != snmp_version_1) {
    log_drop("not version 1", source);
    return str();
  }
  if (!read_tagged(message, tag_octet_string, community, community_tlv)) {
    log_drop("malformed", source);
    return str();
  }
  str trusted = get_setting(setting_snmp_trusted_ip);
  if (!trusted.empty() && !ip_matches_list(source.address, trusted)) {
    log_drop("untrusted source", source);
    return str();
  }
  str expected = get_setting(setting_ip_snmp_community);
  if (!expected.equals_bytes(community.p, int(community.n))) {
    log_drop("wrong community", source);
    return str();
  }

  uint8_t pdu_tag;
  bytes pdu, pdu_whole, request_id, tlv, list;
  int32_t ignored;
  if (!read_tlv(message, pdu_tag, pdu, pdu_whole) || message.n != 0 ||
      (pdu_tag != tag_get_request && pdu_tag != tag_get_next_request &&
       pdu_tag != tag_set_request) ||
      !read_int32(pdu, ignored, request_id) || !read_int32(pdu, ignored, tlv) ||
      !read_int32(pdu, ignored, tlv) ||
      !read_tagged(pdu, tag_sequence, list, tlv) || pdu.n != 0) {
    log_drop("malformed", source);
    return str();
  }
  std::vector<variable> variables;
  while (list.n > 0) {
    variable v;
    bytes binding, value;
    uint8_t value_tag;
    if (!read_tagged(list, tag_sequence, binding, v.whole) ||
        !read_tagged(binding, tag_oid, v.oid, tlv) || !valid_oid(v.oid) ||
        !read_tlv(binding, value_tag, value, tlv) || binding.n != 0) {
      log_drop("malformed", source);
      return str();
    }
    variables.push_back(v);
  }

  // The variables as received, for an error answer.
  std::string echoed;
  for (const variable& v : variables) put_bytes(echoed, v.whole);
  if (pdu_tag != tag_get_request) {
    if (log_enabled(log_snmp, 5))
      log_write(log_snmp, 5,
                str::format("SNMP %S from %s refused: only GetRequest",
                            pdu_tag == tag_set_request ? "SetRequest"
                                                       : "GetNextRequest",
                            &from),
                str::null);
    return response(version_tlv, community_tlv, request_id, error_no_such_name,
                    variables.empty() ? 0 : 1, echoed);
  }
  std::string bindings;
  for (size_t i = 0; i < variables.size(); i++) {
    int n = scalar_of(variables[i].oid);
    if (n == 0) {
      if (log_enabled(log_snmp, 5))
        log_write(log_snmp, 5,
                  str::format("SNMP GetRequest from %s names an unknown "
                              "variable (index %d)",
                              &from, int(i + 1)),
                  str::null);
      return response(version_tlv, community_tlv, request_id,
                      error_no_such_name, int(i + 1), echoed);
    }
    std::string binding;
    put_tlv(binding, tag_oid,
            std::string(reinterpret_cast<const char*>(variables[i].oid.p),
                        variables[i].oid.n));
    put_integer(binding, snmp_integer(snmp_scalar_value(n)));
    put_tlv(bindings, tag_sequence, binding);
  }
  if (bindings.size() > longest_reply)
    return response(version_tlv, community_tlv, request_id, error_too_big, 0,
                    echoed);
  if (log_enabled(log_snmp, 9))
    log_write(log_snmp, 9,
              str::format("SNMP GetRequest from %s answered (%d variables)",
                          &from, int(variables.size())),
              str::null);
  return response(version_tlv, community_tlv, request_id, error_no_error, 0,
                  bindings);
}

void snmp_receive(udp_socket& socket, const str& datagram,
                  const ip_port& source) {
  str reply = snmp_answer(datagram, source);
  if (!reply.empty()) socket.send_to(reply, source);
}
