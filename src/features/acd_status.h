// The status of a queue: its calls, the report of a changed set of waiting
// callers to the routing server (ACDWelcome) and to the accounts listed in
// im (queue-status instant messages), and the routing server's answers.
// ctrl_run_mutex held.
#pragma once

#include <map>
#include <vector>

#include "callcontrol/acd_queue_call.h"
#include "foundation/str.h"

// What the queue needs of the libraries above it, set at start-up
// (register_web, register_webadmin, register_process). The defaults build
// nothing and send nothing; every member is set (never null).
typedef void (*acd_http_completion)(const str& tag, const str& address,
                                    const str& path, int status,
                                    const str& body, const str& content_type);
struct acd_entries {
  // The ACDWelcome body for the queue's SIP URI and its calls.
  str (*welcome_body)(const str& queue_uri,
                      const std::vector<acd_queue_call>& calls);
  // Posts the body to the URL with the extra header lines; the completion
  // runs later on the application event thread.
  void (*http_post)(const str& tag, const str& url, const str& body,
                    const str& headers, acd_http_completion completion);
  // The text of a built-in (or overriding) web file.
  str (*web_file)(const str& name);
  // Table rows of the values in key order (html_table_rows).
  str (*table_rows)(const std::map<str, str>& rows, bool alternate);
  // An address shown relative to the domain; a UTC time text shown in a
  // zone as "YYYY/MM/DD HH:MM:SS".
  str (*address_display)(const str& address, int domain);
  str (*local_time)(const str& stamp, const str& zone);
  // Text escaped for a page (html_escape).
  str (*escape)(const str& text);
};
extern acd_entries acd_hooks;
acd_entries default_acd_entries();

// The queue's calls (calls rows of type "acd" whose ivr_user is the queue),
// in ascending row order, appended to the list.
void acd_queue_calls(int queue, std::vector<acd_queue_call>& out);
// Reports a changed set of the queue's callers that are not connected: to
// the routing server named by soap_welcome, to the watchers of the queue,
// and as a message to each account of im. Nothing when neither is set or
// the set is the one reported last.
void acd_queue_update(int queue);
// The completion of the ACDWelcome request: each ACDRoute of a 2xx SOAP
// answer goes to acd_route_response for the queue named by the tag.
void acd_route_reply(const str& tag, const str& address, const str& path,
                     int status, const str& body, const str& content_type);
// One ACDRoute's children (CallID or Call-ID, Destination): the queue call
// of that Call-ID is redirected with reason "soap". With a queue (not 0)
// only a call of that queue; with 0 any queue call (the bus's ACDRoute).
void acd_route_response(const str& text, int queue);

// Forgets what each queue reported last (start-up).
void acd_reset_last_states();
