// Answers that send a file or generated data: the server certificate, phone
// files, recordings, bar images, the phones' file exchange and the
// downloads of logged-in sessions.
#include "config/account_lookups.h"
#include "config/config_backup.h"
#include "config/domain_export.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/encoding.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "tls/server_certificate.h"
#include "web/bitmap.h"
#include "web/embedded_files.h"
#include "web/http_request.h"
#include "web/http_responses.h"
#include "web/web_families.h"
#include "web/web_hooks.h"

namespace {

// A phone file on disk is sent whole only below this size.
constexpr long long phone_file_limit = 240000;
// Base64 groups per line of the certificate text (72 characters).
constexpr int certificate_groups = 18;
// The most letters of a bar image.
constexpr int performance_letters = 1024;

const char* const picture_types[] = {".gif", ".jpg", ".png",
                                     ".bmp", ".tif", ".ico"};

str arg(const request_items& items, const char* name) {
  auto it = items.arguments.find(str(name));
  return it == items.arguments.end() ? str() : it->second;
}

// The DER bytes of the installed server certificate.
str certificate_der() {
  str pem = server_certificate_pem();
  str begin("-----BEGIN CERTIFICATE-----");
  str end("-----END CERTIFICATE-----");
  int b = pem.find(begin);
  if (b < 0) return str();
  str rest = pem.substr(b + begin.length());
  int e = rest.find(end);
  if (e < 0) return str();
  return base64_decode(rest.left(e));
}

bool certificate_text(http_request& request) {
  str body("-----BEGIN CERTIFICATE-----\n");
  body += base64_encode(certificate_der(), certificate_groups);
  body += str("\n-----END CERTIFICATE-----\n");
  request.send_ok(body, str("text/plain"), true);
  return true;
}

bool phone_file(http_request& request, const request_items& items) {
  if (!safe_file_name(items.page_path) || !file_exists(items.page_path))
    return false;
  if (file_size(items.page_path) >= phone_file_limit) return false;
  str content = read_file(items.page_path, true);
  if (content.empty()) return false;
  request.send_ok(content, content_type_for(items.page_path), true);
  return true;
}

bool is_picture(const str& name) {
  for (const char* t : picture_types)
    if (name.length() > 4 && name.right(4) == t) return true;
  return false;
}

bool recording(http_request& request, const request_items& items) {
  if (!safe_file_name(items.page_path)) return false;
  str name =
      items.page_path.substr(items.page_path.find(str("/")) + 1).field(0, '/');
  if (name.empty() || !is_picture(name)) return false;
  str path("recordings/");
  path += name;
  str content = read_file(path, true);
  if (content.empty()) return false;
  request.send_ok(content, content_type_for(items.page_path), true);
  return true;
}

bool bar_image(http_request& request, const request_items& items) {
  if (!safe_file_name(items.page_path)) return false;
  str second = items.page_path.substr(items.page_path.find(str("/")) + 1);
  str letters = second.field(0, '.').left(performance_letters);
  request.send_ok(performance_image(letters), str("image/bmp"), true);
  return true;
}

}  // namespace

bool web_public_file(http_request& request, request_items& items) {
  if (items.page_path == "cert.txt") return certificate_text(request);
  if ((items.first_segment == "tftp" ||
       items.first_segment == "provisioning") &&
      phone_file(request, items))
    return true;
  if (items.first_segment == "images" && recording(request, items)) return true;
  if (items.first_segment == "performance") return bar_image(request, items);
  return false;
}

void web_phone_exchange(http_request& request, request_items& items) {
  str name;
  if (items.first_segment == "tftp") {
    name = items.page_path.substr(items.page_path.find(str("/")) + 1);
  } else {
    name = trim(items.page_path, '/');
  }
  if (items.method == "PUT") {
    // Uploads may hold passwords: the log gets the size, not the data.
    if (log_enabled(log_tftp, 6))
      log_write(log_tftp, 6, str::format("PnP: Receive %s:", &name),
                str::format("%d bytes", items.body.length()));
    if (get_setting(setting_tftp_write) != str::t || !safe_file_name(name)) {
      request.send_error_page(str("403 Forbidden"),
                              str("Uploads are not allowed"));
      return;
    }
    str path("tftp/");
    path += trim(name, str::lws);
    if (!write_file(items.body, path)) {
      request.send_error_page(str("500 Internal Server Error"),
                              str("The file could not be stored"));
      return;
    }
    request.send_ok(str(), str(), false);
    return;
  }
  if (safe_file_name(name)) {
    str path("tftp/");
    path += name;
    if (request.send_file(path, str("application/octet-stream"))) return;
  }
  phone_provisioning_request(request, name, items.message, items.arguments);
}

namespace {

// A voicemail message for its owner, a domain administrator of the owner's
// domain or the system administrator.
bool message_download(http_request& request, const request_items& items) {
  int m = arg(items, "msg").to_int();
  if (m == 0) return false;
  str path = messages.get(m, col_filename);
  int owner = messages.get(m, col_user).to_int();
  if (owner == 0 || path.empty()) return false;
  http_session& s = request.session->second;
  bool allowed =
      s.level == level_system_admin ||
      (s.level <= level_user && owner == s.variable_int(str("id"))) ||
      (s.level == level_domain_admin &&
       user_domain(owner) == s.variable_int(str("domain")));
  if (!allowed || !safe_file_name(path)) return false;
  str content = read_file(path, true);
  if (content.empty()) return false;
  request.send_ok(content, str("audio/wav"), true);
  if (messages.get(m, col_new) == "true") {
    messages.set(m, col_new, str::f, true, true);
    web_hooks.mailbox_update_mwi(owner);
  }
  return true;
}

bool admin_download(http_request& request, const request_items& items) {
  if (!request.is_system_admin()) return false;
  str content;
  str type("image/bmp");
  if (items.page == "pbx.tar") {
    content = config_backup();
    type = str("application/x-tar");
  } else if (items.page == "domain.tar") {
    str d = arg(items, "domain");
    int domain = d.is_number() ? d.to_int() : find_domain_exact(d);
    if (domain == 0 || !domains.row_exists(domain)) return false;
    content = export_domain(domain);
    type = str("application/x-tar");
  } else if (items.page == "performance.bmp") {
    content = web_hooks.cpu_graph();
  } else if (items.page == "calls.bmp") {
    content = web_hooks.trunk_usage_graph(str());
  } else if (items.page == "registrations.bmp") {
    content = web_hooks.total_usage_graph();
  } else {
    return false;
  }
  if (content.empty()) return false;
  request.send_ok(content, type, true);
  return true;
}

}  // namespace

bool web_download(http_request& request, request_items& items) {
  bool answered = items.page == "message.wav" ? message_download(request, items)
                                              : admin_download(request, items);
  if (answered) request.session = http_sessions.end();
  return answered;
}
