// The table of live web connections, so that slow or many connections from
// some addresses cannot keep others out:
//
// - Every connection waiting to be accepted is taken in at once.
// - At most web_connections_per_address connections come from one
//   address; one more is closed at once ("Web: %d connections from %s,
//   closing the new one", category 0, level 3).
// - The table holds the larger of tcpcon_web (92) and web_connection_table
//   connections (tcpcon_web of 0 or less: web_connection_table). When it
//   is full, a connection is closed to make room ("Web: %d connections,
//   closing the one from %s that waited longest", category 0, level 3):
//   of those whose turn has not come (below), the one accepted first;
//   else the one that has waited longest without a complete request head.
//   One that is answering (a complete request being answered, output
//   pending, a file streaming) is never chosen. Only when every connection
//   is answering is the new one closed.
// - What one address opens is served at the pace of http_rate (79)
//   connections a second (0 or less: no pace); later ones wait their turn
//   unread, so that one address's flood never delays another's.
// - A connection's head must be complete within http_head_seconds of its
//   first byte (web/http_request.h).
//
// Everything here runs under ctrl_run_mutex.
#pragma once

#include "foundation/clock.h"
#include "foundation/str.h"
#include "transport/tcp_connection.h"

// Twice the panels and pages an office keeps open from one address.
constexpr int web_connections_per_address = 16;
constexpr int web_connection_table = 256;

// Enters the accepted connection (with a socket) into the table: its slot
// number (above 0), with the time its turn comes in serve_after; 0 when it
// was refused (the caller closes it). May close another connection to make
// room (its thread sees its socket shut down and ends).
int web_connection_enter(const tcp_connection& connection, rtimestamp now,
                         rtimestamp& serve_after);
// The connection of the slot: answering (it must not be closed for room;
// set while received bytes are handled, so a request that waits inside its
// answer counts);
// head_done: it has just answered a complete request, so its wait for a
// head starts again now.
void web_connection_state(int slot, bool answering, bool head_done);
// Whether the slot is still in the table (false once it was closed for
// room).
bool web_connection_live(int slot);
// The connection of the slot ends (it may have left already).
void web_connection_leave(int slot);
// Connections in the table now, in all and from the raw address.
int web_connection_count();
int web_connections_from(const str& address);
// Forgets every slot and pace (tests).
void web_connections_clear();
