// The navigation bars of the pages: header1 and header1_v4 (main bar),
// header2 and header2_v4 (bar of sub-pages, with the call queues watched).
#include <set>

#include "config/name_lookups.h"
#include "web/http_request.h"
#include "web/session_language.h"
#include "web/ssi_commands.h"
#include "web/template_loops.h"

namespace {

struct menu_item {
  str name;  // shown text (already translated or a queue's number)
  str href;
  bool current;
};

// NAME/COND split; false when COND is present and does not hold.
bool item_allowed(const ssi_call& c, const str& item, str& name) {
  int slash = item.find(str("/"));
  if (slash < 0) {
    name = item;
    return true;
  }
  name = item.left(slash);
  return evaluate_condition(c.request, item.substr(slash + 1));
}

bool is_current(const ssi_call& c, const str& var, const str& name) {
  const str* v = c.find_variable(var);
  return v && *v == name;
}

str menu_word(const ssi_call& c, const str& name) {
  return translate_for_session(c.request, str("menu"), name);
}

std::vector<menu_item> main_items(const ssi_call& c) {
  std::vector<menu_item> items;
  str var = c.word(1);
  for (int i = 2;; i += 2) {
    str item = c.word(i), href = c.word(i + 1), name;
    if (!item_allowed(c, item, name)) continue;
    if (name.empty() || href.empty()) break;
    items.push_back({menu_word(c, name), href, is_current(c, var, name)});
  }
  return items;
}

bool queue_current(const ssi_call& c, const str& var, const str& number) {
  const str* v = c.find_variable(var);
  if (v && !v->empty()) return false;
  int queue = c.variable_int(str("queue"));
  if (queue == 0) return false;
  return find_account(c.variable_int(str("domain")), number, false) == queue;
}

std::vector<menu_item> sub_items(const ssi_call& c) {
  std::vector<menu_item> items;
  str var = c.word(1);
  str rest = c.rest(2);
  while (!rest.empty()) {
    str item = rest.field(0, ' '), href = rest.field(1, ' '), name;
    if (item.empty() || href.empty()) break;
    rest = rest.field_rest(2, ' ');
    if (!item_allowed(c, item, name)) continue;
    if (item[0] == '$') {
      if (item != "$acds") continue;
      int account = c.variable_int(str("id"));
      if (!is_extension_account(account)) continue;
      str watched = get_extension_setting(account, str("showacd"));
      std::set<str> queues;
      for (int i = 0; !watched.word(i, str::space).empty(); ++i)
        queues.insert(watched.word(i, str::space));
      for (const str& q : queues)
        rest += str::format(" #%s %s?sq=%s", &q, &href, &q);
      continue;
    }
    if (item[0] == '#') {
      str number = name.substr(1);
      items.push_back({number, href, queue_current(c, var, number)});
      continue;
    }
    items.push_back({menu_word(c, name), href, is_current(c, var, name)});
  }
  return items;
}

void write_bar(const ssi_call& c, const std::vector<menu_item>& items,
               const char* bar_name, const char* text_class_name) {
  const str bar(bar_name), text_class(text_class_name);
  bool previous = false;
  for (const menu_item& m : items) {
    str sep(m.current && !previous   ? "sel1"
            : previous && !m.current ? "sel2"
                                     : "sel0");
    str separator = str::format("img/%s_%s.gif", &bar, &sep);
    str background = str::format("img/%s_slice%d.gif", &bar, m.current ? 2 : 1);
    str cls = str::format("%s%d", &text_class, m.current ? 2 : 1);
    c.write(
        str::format("<TD><IMG src=\"%s\"></TD><TD background=\"%s\"><A "
                    "href=\"%s\"><SPAN class=\"%s\"><nobr>%s</nobr></SPAN>"
                    "</A></TD>",
                    &separator, &background, &m.href, &cls, &m.name));
    previous = m.current;
  }
  if (previous) {
    str closing = str::format("img/%s_sel2.gif", &bar);
    c.write(str::format("<TD><IMG src=\"%s\"></TD>", &closing));
  }
}

int cmd_header1(const ssi_call& c) {
  write_bar(c, main_items(c), "main", "menuText");
  return ssi_done;
}
int cmd_header2(const ssi_call& c) {
  write_bar(c, sub_items(c), "sub", "submenuText");
  return ssi_done;
}
int cmd_header1_v4(const ssi_call& c) {
  const std::string gap(30, ' ');
  const std::string format =
      "<td class=\"%s\"><img border=\"0\" src=\"%s\" valign=\"bottom\" "
      "/></td>" +
      gap +
      "<td class=\"%s\"><a class=\"top_nav\" href=\"%s\"><nobr>%s</nobr>"
      "</a></td>" +
      gap + "<td class=\"%s\"><img src=\"%s\" /></td>";
  for (const menu_item& m : main_items(c)) {
    str base = m.href.field(0, '.');
    bool s = m.current;
    str image = str::format(s ? "img/sel_%s.gif" : "img/%s.gif", &base);
    str end_image(s ? "img/sel_tab_end.gif" : "img/tab_end.gif");
    str start(s ? "sel_tab_menu_start" : "tab_menu_start");
    str middle(s ? "sel_tab_menu_middle" : "tab_menu_middle");
    str end(s ? "sel_tab_menu_end" : "tab_menu_end");
    c.write(str::format(format.c_str(), &start, &image, &middle, &m.href,
                        &m.name, &end, &end_image));
  }
  return ssi_done;
}
int cmd_header2_v4(const ssi_call& c) {
  for (const menu_item& m : sub_items(c))
    c.write(
        str::format("<a class=\"subnav\" href=\"%s\"><img "
                    "src=\"img/pointer.png\" height=\"8\" width=\"7\" />"
                    "%s</a>",
                    &m.href, &m.name));
  return ssi_done;
}

}  // namespace

const ssi_entry ssi_menu_commands[] = {{"header1", cmd_header1},
                                       {"header1_v4", cmd_header1_v4},
                                       {"header2", cmd_header2},
                                       {"header2_v4", cmd_header2_v4},
                                       {nullptr, nullptr}};
