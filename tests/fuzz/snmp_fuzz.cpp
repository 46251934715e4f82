// libFuzzer target: the SNMP agent's answer to one datagram. Any datagram
// gets no answer or a GetResponse that is one complete BER SEQUENCE with the
// version first and the community before the response; an answer fed back
// to the agent is never answered in turn.
#include <cstring>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"
#include "process/snmp.h"

namespace {

// The length of the TLV at the front of b, 0 when it is not one.
size_t tlv_length(const uint8_t* b, size_t n, size_t& header) {
  if (n < 2) return 0;
  size_t length = b[1];
  header = 2;
  if (length & 0x80) {
    size_t k = length & 0x7f;
    if (k == 0 || k > 4 || n < 2 + k) return 0;
    length = 0;
    for (size_t i = 0; i < k; i++) length = (length << 8) | b[2 + i];
    header = 2 + k;
  }
  return header + length <= n ? header + length : 0;
}

bool contains(const std::string& hay, const std::string& needle) {
  return hay.find(needle) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    settings_assign_defaults();
    set_setting_raw(setting_ip_snmp_community, str("vortal"));
    set_setting_raw(setting_snmp_trusted_ip, str());
    return true;
  }();
  (void)ready;
  ip_port source;
  source.address = str("\x7f\x00\x00\x01", 4);
  source.port = 40000;
  ctrl_run_mutex.lock();
  str reply = snmp_answer(str(data, int(size)), source);
  std::string r = fuzz_text(reply);
  if (!r.empty()) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(r.data());
    size_t header = 0;
    fuzz_check(b[0] == 0x30 && tlv_length(b, r.size(), header) == r.size(),
               "an answer is one whole SEQUENCE");
    fuzz_check(r.size() > header + 2 && r[header] == 0x02,
               "an answer starts with its version");
    fuzz_check(contains(r, std::string("vortal\xa2", 7)),
               "an answer carries the community and a GetResponse");
    fuzz_check(fuzz_text(snmp_answer(reply, source)).empty(),
               "an answer is never answered");
  }
  ctrl_run_mutex.unlock();
  return 0;
}
