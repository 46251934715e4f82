// Entries of the template commands into the libraries above the web server
// (media, registrar, process, voicemail, administration), set at start-up
// by the owners' register functions (register_<library>) to the owners'
// functions (their stand-ins until built). Each default returns the empty text
// (or 0, or does nothing), so a page shows nothing in its place. Called under
// ctrl_run_mutex on the connection's thread.
#pragma once

#include <map>

#include "foundation/str.h"

struct http_session;

struct ssi_entries {
  // Status values of other subsystems.
  str (*wav_cache_status)();
  str (*registration_status_list)();
  int (*trunk_usage_max)(const str& trunk);
  int (*total_usage_max)();
  int (*email_sent_count)();
  int (*email_failed_count)();
  int (*email_last_failed)();
  // The e-mail template of a domain row (0: the global one).
  str (*get_email_template)(int domain, const str& name);
  // Form loaders of the administration: fill the session's form variables
  // from the trunk / address-book row.
  void (*load_trunk_form)(http_session& session, int trunk);
  void (*load_adrbook_form)(http_session& session, int row);
  // An agent group's statistics into the variables (the session's).
  void (*acd_statistics)(int queue, std::map<str, str>& variables, bool daily,
                         bool calls);
  // A trunk's rates, one line per rate.
  str (*rates_export_csv)(int trunk);
  // Selection controls of other subsystems: the whole select element.
  str (*dialplan_select_html)(http_session& session, const str& setting,
                              const str& label, const str& language);
  str (*ringtone_select_html)(http_session& session, const str& setting,
                              const str& label, const str& language);
  str (*conference_select_html)(int conference, const str& name,
                                const str& label);
  // Account operations of the administration.
  void (*delete_account_alias)(int alias);
  str (*registrations_html)(int account, const str& page, const str& l1,
                            const str& l2, const str& l3, const str& l4,
                            const str& l5, const str& l6);
};

extern ssi_entries ssi_hooks;
