// The families of answers that the dispatcher hands a request to. Each runs
// on the connection's thread under ctrl_run_mutex; each returns true when
// it answered (the request ends) and false when the dispatch goes on.
#pragma once

#include "web/request_items.h"

class http_request;

// ---- Logins and sessions (web_logins.cpp) ---------------------------------

// "logout.htm" with a session: the login page, then the session logged out.
void web_logout(http_request& request, request_items& items);
// A new logged-out session and the redirect to "login.htm".
void web_new_session(http_request& request, request_items& items);
// Without a session: logs the peer in as system administrator when
// pw_trusted lists its address on a line of its own.
bool web_trusted_login(http_request& request, request_items& items);
// Without a session: restores a remembered login from its cookie under a
// new id, at the level the account has, and redirects to the same target
// with the new cookie; true when it answered.
bool web_restore_login(http_request& request, request_items& items);
// "pac_login.htm": the operator panel login.
void web_panel_login(http_request& request, request_items& items);
// Without a session, with "auth" and "user": one page by a signed link.
bool web_signed_link(http_request& request, request_items& items);
// "login.htm" with a session: back to level 3 ("langsel" and
// "wrong_password" kept).
void web_login_page_reset(http_request& request);
// A page of a level-3 session: an allowed file, or the login form.
void web_logged_out_page(http_request& request, request_items& items);
// Forgets the failed logins of every address (tests).
void web_login_guard_clear();

// ---- File answers and downloads (file_answers.cpp) -------------------------

// The answers that need no session: "cert.txt", phone files on disk,
// "images/", "performance/".
bool web_public_file(http_request& request, request_items& items);
// The plain-HTTP file exchange of phones (PUT upload, streamed download).
void web_phone_exchange(http_request& request, request_items& items);
// "message.wav", "pbx.tar", "domain.tar" and the graphs, when the session
// may have them.
bool web_download(http_request& request, request_items& items);

// ---- AJAX (ajax_actions.cpp) ------------------------------------------------

// "ajax.htm": the action of the argument "action".
void web_ajax_action(http_request& request, request_items& items);

// Generated phone files over HTTP and HTTPS (phone_provisioning.cpp): the
// plug-and-play entry of the file for the connection's protocol (none: 404
// "File NAME not found"); the accounts of the phone's MAC when the ARP table
// knows it and its vendor, else of the Basic credentials (none: 401; wrong:
// 400 "Check Authorization" after the wait); the argument "mac" counts only
// with the domain's prov_pass, or for an account already bound to it.
void phone_provisioning_request(http_request& request, const str& file,
                                const str& message,
                                const std::map<str, str>& arguments);

// ---- Click-to-dial (click_to_dial.cpp) --------------------------------------

// "remote_call.htm" and "pac_remote_call.htm", with or without a session:
// with a session whose account is set, from a page of this server (the
// origin check of the forms) and a "dest" that is not empty after
// cleaning, a call that connects at once; else with "user" (an extension's
// address) and its web password (Authorization header, else "auth"), the
// call of the "connect" mode. Then the page; any failure 401 with the realm
// of the domain part of "user". A wrong password counts as a failed login
// of the address. The request keeps no session either way.
void click_to_dial_request(http_request& request, request_items& items);
