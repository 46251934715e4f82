// The address-book lists and form and the music-on-hold form.
// html_adrbook_list, html_adrbook_list_personal and load_adrbook_form are
// declared in webadmin/list_pages.h. Caller holds ctrl_run_mutex.
#pragma once

struct http_session;

// "moh_id", "moh_name", "moh_type", "moh_file", "moh_domain" from the mohs
// row; all empty for row 0 or a missing row ("moh_id" keeps a non-zero
// row).
void load_moh_form(http_session& session, int row);
