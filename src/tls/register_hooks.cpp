#include "tls/register_hooks.h"

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "tls/server_certificate.h"

namespace {

void server_certificate_changed(const str& file) {
  load_server_certificate(file, true);
}

}  // namespace

void register_tls() {
  set_setting_change_hook(setting_http_cert_file, server_certificate_changed);
}
