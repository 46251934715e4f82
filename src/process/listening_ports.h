// The listening ports: the SIP ports of the core, and those of the main loop:
// the web ports (HTTP, HTTPS), the SNMP sockets and the TFTP sockets, opened
// from the settings. The main loop's ports are guarded by ctrl_run_mutex,
// the SIP ports by srv_run_mutex.
#pragma once

#include <vector>

#include "foundation/ip_port.h"
#include "foundation/str.h"
#include "transport/udp_socket.h"

// Whether a listening port that cannot be opened ends the process with exit
// code 1 (cleared by --no-check-ports).
extern bool check_ports;

// A UDP socket that the main loop waits on, with the function that handles
// each datagram received on it (socket, datagram, source).
struct udp_service {
  udp_socket socket;
  void (*receive)(udp_socket& socket, const str& datagram,
                  const ip_port& source) = nullptr;
};

// The SNMP sockets (and those that other system services add).
extern std::vector<udp_service> main_loop_services;

// The port number of a port setting: a number from 1 to 65535, else 0 (the
// port is off: empty, "0" or anything else).
int port_setting(int number);

// Opens the listening sockets of one port for every address family in use
// (IPv4 on 0.0.0.0, IPv6 on "::"). Each failure is logged as "Cannot open
// the %s port %d" (category 0, level 0) with the kind ("HTTP", "HTTPS",
// "SNMP", "SNTP", "TFTP") and the port. Return whether every socket opened.
bool open_web_port(int port, bool secure);
bool open_udp_service(const char* kind, int port,
                      void (*receive)(udp_socket&, const str&, const ip_port&));
bool open_tftp_port();

// Opens the HTTP and HTTPS ports (settings ip_http_port, ip_https_port) into
// web_ports, the SNMP port (ip_snmp_port), the SNTP port (ip_ntp_port, only
// when it is a number) and the TFTP port (ip_tftp_port).
// Returns whether all opened.
bool open_listening_ports();

// Opens the SIP ports (settings ip_sip_udp_port, ip_sip_tcp_port,
// ip_sip_tls_port) for every address family in use and checks that each
// socket opened; a missing one is logged as "Cannot open the SIP UDP port
// %d" (or TCP, TLS). Returns whether all opened. Caller holds srv_run_mutex
// (a no-op during the start-up).
bool open_sip_listening_ports();

// Closes the SIP ports and the web ports and opens them again from the
// current settings (the in-process restart; the caller holds
// ctrl_run_mutex, not srv_run_mutex). A failure is logged; the process
// carries on.
void reopen_listening_ports();
