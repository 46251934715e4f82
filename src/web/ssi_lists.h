// The list generators that the list-page commands call, owned by the
// administration and the subsystems that hold the data; set at start-up by
// their register functions (register_webadmin, register_web) to the owners'
// functions (their stand-ins until built). Each default returns the empty text
// (or 0). Called under ctrl_run_mutex.
#pragma once

#include <map>
#include <vector>

#include "foundation/str.h"

struct http_session;

typedef std::map<str, str> ssi_word_map;

struct ssi_list_entries {
  str (*html_domain_list)(const str& page, const str& go_page,
                          const str& edit_page);
  str (*html_account_list)(http_session& session, const str& page,
                           const ssi_word_map& values,
                           const ssi_word_map& labels);
  str (*html_page_links)(http_session& session, const str& page);
  str (*get_users_csv)(int domain, const ssi_word_map& labels);
  str (*html_dial_plan_list)(const str& domain, const str& page,
                             const str& edit_page);
  str (*html_dial_plan_rows)(const str& domain, const str& row_template);
  str (*html_dial_plan_entries)(int domain, const str& dial_plan, const str& l1,
                                const str& l2, const str& l3, const str& l4);
  str (*html_buttons_page)(http_session& session, const str& edit_page);
  // The editor rows of a profile of the domain (the session's).
  str (*html_button_rows)(int domain, const str& profile,
                          const std::vector<str>& items);
  // The button profile row of an account.
  int (*button_profile_of)(int account);
  str (*html_trunk_list)(int domain, const str& page, const str& edit_page,
                         bool trunks_allowed);
  str (*html_trunk_rows)(const str& domain, const str& row_template);
  str (*html_adrbook_list)(int domain, int account, const str& search,
                           int max_length, bool shared, const str& page,
                           const str& edit_page);
  str (*html_adrbook_list_personal)(int domain, int account, const str& search,
                                    int max_length, bool shared,
                                    const str& page, const str& edit_page);
  str (*html_call_list)(bool flag, const str& page, int domain);
  // A call history; count and total receive the number of calls and the
  // sum of their durations.
  str (*html_cdr_list)(bool scoped, int domain, int account,
                       bool yesterday_only, int limit, str& count, str& total,
                       bool detailed);
  str (*html_cdr_rows)(int account, const str& page, bool missed_only);
  str (*html_cdr_rows_personal)(int account, const str& page, bool missed_only);
  str (*html_message_list)(int account, const str& page);
  str (*html_message_list_personal)(int account, const str& page);
  // The current calls of an agent group, with delete links when asked.
  str (*acd_calls_html)(int domain, int queue, const str& page,
                        const str& connected, const str& ringing,
                        const str& waiting, bool delete_links);
  // The booking list of the moderator (account id as decimal text); reads
  // and writes the session's variables.
  str (*conference_list_html)(std::map<str, str>& variables, const str& user);
  str (*html_moh_list)(const str& page);
  str (*html_access_list)(const str& page, const str& language);
};

extern ssi_list_entries ssi_lists;
