// Requests that the application has the core send inside or outside a
// dialog, and Message, which brings a MESSAGE outside any call up to the
// application. Every text is escaped (xml_escape) and every child written,
// unless its line says otherwise.
#pragma once

#include <map>
#include <set>

#include "foundation/str.h"

struct dispatch_hook_table;

// ---- Application builders (post with send_to_srv; any application thread)

// SendReinvite: CallID (leg key), From, To. The leg's far end learns its
// new partner.
void send_reinvite(const str& call_id, const str& from, const str& to);
// SendAOC: CallID (leg key) and AOC, the advice-of-charge text.
void send_aoc(const str& call_id, const str& aoc);
// SendNotify: CallID (the registration binding's Call-ID), Event, Type and
// Body.
void send_notify(const str& call_id, const str& event, const str& type,
                 const str& body);
// SendMessage: one ID per registration Call-ID (the set's order), CallID
// for the requests, From, To, Method, Type, Body, then one OtherHeader per
// extra header in name order, its name as a quoted attribute
// (xml_quote_attr) and its value escaped.
void send_message(const std::set<str>& registrations, const str& method,
                  const str& from, const str& to, const str& call_id,
                  const str& type, const str& body,
                  const std::map<str, str>& headers);
// SendRefer: CallID, URI, From, To, OutboundProxy, then Registration (the
// binding's Call-ID) only when it is not empty.
void send_refer(const str& call_id, const str& uri, const str& from,
                const str& to, const str& outbound_proxy,
                const str& registration);
// MoveIVR: From and To, the keys of the leg whose media state (playback,
// music on hold, recordings, conference, named timers) the new leg takes
// over after a transfer.
void send_move_ivr(const str& from, const str& to);

// The content of a SendMessage read back: the set of IDs, the header map
// (the last value of a repeated name wins) and the other children.
struct send_message_content {
  std::set<str> registrations;
  std::map<str, str> headers;
  str call_id, from, to, method, type, body;
};
send_message_content read_send_message(const str& content);

// ---- Core builder (post with send_to_ctrl; any core thread) ---------------

// Message: From, To, Type, Body, Subject and Id (the Call-ID of the binding
// the request came from, empty when none). Always true: the application
// takes every message, and dispatch answers the MESSAGE 200.
bool soap_message(const str& from, const str& to, const str& type,
                  const str& body, const str& subject, const str& id);

// ---- Core handlers: each takes the raw content of its message element
// from srv_soap_dispatch and runs on the SIP work-queue thread under
// srv_run_mutex. SendNotify, SendMessage and SendRefer act on bindings
// (registrar/bus_handlers.h), the others on call ports
// (media/handlers/bus_handlers.h).
void soap_send_refer(const str& content);
void soap_send_reinvite(const str& content);
void soap_send_notify(const str& content);
void soap_send_message(const str& content);
void soap_move_ivr(const str& content);
void soap_send_aoc(const str& content);
