// Small pieces the list pages share: a row template expander, the paging
// links of the account list, form controls and the level display. Every
// function returns a new text; callers hold ctrl_run_mutex (tables are
// read).
#pragma once

#include "foundation/str.h"

struct http_session;

// Aliases per page of the account list.
constexpr int account_page_size = 25;

// The template with "$1" replaced by first, "$2" by second and "$$" by one
// "$"; "$" before any other character and a "$" at the end vanish with that
// character. Values go in as they stand (callers escape them).
str expand_row_template(const str& tmpl, const str& first, const str& second);

// One link per 25 aliases of the session's "domain" in the account index:
// "<A href="PAGE?skip=I">FIRST...LAST</A>" (one name on a last page of a
// single alias), separated by blanks; display texts escaped. Empty for a
// domain without an index entry.
str html_page_links(http_session& session, const str& page);

// The first position of the account list: the session's "skip", 0 when it
// is negative or not a number.
int account_list_start(http_session& session);

// A linear level (full scale 4096) as " (-X.Y)" decibels below full scale;
// an empty text stays empty, a text that is no number reads as 0.
str format_level_db(const str& level);
// Entry k (0 to 257) of the level table, in 1/20000 decibels: k/256 of full
// scale for k from 1, the floor for 0.
int level_db_entry(int k);

// "<option value="V" selected>TEXT</option>" CR LF, " selected" when
// current equals value; value and text escaped.
str html_option(const str& value, const str& text, const str& current);

// "<input name="N" value="V" class="C">", each escaped for an attribute.
str html_input(const str& name, const str& value, const str& css_class);
