// Entries of the web server into the libraries above it (administration,
// voicemail, the statistics of the process), set at start-up by
// their register functions (register_webadmin, register_voicemail,
// register_process, register_soap). The defaults are neutral: a form runs no
// action and serves its page, every AJAX reply is empty, message waiting is not
// recounted, and the graphs are empty (the download then does not answer).
// Called under ctrl_run_mutex on the connection's thread.
#pragma once

#include <map>

#include "foundation/str.h"

class http_request;
struct http_session;

// A long poll's request as its reply builder sees it: the session to look
// up again after the wait, the session's level, and the connection that
// the wait watches for the client's close. The builder sets client_gone
// when the client has closed: nothing is answered and the connection ends.
struct long_poll_request {
  str session_id;
  int level = 3;  // level_logged_out
  int connection_fd = -1;
  bool client_gone = false;
};

struct web_entries {
  // Runs at most one form action for the page and serves the page.
  void (*form_action)(http_request& request, const str& page,
                      std::map<str, str>& arguments);
  // The AJAX reply builders; each returns the whole XML text of the reply.
  str (*ajax_verify_agents)(const str& accounts, const str& domain);
  str (*ajax_verify_extension)(const str& extension, const str& domain);
  str (*ajax_verify_service_flag)(const str& flag, const str& domain);
  // kind: "extension", "autoattendant", "conference", "serviceflag", "ivr",
  // "speed" or "adrbook"; account is the session's "id" (adrbook only).
  str (*ajax_suggest)(const str& kind, const str& text, const str& domain,
                      const str& account);
  str (*ajax_acd_agents)(int queue, http_session& session);
  str (*ajax_acd_calls)(int queue, http_session& session, const str& from,
                        const str& connected, const str& ringing,
                        const str& waiting);
  str (*ajax_pacusers)(int account, const str& domain, const str& token);
  str (*ajax_pacqueue)(int account, const str& domain);
  str (*ajax_pacconf)(int account, const str& domain);
  str (*ajax_pacdnd)(int account);
  // The long polls: they release ctrl_run_mutex while they wait.
  str (*ajax_paccalls)(int account, const str& domain, const str& token,
                       long_poll_request& poll);
  str (*ajax_wait_for_im)(const str& domain, int account,
                          long_poll_request& poll);
  str (*ajax_call_list)(const str& domain_argument, const str& domain,
                        const str& token, long_poll_request& poll);
  // Recounts an account's voicemail messages and updates message waiting.
  void (*mailbox_update_mwi)(int account);
  // The daily graphs as BMP files.
  str (*cpu_graph)();
  str (*trunk_usage_graph)(const str& trunk);
  str (*total_usage_graph)();
  // A SOAP body (or an AJAX "csta" command's, with its session; null for a
  // SOAP post): sets the status, reason and response of the answer.
  void (*soap_http_request)(const str& body, int& status, str& reason,
                            str& response, http_session* session);
};

extern web_entries web_hooks;
