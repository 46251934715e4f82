#include <sys/socket.h>

#include <set>

#include "foundation/run_locks.h"
#include "media/callport/call_port.h"
#include "media/handlers/bus_handlers.h"
#include "media/rtp/confmix.h"
#include "registrar/bindings.h"
#include "registrar/publish.h"
#include "registrar/trunk.h"
#include "tls/tls_cache.h"
#include "transport/destinations.h"
#include "transport/dialog_cseqs.h"
#include "transport/pending_packet.h"
#include "transport/received_packets.h"
#include "transport/sip_connection.h"

namespace {

// Ends every leg in ascending port order; each free reports DialogEND.
void end_every_leg() {
  std::set<int> ports;
  for (const auto& [key, index] : call_port_index) ports.insert(index);
  for (int index : ports) {
    call_ports[index].disconnect();
    call_port_free(index);
  }
  call_port_index.clear();
  call_port_index2.clear();
}

// Each connection's thread wakes up, closes its socket and ends.
void drop_connections() {
  assert_locked(srv_run_mutex, "sip_connections");
  for (auto& [key, connection] : sip_connections) {
    int fd = connection->connection.fd();
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
  }
  sip_connections.clear();
}

void drop_mixers() {
  for (auto& [id, mixer] : confmixs) delete mixer;
  confmixs.clear();
}

}  // namespace

void soap_reset() {
  clear_bindings();
  end_every_leg();
  drop_connections();
  // A connection's close may have reached the bindings once more.
  clear_bindings();
  drop_mixers();
  // The BYEs and CANCELs just sent are not repeated.
  assert_locked(srv_run_mutex, "soap_reset");
  pending_packets.clear();
  received_packets_clear();
  dirty_hosts.clear();
  assert_locked(srv_run_mutex, "soap_reset");
  trunks_clear();
  // Publications keep the passwords of before; the restored configuration
  // may have changed them.
  publishers.clear();
  dialog_cseqs.clear();
  tls_sessions_clear();
}

void soap_reset_message(const str&) { soap_reset(); }
