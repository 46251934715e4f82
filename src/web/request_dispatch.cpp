// The dispatch of one complete request to the family that answers it.
#include "config/account_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/host_network.h"
#include "foundation/log.h"
#include "foundation/message_text.h"
#include "provisioning/plug_and_play.h"
#include "sip/params.h"
#include "web/embedded_files.h"
#include "web/http_request.h"
#include "web/http_responses.h"
#include "web/request_decoding.h"
#include "web/web_families.h"
#include "web/web_hooks.h"

str request_items::host_name() const { return head.host.field(0, ':'); }

bool http_request::is_system_admin() const {
  return has_session() && session->second.level == level_system_admin;
}

bool http_request::is_admin() const {
  return has_session() && session->second.level <= level_domain_admin;
}

namespace {

const str http_version("HTTP/1.1");
constexpr int http_version_not_supported = 505;

const char* const index_pages[] = {"reg_index.htm", "dom_index.htm",
                                   "usr_index.htm"};

// Version 1.0 (or lower) and "Connection: close" close after the answer.
// The answer is HTTP/1.1 (HTTP/1.0 to a 1.0 request), never the request's
// own text; a major version above 1 gets 505 and false.
bool take_version(http_request& request, const request_items& items) {
  str version = items.head.request_line.word(2, str(" \t"));
  str number = version.substr(version.find(str("/")) + 1);
  int major = number.field(0, '.').to_int();
  int minor = number.field(1, '.').to_int();
  if (version.find(str("/")) < 0) major = minor = 0;
  request.version = major == 1 && minor == 0 ? str("HTTP/1.0") : http_version;
  if (major > 1) {
    request.close_after = true;
    request.send_response(http_version_not_supported,
                          str("HTTP Version Not Supported"), str("text/plain"),
                          str());
    return false;
  }
  if (major <= 1 && minor <= 0) request.close_after = true;
  if (!request.close_after &&
      trim(items.head.connection.field(0, ';'), str::lws)
          .equals_nocase("close"))
    request.close_after = true;
  return true;
}

// The SOAP endpoint for trusted peers; true when it answered.
bool soap_request(http_request& request, const request_items& items) {
  if (items.content_type != "text/xml" &&
      items.content_type != "application/xml")
    return false;
  // A proxy's forwarding header means the peer address is not the sender's.
  const str& proxy = items.head.forwarded_by;
  if (!proxy.empty() ||
      !ip_matches_list(request.peer_ip, get_setting(setting_soap_trusted_ip))) {
    if (log_enabled(log_soap, 2))
      log_write(log_soap, 2, str("SOAP: Request from untrusted IP address"),
                proxy.empty() ? str::null : proxy);
    return false;
  }
  int status = 200;
  str reason, response;
  if (!items.body.empty())
    web_hooks.soap_http_request(items.body, status, reason, response, nullptr);
  request.send_response(status, reason, str("application/xml"), response);
  return true;
}

// A web file of a subfolder, served without a session.
bool subfolder_file(http_request& request, const request_items& items) {
  if (items.path.contains('?')) return false;
  if (items.first_segment == "img" || items.first_segment == "provisioning")
    return false;
  int slash = items.page_path.find(str("/"));
  if (slash < 0 || items.page_path.substr(slash + 1).empty()) return false;
  if (!safe_file_name(items.page_path)) return false;
  str content = web_file(items.page_path);
  if (content.empty()) return false;
  request.send_ok(content, content_type_for(items.page_path), true);
  return true;
}

void take_items(request_items& items) {
  items.header_block = message_headers(items.message);
  items.body = message_body(items.message);
  items.content_type =
      to_lower(trim(items.head.content_type.field(0, ';'), str::lws));
  const str& line = items.head.request_line;
  items.method = line.word(0, str(" \t"));
  items.target = line.word(1, str(" \t"));
  items.path = items.target[0] == '/' ? items.target.substr(1) : items.target;
  int q = items.path.find(str("?"));
  items.page_path = q < 0 ? items.path : items.path.left(q);
  int slash = items.page_path.find(str("/"));
  items.first_segment =
      slash < 0 ? items.page_path : items.page_path.left(slash);
}

void take_arguments(request_items& items) {
  int q = items.path.find(str("?"));
  if (q >= 0) parse_query_string(items.path.substr(q + 1), items.arguments);
  if (items.method == "POST" &&
      items.content_type == "application/x-www-form-urlencoded")
    parse_query_string(items.body, items.arguments);
}

// Whether a row named from the URL may be copied into the session.
bool row_in_domain(const str& name, int row, int domain) {
  str d(domain, 1);
  if (name == "id") return user_domain(row) == domain;
  if (name == "delalias") return user_alias.get(row, col_domain) == d;
  if (name == "trunk") return trunks.get(row, col_domain) == d;
  if (name == "dialplan") return dial_plan.get(row, col_domain) == d;
  if (name == "button") {
    if (buttons.row_exists(row)) {
      int profile = buttons.get(row, col_profile).to_int();
      return button_lists.get(profile, col_domain) == d;
    }
    return button_lists.get(row, col_domain) == d;
  }
  if (name == "adrbook") return adrbook.get(row, col_domain) == d;
  return true;
}

void copy_row_argument(http_request& request, const request_items& items,
                       const char* name) {
  http_session& s = request.session->second;
  str key(name);
  auto it = items.arguments.find(key);
  if (it == items.arguments.end()) return;
  if (s.level == level_system_admin || key == "skip") {
    s.variables[key] = it->second;
    return;
  }
  int row = it->second.to_int();
  int domain = s.variable_int(str("domain"));
  bool allowed = row_in_domain(key, row, domain);
  if (allowed && key == "adrbook" && s.level == level_user) {
    str owner = adrbook.get(row, col_user);
    allowed = owner.empty() || owner.to_int() == s.variable_int(str("id"));
  }
  if (allowed) s.variables[key] = it->second;
}

// Step of the logged-in levels: arguments, expiry, then the answer.
void logged_in_request(http_request& request, request_items& items) {
  http_session& s = request.session->second;
  if (request.is_admin())
    for (const char* name :
         {"id", "delalias", "trunk", "dialplan", "skip", "button"})
      copy_row_argument(request, items, name);
  copy_row_argument(request, items, "adrbook");
  schedule_http_session_expiry(s, request.session_id, http_session_lifetime());
  str filename("/");
  filename += items.path;
  s.variables[str("filename")] = filename;
  s.variables[str("host")] = items.head.host;
  s.variables[str("scheme")] = str(request.secure ? "https://" : "http://");
  s.arguments = items.arguments;
  if (items.method == "POST") {
    if (items.content_type == "multipart/form-data") {
      str params = items.head.content_type;
      int semi = params.find(str(";"));
      str boundary =
          semi < 0 ? str()
                   : param_value(params.substr(semi + 1), str("boundary"), ';');
      request.parse_multipart(items.page, items.body, boundary);
    } else {
      web_hooks.form_action(request, items.page, items.arguments);
    }
  } else if (items.method == "GET" || items.method == "HEAD") {
    if (items.arguments.empty())
      request.serve_page(items.page, if_none_match(items.header_block));
    else
      web_hooks.form_action(request, items.page, items.arguments);
  } else {
    request.send_method_not_allowed();
  }
}

// Steps from the session lookup on.
void session_steps(http_request& request, request_items& items) {
  items.cookie_value = cookie_session_value(items.head.cookie);
  items.session_id = items.cookie_value.word(0, str(" "));
  request.session_id = items.session_id;
  request.session = items.session_id.empty()
                        ? http_sessions.end()
                        : http_sessions.find(items.session_id);
  if (!request.has_session() && (items.first_segment == "tftp" ||
                                 pnp_known_user_agent(items.head.user_agent))) {
    web_phone_exchange(request, items);
    return;
  }
  items.page = items.page_path;
  if (items.page.empty() && !request.has_session()) items.page = "login.htm";
  if (items.page.empty() && request.session->second.level < level_logged_out)
    items.page = str(index_pages[request.session->second.level]);
  if (request.has_session() && items.page == "logout.htm") {
    web_logout(request, items);
    return;
  }
  if (request.has_session() && items.first_segment == "ajax.htm" &&
      request.session->second.level < level_logged_out) {
    web_ajax_action(request, items);
    return;
  }
  if (!request.has_session()) {
    if (web_trusted_login(request, items)) return;
    if (web_restore_login(request, items)) return;
  }
  if (items.page == "remote_call.htm" || items.page == "pac_remote_call.htm") {
    click_to_dial_request(request, items);
    return;
  }
  if (items.page == "pac_login.htm") {
    web_panel_login(request, items);
    return;
  }
  if (!request.has_session()) {
    if (!web_signed_link(request, items)) web_new_session(request, items);
    return;
  }
  request.session->second.page = items.page;
  if (items.page == "login.htm") web_login_page_reset(request);
  if (web_download(request, items)) return;
  if (request.session->second.level == level_logged_out) {
    web_logged_out_page(request, items);
    return;
  }
  logged_in_request(request, items);
}

}  // namespace

void http_request::process_request(const str& message) {
  request_items items;
  items.message = message;
  items.head = parse_http_head(message_headers(message));
  request_text = message;
  session = http_sessions.end();
  session_id.clear();
  take_items(items);
  head_only = items.method == "HEAD";
  if (items.method.field(0, '/') == "http") {
    send_response(400, str("Bad Request"), str("text/plain"), str());
    close_after = true;
    return;
  }
  if (!take_version(*this, items)) return;
  if (soap_request(*this, items)) return;
  if (web_public_file(*this, items) || subfolder_file(*this, items)) return;
  if (items.first_segment == "x.cgi") {
    send_error_page(str("500 Loop Detected"),
                    str("Request would create a loop"));
    return;
  }
  take_arguments(items);
  if (items.first_segment == "provisioning") {
    phone_provisioning_request(
        *this, items.page_path.substr(items.page_path.find(str("/")) + 1),
        message, items.arguments);
  } else {
    session_steps(*this, items);
  }
  session = http_sessions.end();
  head_only = false;
}
