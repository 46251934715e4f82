// SIP status codes the system sends or reads (RFC 3261 section 21 and the
// extensions it uses), and the reason text it sends with each.
#pragma once

#include "foundation/str.h"

constexpr int sip_trying = 100;
constexpr int sip_ringing = 180;
constexpr int sip_session_progress = 183;
constexpr int sip_ok = 200;
constexpr int sip_accepted = 202;
constexpr int sip_moved_temporarily = 302;
constexpr int sip_bad_request = 400;
constexpr int sip_unauthorized = 401;
constexpr int sip_forbidden = 403;
constexpr int sip_not_found = 404;
constexpr int sip_proxy_authentication_required = 407;
constexpr int sip_request_timeout = 408;
constexpr int sip_conditional_request_failed = 412;
constexpr int sip_unsupported_media_type = 415;
constexpr int sip_unsupported_uri_scheme = 416;
constexpr int sip_bad_extension = 420;
constexpr int sip_interval_too_brief = 423;
constexpr int sip_temporarily_unavailable = 480;
constexpr int sip_call_does_not_exist = 481;
constexpr int sip_loop_detected = 482;
constexpr int sip_too_many_hops = 483;
constexpr int sip_busy_here = 486;
constexpr int sip_request_terminated = 487;
constexpr int sip_bad_event = 489;
constexpr int sip_request_pending = 491;
constexpr int sip_server_internal_error = 500;
constexpr int sip_not_implemented = 501;
constexpr int sip_service_unavailable = 503;
constexpr int sip_version_not_supported = 505;
constexpr int sip_decline = 603;

// Bounds of the classes: below sip_first_final a response is provisional,
// from sip_first_unsuccessful on a redirection, from sip_first_failure on a
// failure.
constexpr int sip_first_final = 200;
constexpr int sip_first_unsuccessful = 300;
constexpr int sip_first_failure = 400;

// The reason text the system sends with a code of the list above ("Ok" for
// 200, "Busy Here" for 486, ...); str::null for any other code. The texts
// are those of foundation/constants.h where it has one. No side effect.
str sip_reason(int code);
