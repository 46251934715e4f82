// CSTA call control reached through the SOAP endpoint and the AJAX "csta"
// command: MakeCall and DirectedPickup start click-to-dial calls of the
// calling or requesting account, ClearCall ends a call and every leg that
// references it (487). Each operation takes the request element's content
// as received and sets the status code, reason text and response text:
// 200 "Ok" with its response, or 500 "Internal Server Error" with the CSTA
// fault "invalidCalledDeviceID" (no account, or one the session may not
// use) or "invalidConnectionIdentifier" (no such call, or one the session
// may not end), nothing started or ended then. session is the web session
// of an AJAX request (null for a trusted SOAP post, which may control
// everything; see csta_access.h). Keeps no state, logs only refusals.
// Caller holds ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

struct http_session;

// Reads callingDevice, calledDirectoryNumber and autoOriginate; a bare
// device is completed with "@localhost", the called number (unless it holds
// "@") with the device's domain. "Do Not Prompt" in any case places the call
// that asks for 1 first, anything else the one that connects at once. The
// response echoes the completed device and the new call's Call-ID.
void csta_make_call(const str& content, int& status, str& reason, str& response,
                    http_session* session);
// Reads callToBeCleared: the calls row of that Call-ID, else the primary leg
// whose record carries it (a click-to-dial call after its first answer).
// invoke_id: the Header's "invokeID" (unused; no response carries it).
void csta_clear_call(const str& invoke_id, const str& content, int& status,
                     str& reason, str& response, http_session* session);
// Reads requestingDevice and ringingUser; a bare device gets the name of
// the domain of the smallest row. Rings the account's phones and then dials
// its own domain's pickup code followed by ringingUser (bare code: any
// ringing call).
void csta_directed_pickup(const str& content, int& status, str& reason,
                          str& response, http_session* session);
