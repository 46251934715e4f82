#include "records/cdr_destinations.h"

#include "bus/envelope.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "config/settings.h"
#include "config/time_zones.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/timezone.h"
#include "foundation/xml.h"
#include "records/cdr_queue.h"
#include "records/http_client.h"
#include "records/sql_client.h"
#include "sip/name_addr.h"

namespace {

constexpr int setting_soap_cdr_adr = 121;
constexpr int setting_cdr_file_name = 148;
constexpr int setting_cdr_format = 155;

const str soap_cdr_headers("SOAPAction: CDR\r\nContent-Type: text/xml\r\n");

void log_store(const str& destination, const str& extra) {
  if (log_enabled(log_soap, 9))
    log_write(log_soap, 9, str::format("SOAP: Store CDR in %s", &destination),
              extra);
}

void log_refused(const str& name) {
  if (log_enabled(log_general, 0))
    log_write(log_general, 0,
              str::format("Could not open %s for writing", &name), str::null);
}

// host ":" port from fields 1 and 2 of the destination.
str destination_address(const str& destination, int default_port) {
  str host = destination.field(1, ':');
  int port = destination.field(2, ':').to_int();
  if (port < 1) port = default_port;
  return str::format("%s:%d", &host, port);
}

void element(str& out, const char* name, const str& content) {
  out += '<';
  out += name;
  out += '>';
  out += content;
  out += "</";
  out += name;
  out += '>';
}

void escaped(str& out, const char* name, const str& content) {
  element(out, name, xml_escape(content));
}

str uri_user(const str& header) {
  name_addr a(header);
  return a.get_uri().user();
}

str account_text(const str& account) {
  int a = account.to_int();
  if (user_alias_name(a).empty()) return str::null;
  return user_at_domain(a);
}

bool has_dotdot_segment(const str& name) {
  str n = to_slashes(name);
  int start = 0;
  for (int i = 0; i <= n.length(); ++i) {
    if (i == n.length() || n[i] == '/') {
      if (i - start == 2 && n[start] == '.' && n[start + 1] == '.') return true;
      start = i + 1;
    }
  }
  return false;
}

}  // namespace

bool cdr_write_file(const str& name, const str& text) {
  str n = trim(name, str::lws);
  if (n.empty()) return false;
  if (n.contains(0) || has_dotdot_segment(n)) {
    log_refused(n);
    return false;
  }
  return cdr_queue_append(n, text);
}

void cdr_request_done(const str&, const str&, const str&, int, const str&,
                      const str&) {}

str cdr_soap_body(const cdr_values& v) {
  str extension, number;
  if (!v.account.empty()) {
    extension = user_alias_name(v.account.to_int());
    number = uri_user(v.to);
  } else if (!v.other_account.empty()) {
    extension = user_alias_name(v.other_account.to_int());
    number = uri_user(v.from);
  }
  str b("<qmx:CDR>");
  escaped(b, "CallID", v.call_id);
  escaped(b, "Type", v.type);
  escaped(b, "Domain", domain_name(v.domain.to_int()));
  if (!v.lang.empty()) escaped(b, "Language", v.lang);
  escaped(b, "From", v.from);
  escaped(b, "To", v.to);
  if (!extension.empty()) escaped(b, "Extension", extension);
  if (!number.empty()) escaped(b, "Number", number);
  if (!v.account.empty()) escaped(b, "FromUser", account_text(v.account));
  if (!v.other_account.empty())
    escaped(b, "ToUser", account_text(v.other_account));
  if (!v.service_account.empty())
    escaped(b, "IvrUser", account_text(v.service_account));
  if (!v.trunk.empty())
    escaped(b, "FromTrunk", trunks.get(v.trunk.to_int(), col_name));
  if (!v.other_trunk.empty())
    escaped(b, "ToTrunk", trunks.get(v.other_trunk.to_int(), col_name));
  if (!v.charged_account.empty()) {
    escaped(b, "ChargeAccount", account_text(v.charged_account));
    escaped(b, "ChargeNumber", v.charged_number);
  }
  escaped(b, "TimeStart", v.timestamp);
  int offset = 0, year = 1970, weekday = 0, month = 1, day = 1, hour = 0,
      minute = 0, second = 0;
  zone_local_time(v.timestamp.to_unsigned(), default_time_zone(), offset, year,
                  weekday, month, day, hour, minute, second);
  element(b, "LocalTime",
          str::format("%04d%02d%02d%02d%02d%02d", year, month, day, hour,
                      minute, second));
  if (!v.talk.empty()) {
    int talk = v.talk.to_int();
    element(b, "TimeConnected", str(talk, 1));
    element(b, "TimeAnswered", str(talk - v.hold.to_int(), 1));
    int magnitude = talk < 0 ? -talk : talk;
    str hhmmss = str::format("%d:%02d:%02d", magnitude / 3600,
                             magnitude / 60 % 60, magnitude % 60);
    element(b, "DurationHHMMSS", talk < 0 ? str("-") + hhmmss : hhmmss);
    element(b, "Duration", str(talk, 1));
  }
  if (!v.stat_this.empty()) escaped(b, "StatisticsForward", v.stat_this);
  if (!v.stat_other.empty()) escaped(b, "StatisticsReverse", v.stat_other);
  if (!v.cmc.empty()) escaped(b, "CMC", v.cmc);
  if (!v.rec.empty()) escaped(b, "RecordLocation", v.rec);
  b += "</qmx:CDR>";
  return b;
}

