#include "callcontrol/prompt_list.h"

void add_prompt(str& list, const str& item) {
  if (item.empty()) return;
  if (!list.empty()) list += ' ';
  list += item;
}
