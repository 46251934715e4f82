/*
 * Gives web_hooks its start values, so the web server can call each entry without a null test
 * before a library has registered. Most of these functions return an empty string; message waiting
 * does nothing, the form entry just serves its page, and the SOAP entry answers 501.
 */
#include "web/web_hooks.h"

#include "web/http_request.h"

namespace {

void serve_form_page(http_request& request, const str& page,
                     std::map<str, str>&) {
  request.serve_page(page, str());
}
str empty2(const str&, const str&) { return str(); }
str empty_suggest(const str&, const str&, const str&, const str&) {
  return str();
}
str empty_acd(int, http_session&) { return str(); }
str empty_acd_calls(int, http_session&, const str&, const str&, const str&,
                    const str&) {
  return str();
}
str empty_token(int, const str&, const str&) { return str(); }
str empty_poll(int, const str&, const str&, long_poll_request&) {
  return str();
}
str empty_account(int, const str&) { return str(); }
str empty_dnd(int) { return str(); }
str empty_im(const str&, int, long_poll_request&) { return str(); }
str empty_list(const str&, const str&, const str&, long_poll_request&) {
  return str();
}
void no_mwi(int) {}
str no_graph() { return str(); }
str no_trunk_graph(const str&) { return str(); }
// No SOAP interface: 501 "Not Implemented", nothing done.
void no_soap(const str&, int& status, str& reason, str& response,
             http_session*) {
  status = 501;
  reason = str("Not Implemented");
  response.clear();
}

}  // namespace

// Filled by position, so the order must follow the members of web_entries. Neighbours with the
// same signature, such as the three empty2 entries, could be swapped without a compile error.
web_entries web_hooks = {
    serve_form_page, empty2,          empty2,      empty2,        empty_suggest,
    empty_acd,       empty_acd_calls, empty_token, empty_account, empty_account,
    empty_dnd,       empty_poll,      empty_im,    empty_list,    no_mwi,
    no_graph,        no_trunk_graph,  no_graph,    no_soap,
};
