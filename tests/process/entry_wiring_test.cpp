// The start-up fills every entry table of call control with the functions of
// the libraries above it: a fill forgotten in set_hooks() leaves a call type
// without its service or a table on its defaults.
#include <gtest/gtest.h>

#include "callcontrol/feature_entries.h"
#include "callcontrol/phone_entries.h"
#include "callcontrol/record_entries.h"
#include "callcontrol/service_entries.h"
#include "callcontrol/voicemail_entries.h"
#include "features/pickup.h"
#include "foundation/constants.h"
#include "process/hooks.h"
#include "provisioning/presence.h"
#include "records/cdr_record.h"
#include "voicemail/mwi.h"
#include "voicemail/notice_emails.h"
#include "voicemail/trace_email.h"

namespace {

TEST(entry_wiring, every_table_is_filled_at_start_up) {
  set_hooks();
  for (const str* type : {&c_type_attendant, &c_type_caller, &c_type_conference,
                          &c_type_ivrnode, &c_type_hunt, &c_type_hoot,
                          &c_type_acd, &c_type_srvflag, &c_type_starcode}) {
    EXPECT_NE(find_service_entries(*type), nullptr) << type->data();
  }
  EXPECT_EQ(call_features.directed_pickup, &directed_pickup);
  EXPECT_EQ(phone_notices.notify_dialog_state, &notify_dialog_state);
  EXPECT_EQ(call_records.write_cdr, &write_cdr);
  EXPECT_EQ(voicemail_calls.send_mwi, &send_mwi);
  EXPECT_EQ(voicemail_calls.send_trace_email, &send_trace_email);
  EXPECT_EQ(voicemail_calls.send_call_trace_email, &send_call_trace_email);
  EXPECT_EQ(voicemail_calls.send_welcome_email, &send_welcome_email);
}

}  // namespace
