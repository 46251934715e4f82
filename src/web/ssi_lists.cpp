/*
 * Provides the starting contents of ssi_lists, the table of generators through which the list
 * commands produce their HTML or CSV. Until an entry is replaced, its command adds an empty text
 * to the page and needs no null test.
 */
#include "web/ssi_lists.h"

namespace {
str none3(const str&, const str&, const str&) { return str(); }
str none_accounts(http_session&, const str&, const ssi_word_map&,
                  const ssi_word_map&) {
  return str();
}
str none_links(http_session&, const str&) { return str(); }
str none_csv(int, const ssi_word_map&) { return str(); }
str none2(const str&, const str&) { return str(); }
str none_entries(int, const str&, const str&, const str&, const str&,
                 const str&) {
  return str();
}
str none_buttons(int, const str&, const std::vector<str>&) { return str(); }
// With this result button_user goes on to ask for the rows of profile "0".
int none_profile(int) { return 0; }
str none_trunks(int, const str&, const str&, bool) { return str(); }
str none_adrbook(int, int, const str&, int, bool, const str&, const str&) {
  return str();
}
str none_calls(bool, const str&, int) { return str(); }
// Leaves the two reference arguments untouched, so a caller's empty count and total stay empty.
str none_cdr(bool, int, int, bool, int, str&, str&, bool) { return str(); }
str none_rows(int, const str&, bool) { return str(); }
str none_messages(int, const str&) { return str(); }
str none_queue(int, int, const str&, const str&, const str&, const str&, bool) {
  return str();
}
str none_conferences(std::map<str, str>&, const str&) { return str(); }
str none1(const str&) { return str(); }
}  // namespace

// Position alone ties a function to its field. Where fields share a signature, as the two address
// book entries do, a swap would compile and show up only as the wrong list.
ssi_list_entries ssi_lists = {
    none3,         none_accounts,
    none_links,    none_csv,
    none3,         none2,
    none_entries,  none_links,
    none_buttons,  none_profile,
    none_trunks,   none2,
    none_adrbook,  none_adrbook,
    none_calls,    none_cdr,
    none_rows,     none_rows,
    none_messages, none_messages,
    none_queue,    none_conferences,
    none1,         none2,
};
