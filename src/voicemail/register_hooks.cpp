/*
 * Connects voicemail to the web and webadmin code through shared hook tables, which one start-up
 * call fills with functions and small adapters.
 */
#include "voicemail/register_hooks.h"

#include "voicemail/email_templates.h"
#include "voicemail/entries.h"
#include "voicemail/message_store.h"
#include "voicemail/smtp_client.h"
#include "web/ssi_hooks.h"
#include "web/web_hooks.h"
#include "webadmin/list_hooks.h"

void register_voicemail() {
  fill_voicemail_entries();
  web_hooks.mailbox_update_mwi = mailbox_update_mwi;
  // The counter is loaded at each call, so a page shows its present value and not the one at
  // start-up.
  ssi_hooks.email_sent_count = [] { return email_sent_count.load(); };
  ssi_hooks.email_failed_count = [] { return email_failed_count.load(); };
  ssi_hooks.email_last_failed = [] { return email_last_failed.load(); };
  ssi_hooks.get_email_template = get_email_template;
  account_list_hooks.mailbox_counts = [](int account, int& fresh, int& heard) {
    message_counts counts;
    mailbox_list_messages(account, counts);
    fresh = counts.fresh;
    heard = counts.saved;
  };
}
