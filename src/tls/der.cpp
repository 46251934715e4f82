// DER elements and the certificate reader.
#include "tls/der.h"

#include "foundation/encoding.h"
#include "foundation/log.h"
#include "tls/rsa.h"

namespace {

// 1.2.840.113549.1.1.1, .5 and .11; 2.5.4.3; 2.5.29.17.
const str oid_rsa_encryption("\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01", 9);
const str oid_sha1_rsa("\x2A\x86\x48\x86\xF7\x0D\x01\x01\x05", 9);
const str oid_sha256_rsa("\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0B", 9);
const str oid_common_name("\x55\x04\x03", 3);
const str oid_subject_alt_name("\x55\x1D\x11", 3);

// 0 on success; -1 when not even a header; the claimed length plus one
// when the bytes do not hold it (never 0, so that a claimed length of 0
// cannot pass for success).
int take(str& bytes, int& tag, str& contents) {
  // Tag and contents are reset before any check, so after a failure a caller's tag test sees 0.
  // bytes is left as it was on failure; the der_take wrappers empty it. contents must not be the
  // same object as bytes.
  tag = 0;
  contents.clear();
  if (bytes.length() <= 1) return -1;
  int length = bytes[1];
  int header = 2;
  if (length & 0x80) {
    int count = length & 0x7F;
    // Long form: the low 7 bits count the length bytes that follow. A count of 0 (indefinite
    // length) is refused, and the limit of 3 keeps length below 2^24. For 30 82 01 0A, count is 2,
    // length 1 * 256 + 10 = 266 and header 4.
    if (count == 0 || count > 3) return -1;
    length = 0;
    for (int i = 0; i < count; i++) length = length << 8 | bytes[2 + i];
    header += count;
  }
  if (bytes.length() - header < length) return length + 1;
  tag = bytes[0];
  contents = bytes.substr(header, length);
  bytes = bytes.substr(header + length);
  return 0;
}

// Days since 1970-01-01 in the Gregorian calendar. The year is counted from March, so the leap day
// falls at its end, and 400-year eras of 146097 days take up the leap rule. For 1970-01-01: y =
// 1969, era = 4, yoe = 369, doy = 306, doe = 135080, and 584388 + 135080 - 719468 = 0.
int64_t days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return int64_t(era) * 146097 + doe - 719468;
}

bool read_time(int tag, const str& text, int64_t& out) {
  int digits = tag == der_tag_utc_time ? 12 : 14;
  // Just the forms with seconds and a final Z are accepted: YYMMDDHHMMSSZ, or the same with a
  // four-digit year. Fractions and zone offsets fail the length test.
  if ((tag != der_tag_utc_time && tag != der_tag_generalized_time) ||
      text.length() != digits + 1 || text[digits] != 'Z')
    return false;
  int v[14];
  for (int i = 0; i < digits; i++) {
    if (text[i] < '0' || text[i] > '9') return false;
    v[i] = text[i] - '0';
  }
  int pos = 0, year;
  if (tag == der_tag_utc_time) {
    year = v[0] * 10 + v[1];
    // Two-digit years pivot at 50: 49 is 2049, 50 is 1950.
    year += year < 50 ? 2000 : 1900;
    pos = 2;
  } else {
    year = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    pos = 4;
  }
  // Offsets count from the month, since pos has skipped the two or four year digits.
  auto two = [&](int i) { return v[pos + i] * 10 + v[pos + i + 1]; };
  out = days_from_civil(year, two(0), two(2)) * 86400 + two(4) * 3600 +
        two(6) * 60 + two(8);
  return true;
}

// Stops before the last byte, so a zero value keeps one zero byte, while an empty string stays
// empty.
str strip_zeros(const str& s) {
  int i = 0;
  while (i < s.length() - 1 && s[i] == 0) i++;
  return s.substr(i);
}

// The common name of a Name element's contents (PrintableString, UTF8String
// or IA5String values).
str name_common_name(str name) {
  str found;
  int tag;
  str set;
  while (take(name, tag, set) == 0) {
    if (tag != der_tag_set) continue;
    str attribute;
    while (take(set, tag, attribute) == 0) {
      str type, value;
      int t1, t2;
      if (tag != der_tag_sequence || take(attribute, t1, type) != 0 ||
          take(attribute, t2, value) != 0)
        continue;
      if (t1 == der_tag_oid && type == oid_common_name &&
          (t2 == der_tag_printable_string || t2 == der_tag_utf8_string ||
           t2 == der_tag_ia5_string))
        found = value;
    }
  }
  return found;
}

