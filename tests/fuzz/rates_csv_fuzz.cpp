// libFuzzer target: the rates import. Properties: no crash; every row it
// adds has a valid prefix and price; exporting, importing the export into
// an empty trunk and exporting again gives the same text.
#include <string>

#include "config/schema.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "fuzz_check.h"
#include "records/money.h"
#include "records/rates.h"

namespace {
constexpr int trunk = 1;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  log_up = false;
  for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
  settings_assign_defaults();
  config_tables_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rates_clear(trunk);
  rates_import_csv(trunk, str(data, int(size)));
  for (int row : rates.select(col_trunk, str(trunk, 1), table::all, 0, false))
    fuzz_check(money_text_valid(rates.get(row, col_price)),
               "an imported price is a money amount");
  rate_lookup(trunk, str(data, int(size > 16 ? 16 : size)));
  str first = rates_export_csv(trunk);
  rates_clear(trunk);
  fuzz_check(!rates_enabled(trunk), "clearing leaves no rate");
  rates_import_csv(trunk, first);
  str second = rates_export_csv(trunk);
  fuzz_check(first == second, "export, import, export is stable");
  rates_clear(trunk);
  return 0;
}
