#include "config/prompts.h"
#include "config/schema.h"
#include "config/table.h"
#include "foundation/constants.h"

str moh_file_for(int domain) {
  int row = domains.get(domain, str("moh")).to_int();
  if (row > 0 && mohs.row_exists(row)) {
    str owner = mohs.get(row, str("domain"));
    if (owner.empty() || owner == str(domain, 0))
      return mohs.get(row, str("string"));
  }
  int shared = mohs.find(str("domain"), str::null);
  if (shared) return mohs.get(shared, str("string"));
  return c_file_moh;
}