void cdr_output(const cdr_values& v) {
  int domain = v.domain.to_int();
  str destination = domains.get(domain, col_cdr_adr);
  if (destination.empty()) destination = get_setting(setting_soap_cdr_adr);
  if (destination.empty()) return;
  str kind = destination.field(0, ':');
  if (kind == "cdr") {
    str address = destination_address(destination, cdr_tcp_default_port);
    str line = cdr_expand_line(get_setting(setting_cdr_format), v);
    log_store(destination, line);
    plain_client_request(str::null, address, line + str::crlf,
                         cdr_request_done);
  } else if (kind == "sql") {
    str address = destination_address(destination, cdr_sql_default_port);
    sql_enqueue(str::null, address, cdr_sql_insert(v));
  } else if (kind == "file") {
    str line = cdr_expand_fields(v);
    bool refused = false;
    str name = cdr_file_path(get_setting(setting_cdr_file_name), domain,
                             domain_time_zone(domain), refused);
    if (refused) {
      log_refused(name);
      return;
    }
    cdr_write_file(name, line);
  } else {
    str envelope = soap_envelope(cdr_soap_body(v));
    str scheme, address, path;
    url_split(destination, scheme, address, path);
    log_store(destination, envelope);
    http_client_request(str::null, scheme, address, path, str("POST"), envelope,
                        soap_cdr_headers, cdr_request_done);
  }
}

void cdr_output(const str& call_id, const str& type, const str& domain,
                const str& lang, const str& from, const str& to,
                const str& account, const str& other_account,
                const str& service_account, const str& trunk,
                const str& other_trunk, const str& charged_account,
                const str& charged_number, const str& timestamp,
                const str& wait, const str& ring, const str& talk,
                const str& hold, const str& stat_this, const str& stat_other,
                const str& cmc, const str& rec, const str& source) {
  cdr_values v;
  v.call_id = call_id;
  v.type = type;
  v.domain = domain;
  v.lang = lang;
  v.from = from;
  v.to = to;
  v.account = account;
  v.other_account = other_account;
  v.service_account = service_account;
  v.trunk = trunk;
  v.other_trunk = other_trunk;
  v.charged_account = charged_account;
  v.charged_number = charged_number;
  v.timestamp = timestamp;
  v.wait = wait;
  v.ring = ring;
  v.talk = talk;
  v.hold = hold;
  v.stat_this = stat_this;
  v.stat_other = stat_other;
  v.cmc = cmc;
  v.rec = rec;
  v.source = source;
  cdr_output(v);
}
