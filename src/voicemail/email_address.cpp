// E-mail address parsing and the normal form.
#include "voicemail/email_address.h"

namespace {

const str blanks_and_breaks(" \t\r\n");
const str blanks(" \t");

bool holds_line_break_or_nul(const str& text) {
  for (int i = 0; i < text.length(); ++i)
    if (text[i] == '\r' || text[i] == '\n' || text[i] == 0) return true;
  return false;
}

bool parse_trimmed(const str& raw, str& name, str& address);

// An unquoted text: "name <a>", "name [a]", "<a>", "[a]" or a bare address.
bool parse_unquoted(const str& text, str& name, str& address) {
  char last = static_cast<char>(text[text.length() - 1]);
  if (last == '>' || last == ']') {
    char open = last == '>' ? '<' : '[';
    int i = 0;
    while (i < text.length() && text[i] != static_cast<unsigned char>(open))
      ++i;
    if (i < text.length()) {
      str inner_name;
      if (!parse_trimmed(text.substr(i + 1, text.length() - i - 2), inner_name,
                         address))
        return false;
      name = trim(text.left(i), blanks);
      return true;
    }
  }
  address = text;
  return true;
}

// A text starting with a double quote: the quoted name, then the address.
bool parse_quoted(const str& text, str& name, str& address) {
  str display;
  for (int i = 1; i < text.length(); ++i) {
    char c = static_cast<char>(text[i]);
    if (c == '\\' && i + 1 < text.length()) {
      display += static_cast<char>(text[++i]);
    } else if (c == '"') {
      str ignored;
      if (!parse_trimmed(text.substr(i + 1), ignored, address)) return false;
      name = display;
      return true;
    } else {
      display += c;
    }
  }
  return false;
}

bool parse_trimmed(const str& raw, str& name, str& address) {
  name.clear();
  address.clear();
  str text = trim(raw, blanks_and_breaks);
  if (text.empty()) return false;
  if (text[0] == '"') return parse_quoted(text, name, address);
  return parse_unquoted(text, name, address);
}

}  // namespace

bool parse_email_address(const str& text, str& name, str& address) {
  name.clear();
  address.clear();
  if (holds_line_break_or_nul(text)) return false;
  if (!parse_trimmed(text, name, address)) return false;
  if (address.empty()) {
    name.clear();
    return false;
  }
  return true;
}

str format_email_address(const str& name, const str& address) {
  return name + str("<") + address + str(">");
}

str normalize_email_address(const str& text) {
  str name, address;
  if (!parse_email_address(text, name, address)) return str::null;
  return format_email_address(name, address);
}
