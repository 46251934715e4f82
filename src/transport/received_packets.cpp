#include "transport/received_packets.h"

#include "foundation/constants.h"
#include "sip/sip_packet.h"
#include "transport/via.h"

std::map<str, received_packet> received_packets;

namespace {

const str magic_cookie("z9hG4bK");

// Keys in arrival order with their arrival time; an entry is erased when the
// front of this queue names it with the same arrival time (a key that came
// back after expiry has a newer time and stays).
struct arrival_record {
  rtimestamp arrival;
  str key;
};
std::deque<arrival_record> arrivals;

void forget_expired(rtimestamp now) {
  rtimestamp lifetime = rtimestamp::from_s(received_packet_lifetime_s);
  while (!arrivals.empty() &&
         (now - arrivals.front().arrival >= lifetime ||
          received_packets.size() >= received_packet_limit)) {
    auto it = received_packets.find(arrivals.front().key);
    if (it != received_packets.end() &&
        it->second.arrival == arrivals.front().arrival)
      received_packets.erase(it);
    arrivals.pop_front();
  }
}

}  // namespace

str received_packet_key(const sip_packet& message) {
  if (message.vias.empty()) return str::null;
  const str& via = message.vias[0];
  str branch = via_param(via, c_branch);
  str method = message.request ? message.method : message.cseq_method;
  str key;
  if (branch.length() > magic_cookie.length() &&
      branch.left(magic_cookie.length()) == magic_cookie) {
    key = branch;
    key += ' ';
    key += method;
    key += ' ';
    key += via_sent_by(via);
    return key;
  }
  key = message.call_id;
  key += ' ';
  key += message.from.tag();
  key += ' ';
  key += str(message.cseq, 1);
  key += ' ';
  key += method;
  key += ' ';
  key += via_sent_by(via);
  key += ' ';
  key += branch;
  return key;
}

const received_packet* received_packets_check(const sip_packet& request,
                                              rtimestamp now) {
  forget_expired(now);
  str key = received_packet_key(request);
  if (key.empty()) return nullptr;
  auto it = received_packets.find(key);
  if (it != received_packets.end()) return &it->second;
  received_packet entry;
  entry.arrival = now;
  received_packets.emplace(key, entry);
  arrivals.push_back(arrival_record{now, key});
  return nullptr;
}

void received_packets_note_response(const sip_packet& response,
                                    const str& bytes, int transport,
                                    const str& local_socket,
                                    const ip_port& destination) {
  if (response.request || response.code < 100) return;
  auto it = received_packets.find(received_packet_key(response));
  if (it == received_packets.end()) return;
  received_packet& entry = it->second;
  entry.response = bytes;
  entry.transport = transport;
  entry.local_socket = local_socket;
  entry.destination = destination;
}

void received_packets_clear() {
  received_packets.clear();
  arrivals.clear();
}

int received_packets_count() { return int(received_packets.size()); }
