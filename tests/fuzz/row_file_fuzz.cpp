// libFuzzer target: loading a table's row file. Whatever the file holds,
// the row it gives is written and loads back with the same values. Runs in a
// working directory of its own below the one it is started in.
#include <sys/stat.h>
#include <unistd.h>

#include "config/table.h"
#include "fuzz_check.h"

namespace {

const str columns[] = {str("alias"), str("domain"), str("type"), str("id"),
                       str("first_name")};
table rows(true);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mkdir("work", 0700);
  fuzz_check(chdir("work") == 0, "a working directory");
  mkdir("users", 0700);
  for (int i = 0; i < 5; i++) rows.add_column(columns[i], i % 2 == 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  unlink("users/2.xml");
  fuzz_put_file("users/1.xml", data, size);
  rows.open(str("users"));
  if (!rows.row_exists(1)) return 0;
  str again = rows.row_file_text(1);
  fuzz_put_file("users/2.xml", reinterpret_cast<const uint8_t*>(again.data()),
                again.length());
  rows.load_row(2);
  fuzz_check(rows.row_exists(2), "a written row loads back");
  for (const str& c : columns)
    fuzz_check(rows.get(1, c) == rows.get(2, c),
               "a written value loads back the same");
  return 0;
}
