// The dispatchers of both halves: find the message elements inside an
// envelope and call the handler registered for each local name.
//
// A text is parsed as one element (a declaration, comment or white space in
// front of it is passed over); its root must have the local name Envelope.
// Every child of the root whose local name is Body is searched, in order, and
// each element inside it whose local name equals a name of the half's table
// exactly (case counts) is handed to its handler with its raw content, still
// escaped. Names are compared after their prefix is cut, so any prefix, or
// none, matches. Unknown names and non-Body children are passed over without
// a log.
#pragma once

#include "foundation/str.h"

using soap_handler = void (*)(const str& content);

struct soap_route {
  const char* name;  // message name, exact case
  soap_handler handler;
};

constexpr int srv_soap_route_count = 34;
constexpr int ctrl_soap_route_count = 26;

// The core's table, in comparison order. Its names are fixed; it starts
// with the bus's own handlers (DNSRequest, the trunk stand-ins) and a
// handler that drops the message for the others, which the registrar
// (registrar_set_bus_handlers) and the call ports (media_set_bus_handlers)
// set at start-up. Read by srv_soap_dispatch
// on the SIP work-queue thread; nothing writes it while the threads run.
extern soap_route srv_soap_routes[srv_soap_route_count];

// The application's table, in comparison order. Its names are fixed; its
// handlers drop the message until the application's start-up sets them
// with set_ctrl_soap_handler, before the worker threads start.
extern soap_route ctrl_soap_routes[ctrl_soap_route_count];

// Set the handler of a message name (exact case) in the core's or the
// application's table; a null handler drops the message again. False, and
// nothing changed, when the name is not in the table. Start-up, before the
// worker threads start.
bool set_srv_soap_handler(const str& name, soap_handler handler);
bool set_ctrl_soap_handler(const str& name, soap_handler handler);

// The core's dispatcher (SIP work-queue thread, srv_run_mutex held). An
// empty text gives false without a log. A root that is not an envelope logs
// "SOAP: Unrecognized type, expect envelope" (category 9, level 5) with the
// whole text as extra text and gives false. Otherwise true once a
// StartDialog element has been handled.
bool srv_soap_dispatch(const str& text);

// The application's dispatcher (application event thread, ctrl_run_mutex
// held). A root that is not an envelope, an empty text included, logs
// "SOAP: Unrecognized type %s, expect envelope" (category 9, level 5) with
// the root's name as written.
void ctrl_soap_dispatch(const str& text);
