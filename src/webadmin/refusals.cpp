#include "webadmin/refusals.h"

#include "foundation/log.h"

void note_refusal(http_session& session, const char* kind, const str& item) {
  session.variable(str("refused")) = str(kind);
  session.variable(str("refused_item")) = item;
}

void refuse_column(http_session& session, const str& column) {
  if (log_enabled(log_web, 5))
    log_write(log_web, 5,
              str::format("Column %s cannot be set at this level", &column),
              str::null);
  note_refusal(session, "column", column);
}
