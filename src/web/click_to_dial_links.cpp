#include "web/click_to_dial_links.h"

#include "config/account_lookups.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/constants.h"
#include "web/html_escape.h"
#include "web/web_ports.h"

str click_to_dial_root() {
  str root = get_setting(setting_c2d_root);
  if (!root.empty()) return root;
  str scheme = get_setting(setting_pref_http_scheme);
  bool https = false;
  if (scheme.empty() || scheme == "https") {
    https = https_port_open();
    scheme = https ? str("https") : str("http");
  }
  str base = web_base_url(c_public_ip_adr, https);
  return str::format("%s://%s", &scheme, &base);
}

str click_to_dial_url(int account, const str& destination, bool pac) {
  str dest = url_encode(destination);
  if (pac) return str::format("pac_remote_call.htm?dest=%s", &dest);
  str address = user_sip_uri(account, 0);
  int colon = address.find(str(":"));
  str user = url_encode(colon >= 0 ? address.substr(colon + 1) : address);
  str root = click_to_dial_root();
  if (root == "-")
    return str::format("remote_call.htm?user=%s&dest=%s", &user, &dest);
  return str::format("%s/remote_call.htm?user=%s&dest=%s", &root, &user, &dest);
}
