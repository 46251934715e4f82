// The two thread bodies of the SIP half of the core: the SIP network thread
// (run_pbxsrv_sip) and the SIP work-queue thread (run_sip_work_queue), the
// linking of the transport's parts, and the STUN hook of the SIP ports.
#pragma once

#include <atomic>

#include "foundation/ip_port.h"
#include "foundation/str.h"

// The SIP network thread. Takes srv_run_mutex and holds it except while it
// waits. Opens the DNS client sockets and the SIP ports (open_sip_ports)
// unless they are open, then serves for ever:
// - each readable SIP UDP port: up to 16 datagrams per pass; a datagram that
//   is_stun_datagram calls sip_port_stun_hook first, and when no trunk took
//   it, a Binding Request is answered (stun_binding_answer); any other
//   datagram goes to the receive path (sip_receive_message);
// - the TCP and TLS listeners, at most sip_rate accepts per second over all
//   listeners ("2" when unset or not a number above 0): each accepted
//   connection goes to start_sip_connection (sip_connection.h); one refused
//   by the IP access list has no socket and goes too;
// - the DNS client sockets (dns_services.serve).
// The wait is rebuilt each pass from the maps, so ports reopened by another
// thread (holding srv_run_mutex) are picked up; it lasts at most 500 ms.
// Returns only when sip_network_stop is set (tests and the probe).
void run_pbxsrv_sip();

// The SIP work-queue thread: serves sip_thread_queue holding srv_run_mutex
// except while waiting (the serving loop of the timer queues). Returns only
// when sip_work_queue_stop is set (its next pass; wake it with a job).
void run_sip_work_queue();

extern std::atomic<bool> sip_network_stop;
extern std::atomic<bool> sip_work_queue_stop;
// Set by the network thread once its sockets are open, cleared when it ends.
extern std::atomic<bool> sip_network_running;

// Connects the parts of the transport to each other through their hooks:
// dispatch sends with send_packet; the client transactions send with
// sip_transport_send and take their local address from sip_local_address.
// Start-up calls it before the SIP threads start.
void sip_transport_connect();
// Wakes the network thread from its wait (after ports changed).
void sip_network_wake();
// Called from another thread after closing sockets the network thread may be
// waiting on: wakes it and waits (at most 1 s) until it has left its wait, so
// the system has let go of the closed sockets and their ports can be bound
// again. Nothing when called on the network thread or when it does not run.
void sip_network_leave_wait();

// A STUN datagram received on a SIP UDP port from source: hands it to every
// trunk whose STUN request has the datagram's transaction id (bytes 4 to 19)
// and returns whether any trunk took it. Set by start-up to the trunks'
// matching; the default takes nothing. Called under srv_run_mutex.
extern bool (*sip_port_stun_hook)(const str& datagram, const ip_port& source);
