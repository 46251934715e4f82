// libFuzzer target: the delimited-text readers and the separator guess. Records
// and fields are cut off the front until nothing is left, each step taking at
// least one byte.
#include "config/csv.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  char separator = ",;\t|"[data[0] % 4];
  str buffer(data + 1, int(size - 1));
  char detected = csv_detect_separator(buffer);
  fuzz_check(detected == '\t' || detected == ',' || detected == ';',
             "a detected separator is tab, ',' or ';'");
  while (!buffer.empty()) {
    int before = buffer.length();
    str record = csv_next_line(buffer, separator);
    fuzz_check(buffer.length() < before, "each record takes bytes");
    fuzz_check(record.length() <= before, "a record is part of the buffer");
    while (!record.empty()) {
      int left = record.length();
      str field = csv_next_field(record, separator);
      fuzz_check(record.length() < left, "each field takes bytes");
      fuzz_check(field.length() <= left, "a field is part of the record");
    }
  }
  return 0;
}
