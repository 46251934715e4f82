#include "records/rates.h"

#include "config/schema.h"

bool rates_enabled(int trunk) {
  return trunk > 0 && rates.count(col_trunk, str(trunk, 1)) > 0;
}
