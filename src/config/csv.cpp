#include "config/csv.h"

namespace {

bool line_break(unsigned char c) { return c == '\r' || c == '\n'; }

bool separator_byte(unsigned char c) {
  return c == '\t' || c == ',' || c == ';';
}

}  // namespace

char csv_detect_separator(const str& text) {
  int n = text.length();
  if (n > 0 && text[0] == '"') {
    for (int j = 2; j < n; j++) {
      unsigned char c = text[j];
      if (c == '\n') return ';';
      if (text[j - 1] != '"' || text[j - 2] == '\\') continue;
      return separator_byte(c) ? static_cast<char>(c) : ';';
    }
    return ';';
  }
  for (int i = 0; i < n; i++) {
    unsigned char c = text[i];
    if (c == '\n') return ';';
    if (separator_byte(c)) return static_cast<char>(c);
  }
  return ';';
}

str csv_next_line(str& buffer, char) {
  int n = buffer.length();
  bool quoted = false;
  int end = n;
  for (int i = 0; i < n; i++) {
    unsigned char c = buffer[i];
    if (c == '\n' && !quoted) {
      end = i;
      break;
    }
    if (c == '"') {
      if (buffer[i + 1] == '"' && i + 1 < n) {
        i++;
        continue;
      }
      quoted = !quoted;
    }
  }
  str record = buffer.left(end);
  buffer = end < n ? buffer.substr(end + 1) : str();
  int a = 0, b = record.length();
  while (a < b && line_break(record[a])) a++;
  while (b > a && line_break(record[b - 1])) b--;
  return record.substr(a, b - a);
}

str csv_next_field(str& record, char separator) {
  int n = record.length();
  if (n == 0) return str();
  unsigned char sep = static_cast<unsigned char>(separator);
  if (record[0] == '"') {
    str field;
    int i = 1;
    bool closed = false;
    while (i < n) {
      unsigned char c = record[i];
      if (c == '"') {
        if (i + 1 < n && record[i + 1] == '"') {
          field.append('"');
          i += 2;
          continue;
        }
        closed = true;
        i++;
        break;
      }
      field.append(static_cast<char>(c));
      i++;
    }
    if (!closed) {
      record = str();
      return field;
    }
    while (i < n && record[i] != sep) i++;
    record = i < n ? record.substr(i + 1) : str();
    return field;
  }
  for (int i = 0; i < n; i++) {
    if (record[i] == sep) {
      str field = record.left(i);
      record = record.substr(i + 1);
      return field;
    }
  }
  str field = record;
  record = str();
  return field;
}

str csv_quote(const str& field, char separator) {
  if (!field.contains(separator) && !field.contains('"')) return field;
  str out("\"");
  for (int i = 0; i < field.length(); i++) {
    char c = static_cast<char>(field[i]);
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}
