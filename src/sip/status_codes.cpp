#include "sip/status_codes.h"

#include "foundation/constants.h"
#include "sip/methods.h"

str sip_reason(int code) {
  switch (code) {
    case sip_trying: return c_trying;
    case sip_ringing: return c_ringing;
    case sip_session_progress: return c_session_progress;
    case sip_ok: return c_ok;
    case sip_accepted: return c_accepted;
    case sip_moved_temporarily: return str("Moved Temporarily");
    case sip_bad_request: return c_bad_request;
    case sip_unauthorized: return c_unauthorized;
    case sip_forbidden: return c_forbidden;
    case sip_not_found: return c_not_found;
    case sip_conditional_request_failed:
      return str("Conditional Request Failed");
    case sip_proxy_authentication_required:
      return str("Proxy Authentication Required");
    case sip_request_timeout: return c_request_timeout;
    case sip_unsupported_media_type: return c_unsupported_media;
    case sip_unsupported_uri_scheme: return str("Unsupported URI Scheme");
    case sip_bad_extension: return str("Bad Extension");
    case sip_temporarily_unavailable: return c_temporarily_unavailable;
    case sip_call_does_not_exist: return c_does_not_exist;
    case sip_loop_detected: return c_loop_detected;
    case sip_too_many_hops: return str("Too Many Hops");
    case sip_busy_here: return c_busy;
    case sip_request_terminated: return c_request_terminated;
    case sip_bad_event: return c_bad_event;
    case sip_request_pending: return str("Request Pending");
    case sip_server_internal_error: return str("Server Internal Error");
    case sip_not_implemented: return c_not_supported;
    case sip_service_unavailable: return c_service_unavailable;
    case sip_version_not_supported: return str("Version Not Supported");
    case sip_decline: return str("Decline");
  }
  return str::null;
}
