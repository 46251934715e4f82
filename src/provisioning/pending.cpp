// Stand-ins for phone provisioning until that subsystem is built: no ring
// tone file has been read, so the list is empty.
#include "provisioning/ringtones.h"

ringtone_table ringtone_entries;

str substitute_braces(const str& text, const std::map<str, str>&) {
  return text;
}