void read_alt_names(str extensions, x509_certificate& cert) {
  int tag;
  str list, extension;
  if (take(extensions, tag, list) != 0 || tag != der_tag_sequence) return;
  while (take(list, tag, extension) == 0) {
    str oid, value;
    int t;
    if (take(extension, t, oid) != 0 || oid != oid_subject_alt_name) continue;
    // The critical flag is optional. If it is there, the next element replaces t and value; if a
    // take fails, t becomes 0 and the octet string test below skips the extension.
    if (take(extension, t, value) == 0 && t == 0x01)  // critical flag
      take(extension, t, value);
    if (t != der_tag_octet_string) continue;
    str names;
    if (take(value, t, names) != 0 || t != der_tag_sequence) continue;
    // Set as soon as the name list opens, so it can be true with both vectors empty, as when the
    // list holds just e-mail addresses.
    cert.has_alt_names = true;
    str name;
    while (take(names, t, name) == 0) {
      // Context tags 2 (dNSName) and 7 (iPAddress); addresses are kept as raw bytes, not text.
      // Other kinds of name are passed over.
      if (t == 0x82) cert.dns_names.push_back(name);
      if (t == 0x87) cert.ip_addresses.push_back(name);
    }
  }
}

bool read_public_key(str spki, x509_certificate& cert) {
  int tag;
  str algorithm, bits, oid, key, n, e;
  if (take(spki, tag, algorithm) != 0 || tag != der_tag_sequence) return false;
  if (take(algorithm, tag, oid) != 0 || oid != oid_rsa_encryption) return false;
  // The first byte of a BIT STRING counts its unused bits. It must be 0 here, because the rest is
  // parsed as DER: a SEQUENCE of modulus and exponent.
  if (take(spki, tag, bits) != 0 || tag != der_tag_bit_string || bits[0] != 0)
    return false;
  bits = bits.substr(1);
  if (take(bits, tag, key) != 0 || tag != der_tag_sequence) return false;
  if (take(key, tag, n) != 0 || tag != der_tag_integer) return false;
  if (take(key, tag, e) != 0 || tag != der_tag_integer) return false;
  cert.modulus = strip_zeros(n);
  cert.exponent = strip_zeros(e);
  return !cert.modulus.empty() && !cert.exponent.empty();
}

}  // namespace

bool der_take_quiet(str& bytes, int& tag, str& contents) {
  if (take(bytes, tag, contents) == 0) return true;
  // Emptying bytes makes a caller's next take fail too, so a loop over elements ends here.
  bytes.clear();
  return false;
}

bool der_take(str& bytes, int& tag, str& contents) {
  int r = take(bytes, tag, contents);
  if (r == 0) return true;
  if (log_enabled(log_web, 4)) {
    if (r < 0)
      log_write(log_web, 4, str("Certificate: Cannot read certificate"),
                str::null);
    else
      log_write(log_web, 4,
                str::format("Certificate: Cannot read %d bytes of certificate",
                            r - 1),
                str::null);
  }
  bytes.clear();
  return false;
}

str der_encode(int tag, const str& contents) {
  str out;
  out += char(tag);
  int n = contents.length();
  // 127 bytes give 7F, 200 give 81 C8 and 300 give 82 01 2C. The longest form has three length
  // bytes, so contents must be shorter than 2^24 bytes; take reads the same range.
  if (n < 128) {
    out += char(n);
  } else if (n < 256) {
    out += char(0x81);
    out += char(n);
  } else if (n < 65536) {
    out += char(0x82);
    out += uint_to_bytes(unsigned(n), 2);
  } else {
    out += char(0x83);
    out += uint_to_bytes(unsigned(n), 3);
  }
  out += contents;
  return out;
}

str der_integer(const str& magnitude) {
  str m = strip_zeros(magnitude);
  // INTEGER is signed, so a set top bit would read as negative: magnitude 80 becomes 02 02 00 80.
  // An empty magnitude is written as zero, 02 01 00.
  if (m.empty() || (m[0] & 0x80)) m = str::x_00 + m;
  return der_encode(der_tag_integer, m);
}

