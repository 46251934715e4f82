// The button profile pages: html_buttons_page and html_button_rows are
// declared in webadmin/list_pages.h. Caller holds ctrl_run_mutex.
#pragma once

#include <vector>

#include "foundation/str.h"

// The three cells of one button: "a"+row position, "b"+row type select
// (options "VALUE LABEL", the type's selected), "c"+row parameter; values
// escaped.
str html_button_row(int row, const str& number, const str& type,
                    const str& parameter, const std::vector<str>& options);
