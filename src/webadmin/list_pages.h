// The list generators and form loaders of the administration's pages, which
// the page template commands call through ssi_lists. Each returns the HTML
// it generates (table rows, links or a CSV text); page is the name of the
// page being expanded, which the links lead back to. Caller holds
// ctrl_run_mutex.
#pragma once

#include <map>
#include <vector>

#include "foundation/str.h"

struct http_session;

typedef std::map<str, str> list_word_map;

str html_domain_list(const str& page, const str& go_page, const str& edit_page);
// values: column to shown value; labels: column to translated heading.
str html_account_list(http_session& session, const str& page,
                      const list_word_map& values, const list_word_map& labels);
str html_page_links(http_session& session, const str& page);
str get_users_csv(int domain, const list_word_map& labels);
str html_dial_plan_list(const str& domain, const str& page,
                        const str& edit_page);
str html_dial_plan_rows(const str& domain, const str& row_template);
str html_dial_plan_entries(int domain, const str& dial_plan, const str& l1,
                           const str& l2, const str& l3, const str& l4);
str html_buttons_page(http_session& session, const str& edit_page);
// Only a profile of the domain is shown (and its derived columns written).
str html_button_rows(int domain, const str& profile,
                     const std::vector<str>& items);
str html_trunk_list(int domain, const str& page, const str& edit_page,
                    bool trunks_allowed);
str html_trunk_rows(const str& domain, const str& row_template);
str html_adrbook_list(int domain, int account, const str& search,
                      int max_length, bool shared, const str& page,
                      const str& edit_page);
str html_adrbook_list_personal(int domain, int account, const str& search,
                               int max_length, bool shared, const str& page,
                               const str& edit_page);
str html_call_list(bool flag, const str& page, int domain);
str html_cdr_rows(int account, const str& page, bool missed_only);
str html_cdr_rows_personal(int account, const str& page, bool missed_only);
str html_message_list(int account, const str& page);
str html_message_list_personal(int account, const str& page);
str html_moh_list(const str& page);
str html_access_list(const str& page, const str& language);

// Fill the session's form variables from the trunks / address-book row.
void load_trunk_form(http_session& session, int trunk);
void load_adrbook_form(http_session& session, int row);