bool x509_read(const str& der, x509_certificate& cert, str& reason) {
  // cert is reset before der is read, so der must not refer to cert.der. After a failure cert
  // holds the fields read up to that point.
  cert = x509_certificate();
  cert.der = der;
  str rest = der, body, tbs, field, algorithm, oid;
  int tag;
  reason = "not a certificate";
  if (take(rest, tag, body) != 0 || tag != der_tag_sequence) return false;
  str tbs_element = body;
  if (take(body, tag, tbs) != 0 || tag != der_tag_sequence) return false;
  // What take removed from body is the element with its header. Cutting it from the input keeps
  // the exact bytes the signature covers; issuer and subject are cut the same way.
  cert.tbs = tbs_element.left(tbs_element.length() - body.length());
  if (take(body, tag, algorithm) != 0 || tag != der_tag_sequence) return false;
  if (take(algorithm, tag, oid) != 0) return false;
  // Another algorithm leaves signature_digest at 0 and does not stop the reading.
  if (oid == oid_sha1_rsa) cert.signature_digest = rsa_digest_sha1;
  if (oid == oid_sha256_rsa) cert.signature_digest = rsa_digest_sha256;
  if (take(body, tag, field) != 0 || tag != der_tag_bit_string || field[0] != 0)
    return false;
  cert.signature = field.substr(1);

  if (take(tbs, tag, field) != 0) return false;
  // The version element [0] is optional and absent in version 1 certificates; when present it is
  // skipped, so field and tag hold the serial number next.
  if (tag == 0xA0 && take(tbs, tag, field) != 0) return false;  // serial
  if (tag != der_tag_integer) return false;
  if (take(tbs, tag, field) != 0 || tag != der_tag_sequence) return false;
  str before = tbs;
  if (take(tbs, tag, field) != 0 || tag != der_tag_sequence) return false;
  cert.issuer = before.left(before.length() - tbs.length());
  str validity, t;
  if (take(tbs, tag, validity) != 0 || tag != der_tag_sequence) return false;
  reason = "unreadable validity dates";
  if (take(validity, tag, t) != 0 || !read_time(tag, t, cert.not_before))
    return false;
  if (take(validity, tag, t) != 0 || !read_time(tag, t, cert.not_after))
    return false;
  reason = "not a certificate";
  before = tbs;
  if (take(tbs, tag, field) != 0 || tag != der_tag_sequence) return false;
  cert.subject = before.left(before.length() - tbs.length());
  cert.common_name = name_common_name(field);
  if (take(tbs, tag, field) != 0 || tag != der_tag_sequence) return false;
  reason = "no RSA public key";
  if (!read_public_key(field, cert)) return false;
  // Skips the optional unique identifiers, [1] and [2], on the way to the extensions, [3].
  while (take(tbs, tag, field) == 0)
    if (tag == 0xA3) read_alt_names(field, cert);
  reason = str::null;
  return true;
}

void root_certificate_names(const str& der, str& name, str& common_name) {
  name.clear();
  common_name.clear();
  str top = der, certificate;
  int tag;
  // Each loop here ends when der_take fails, normally on the used-up rest, and that also writes a
  // log line when level 4 is enabled.
  while (der_take(top, tag, certificate)) {
    if (tag != der_tag_sequence) continue;
    str part;
    while (der_take(certificate, tag, part)) {
      if (tag != der_tag_sequence) continue;
      str element;
      for (int index = 0; der_take(part, tag, element); index++) {
        // In a version 3 certificate elements 0 to 3 are version, serial number, signature
        // algorithm and issuer. Without the version element, index 3 would be the validity.
        if (index != 3 || tag != der_tag_sequence) continue;
        name = der_encode(der_tag_sequence, element);
        str sets = element, set;
        while (der_take(sets, tag, set)) {
          if (tag != der_tag_set) continue;
          str attribute;
          while (der_take(set, tag, attribute)) {
            if (tag != der_tag_sequence) continue;
            str type, text, value;
            int t;
            while (der_take(attribute, t, value)) {
              if (t == der_tag_printable_string || t == der_tag_utf8_string ||
                  t == der_tag_ia5_string)
                text = value;
              if (t == der_tag_oid) type = value;
            }
            // Type and text are compared once the whole attribute is read. A common name in
            // another string type sets common_name to empty.
            if (type == oid_common_name) common_name = text;
          }
        }
      }
    }
  }
}

std::vector<str> pem_certificates(const str& text) {
  std::vector<str> out;
  str rest = text, block;
  bool inside = false;
  while (!rest.empty()) {
    str line = trim(rest.pop_line(), str::lws);
    // With the dashes trimmed, the marker text alone is compared, in either case.
    str marker = trim(line, '-');
    if (marker.equals_nocase("BEGIN CERTIFICATE")) {
      inside = true;
      // A new BEGIN drops a block that was not closed; one still open at the end of the text is
      // dropped as well.
      block.clear();
    } else if (marker.equals_nocase("END CERTIFICATE")) {
      if (inside) out.push_back(base64_decode(block));
      inside = false;
    } else if (inside) {
      block += line;
    }
  }
  return out;
}
