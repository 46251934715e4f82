#include "web/session_language.h"

#include "web/dictionary.h"
#include "web/http_request.h"

namespace {
const str english("en");

str session_language(http_request& request) {
  if (!request.has_session()) return english;
  str& l = request.session->second.variable(str("langsel"));
  return l.empty() ? english : l;
}
}  // namespace

str translate_for_session(http_request& request, const str& page,
                          const str& item) {
  return lookup_dictionary(page, item, session_language(request));
}

bool session_language_is(http_request& request, const str& language) {
  return session_language(request) == language;
}
