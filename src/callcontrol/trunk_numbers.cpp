/*
 * Turns "+" numbers into a trunk's dialling style and builds the address texts of trunk calls.
 * normalise_number reads the style and hands over to nanpa or by_country. trunk_presented_address
 * tries its sources of a caller number in a fixed order and passes the number it finds through
 * rewritten, which styles it and points the URI at the registrar. trunk_request_uri and
 * make_sip_uri stand apart from that path and share only the URI helpers. Nothing is kept between
 * calls.
 */
#include "callcontrol/trunk_numbers.h"

#include "config/account_lookups.h"
#include "config/global_number.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "transport/hostport.h"

namespace {

const char* const north_america = "1";

// An empty prefix matches every text, so by_country tests country and area for emptiness first.
bool starts_with(const str& text, const str& prefix) {
  return text.length() >= prefix.length() &&
         text.substr(0, prefix.length()) == prefix;
}

// The number must begin with "+". "+12125550100" gives "2125550100", or "12125550100" with
// keep_one; "+4930123456" gives "0114930123456".
str nanpa(const str& number, bool keep_one) {
  if (starts_with(number, "+1")) return number.substr(keep_one ? 1 : 2);
  return str("011") + number.substr(1);
}

// "row" and the default style outside North America: the national form at
// home (the local one when shorten and the area code follows), else the
// international prefix "00".
str by_country(const str& number, const str& country, const str& area,
               bool shorten) {
  // With country "49" and area "30", "+4930123456" becomes "123456" when shorten is set and
  // "030123456" when not; "+43123456" becomes "0043123456".
  str digits = number.substr(1);
  if (!country.empty() && starts_with(digits, country)) {
    str national = digits.substr(country.length());
    if (shorten && !area.empty() && starts_with(national, area))
      return national.substr(area.length());
    return str("0") + national;
  }
  return str("00") + digits;
}

bool known_scheme(const uri& u) {
  str scheme = u.scheme();
  return scheme == "sip" || scheme == "sips" || scheme == "tel";
}

// The text as a URI, "sip" put in front when it names no known scheme.
uri with_sip_scheme(const str& text) {
  // Only the three known schemes count, so a "host:port" text whose host could be read as a scheme
  // still gets "sip:" in front.
  uri u(text);
  if (known_scheme(u)) return u;
  return uri(str("sip:") + text);
}

// Points the URI at the registrar ("host" or "host:port") when there is one.
void set_registrar(uri& u, const str& registrar) {
  if (registrar.empty()) return;
  u.set_host(hostport_host(registrar));
  u.set_port(hostport_port(registrar));
}

// Only the URI changes, through the reference into the parsed address, so a display name stays.
// The number is cleaned before it is styled because normalise_number leaves a text without a
// leading "+" as it is.
str rewritten(const str& address, int domain, int trunk, const str& number) {
  name_addr a(address);
  uri& u = a.get_uri();
  u.set_user(normalise_number(trunk, clean_phone_number(domain, number)));
  set_registrar(u, trunks.get(trunk, col_reg_registrar));
  u.set_param("user", "phone");
  return a.to_string();
}

}  // namespace

str normalise_number(int trunk, const str& number) {
  if (number.empty() || number[0] != '+') return number;
  str style = trunks.get(trunk, col_glob);
  if (style == "nanpa") return nanpa(number, false);
  if (style == "nanpa2") return nanpa(number, true);
  if (style == "plus") return number;
  if (style == "noplus") return number.substr(1);
  int domain = trunks.get(trunk, col_domain).to_int();
  str country = domains.get(domain, col_country_code);
  str area = domains.get(domain, col_area_code);
  if (style == "row") return by_country(number, country, area, true);
  // Reached by the default style only: "row" has already returned, so it uses the "0" and "00"
  // forms even in a domain with country code "1".
  if (country == north_america) return nanpa(number, false);
  return by_country(number, country, area, false);
}

str trunk_presented_address(int domain, int trunk, bool emergency,
                            const str& address) {
  if (trunks.get(trunk, col_tel) == str::f) return address;
  name_addr parsed(address);
  str user = parsed.get_uri().user();
  if (parsed.get_uri().param("user") == "phone") {
    str styled = normalise_number(trunk, to_global_number(domain, user));
    // Returning the given text, not a rebuilt one, leaves an address that already has the right
    // style exactly as it came.
    if (styled == user) return address;
    parsed.get_uri().set_user(styled);
    return parsed.to_string();
  }
  int account = find_account(domain, user, false);
  if (!account) return address;

  str fallback;
  // A word naming this account, or "*", wins at once. The default word is only remembered here,
  // since the caller number and the prefix come before it. With remote_party "40:+493012340
  // +49301230", account 40 presents the first number; account 41 presents its caller number, else
  // the trunk prefix plus its user part, else +49301230.
  bool have_fallback = false;
  // Word by word from the front: each word is found once.
  for (str rest = trunks.get(trunk, col_remote_party);;
       rest = rest.words_from(1, str::lws)) {
    str word = rest.word(0, str::lws);
    if (word.empty()) break;
    str name = word.field(0, ':');
    str number = word.field_rest(1, ':');
    if (word.contains(':') && !number.empty()) {
      // The account is not 0 here, so a name that finds no account cannot match.
      if (name == "*" || find_account(domain, name, false) == account)
        return rewritten(address, domain, trunk, number);
    } else if (!have_fallback) {
      // Takes the first word without a usable "name:number" pair; later ones are ignored. A word
      // such as "123:" counts too, with the text before the colon as the number.
      fallback = rewritten(address, domain, trunk, name);
      have_fallback = true;
    }
  }
  str caller = trunk_caller_number(account, trunk, emergency, user);
  if (!caller.empty()) return rewritten(address, domain, trunk, caller);
  str prefix = trunks.get(trunk, col_prefix);
  if (!prefix.empty()) return rewritten(address, domain, trunk, prefix + user);
  if (have_fallback) return fallback;
  str registrar = trunks.get(trunk, col_reg_registrar);
  if (registrar.empty()) return address;
  // No source gave a number: the user part stays and only host, port and the user parameter
  // change.
  set_registrar(parsed.get_uri(), registrar);
  parsed.get_uri().set_param("user", "phone");
  return parsed.to_string();
}

trunk_request trunk_request_uri(int trunk, int account, const name_addr& from,
                                const name_addr& to) {
  trunk_request r;
  r.from = from.to_string();
  r.to = to.to_string();
  r.request_uri = to.get_uri().to_string();
  str reg_user = trunks.get(trunk, col_reg_user);
  str registrar = trunks.get(trunk, col_reg_registrar);
  // Both the user and the registrar are needed to form the registered identity; with either one
  // empty the account's own address stands in.
  if (!reg_user.empty() && !registrar.empty()) {
    uri u;
    u.set_scheme("sip");
    u.set_user(reg_user);
    set_registrar(u, registrar);
    name_addr identity(u);
    str display = trunks.get(trunk, col_reg_display);
    if (!display.empty()) identity.set_display_name(display);
    r.identity = identity.to_string();
  } else {
    r.identity = user_name_addr(account, str::null);
  }
  str proxy = trunks.get(trunk, col_outbound_proxy);
  if (!proxy.empty()) r.outbound_proxy = with_sip_scheme(proxy).to_string();
  return r;
}

uri make_sip_uri(const str& text, int domain) {
  if (!text.word(1, "@").empty()) return with_sip_scheme(text);
  uri u;
  u.set_scheme("sip");
  u.set_user(text);
  u.set_host(domain_name(domain));
  return u;
}
