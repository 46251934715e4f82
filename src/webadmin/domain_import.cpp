#include "webadmin/domain_import.h"

#include "config/domain_export.h"
#include "config/name_lookups.h"
#include "config/recording_files.h"
#include "config/schema.h"
#include "config/tar.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "foundation/xml.h"
#include "web/http_session.h"
#include "webadmin/accounts.h"

namespace {

str decimal(int n) { return str(n, 1); }

const str e_domain("domain");
const str e_domains("domains");
const str e_adrbook("adrbook");
const str e_users("users");
const str e_dial_plan("dial_plan");
const str e_dial_plan_entry("dial_plan_entry");
const str e_trunks("trunks");
const str e_button_list("button_list");
const str e_buttons("buttons");
const str e_messages("messages");
const str e_primary("primary");
const str e_alias("alias");
const str e_pd("pd");
const str e_ad("ad");
const str e_body("body");

void read_columns_n(const str& text, row_values& columns, const str* n1,
                    std::vector<str>* l1, const str* n2, std::vector<str>* l2) {
  columns.clear();
  str rest = text;
  while (!rest.empty()) {
    xml_element child(xml_pop_element(rest), false);
    str name = child.name();
    if (name.empty()) continue;
    if (n1 && name == *n1)
      l1->push_back(child.raw_content());
    else if (n2 && name == *n2)
      l2->push_back(child.raw_content());
    else
      columns[name] = child.content();
  }
}

// A new row of the table holding the columns, with one reference set, saved.
int add_row(table& t, const row_values& columns, const str& reference,
            const str& value) {
  int row = t.new_row(true);
  t.set_row(row, columns);
  t.set(row, reference, value, true, true);
  return row;
}

// "a" + " " + "b" for the prepending (front) and appending texts.
void put_front(str& list, const str& text) {
  if (list.empty())
    list = text;
  else
    list = text + str(" ") + list;
}
void put_back(str& list, const str& text) {
  if (!list.empty()) list += ' ';
  list += text;
}

std::vector<str> decoded_words(const str& text) {
  std::vector<str> words;
  for (const str& w : split_to_list(text, ' '))
    words.push_back(decode_list_text(w));
  return words;
}

// The trunk of the domain with that name; 0 when none.
int domain_trunk(const str& name, const str& d) {
  if (name.empty()) return 0;
  return trunks.find2(col_name, name, col_domain, d);
}

// The dial plan of the domain with that name, else a global one; 0 when none.
int named_dial_plan(const str& name, const str& d) {
  if (name.empty()) return 0;
  int p = dial_plan.find2(col_name, name, col_domain, d);
  if (p == 0) p = dial_plan.find2(col_name, name, col_global, str::t);
  return p;
}

void log_import(const char* fmt, const str& arg) {
  if (log_enabled(log_general, 0))
    log_write(log_general, 0, str::format(fmt, &arg), str::null);
}

void import_extension(int account, row_values& columns,
                      const std::vector<str>& message_texts,
                      const std::vector<str>& adrbook_texts,
                      const member_map& members, const str& d) {
  str a = decimal(account);
  int x = extensions.new_row(false);
  users.set(account, col_id, decimal(x), true, true);

  auto content_of = [&](const str& number) -> str {
    auto it = members.find(number);
    return it == members.end() ? str::null : it->second;
  };

  str name_use = columns[col_name_use];
  if (!name_use.empty()) {
    str content = content_of(name_use);
    if (!content.empty() && write_file(content, name_recording_file(account)))
      columns[col_name_use] = str::t;
  }

  str active = columns[col_personal];
  std::vector<str> kept;
  str chosen;
  int k = 0;
  for (const str& word : split_to_list(columns[col_personal_greetings], ' ')) {
    k++;
    str content = content_of(word);
    if (content.empty()) continue;
    str path = personal_greeting_file(account, decimal(k));
    if (!write_file(content, path)) continue;
    kept.push_back(decimal(k));
    if (word == active || chosen.empty()) chosen = path;
  }
  columns[col_personal_greetings] = join_list(kept);
  columns[col_personal] = chosen;
  extensions.set_row(x, columns);
  extensions.save_row(x, true);

  for (const str& text : message_texts) {
    row_values m;
    read_columns(text, m);
    int row = messages.new_row(false);
    store_recording(col_filename, m, members,
                    str::format("recordings/msg%d.wav", row));
    m[col_user] = a;
    messages.set_row(row, m);
    messages.save_row(row, true);
  }
  for (const str& text : adrbook_texts) {
    row_values e;
    read_columns(text, e);
    int row = adrbook.new_row(false);
    e[col_user] = a;
    e[col_domain] = d;
    adrbook.set_row(row, e);
    adrbook.save_row(row, true);
  }
}

}  // namespace

void read_columns(const str& text, row_values& columns) {
  read_columns_n(text, columns, nullptr, nullptr, nullptr, nullptr);
}

void read_columns(const str& text, row_values& columns, const str& name1,
                  std::vector<str>& list1) {
  read_columns_n(text, columns, &name1, &list1, nullptr, nullptr);
}

void read_columns(const str& text, row_values& columns, const str& name1,
                  std::vector<str>& list1, const str& name2,
                  std::vector<str>& list2) {
  read_columns_n(text, columns, &name1, &list1, &name2, &list2);
}

bool store_recording(const str& column, row_values& columns,
                     const member_map& members, const str& path) {
  auto c = columns.find(column);
  if (c == columns.end() || c->second.empty()) return false;
  auto m = members.find(c->second);
  if (m == members.end() || m->second.empty()) return false;
  if (!write_file(m->second, path)) return false;
  c->second = path;
  return true;
}

void import_account(int domain, const str& text, const member_map& members,
                    std::set<int>& colines_rows) {
  str d = decimal(domain);
  http_session session;
  session.level = level_system_admin;
  session.variables[e_domain] = d;

  str names, displays, body, epid, type;
  row_values columns;
  str rest = text;
  while (!rest.empty()) {
    xml_element child(xml_pop_element(rest), false);
    str name = child.name();
    if (name.empty()) continue;
    // Names and displays stay raw until they are split into words.
    if (name == e_primary)
      put_front(names, child.raw_content());
    else if (name == e_alias)
      put_back(names, child.raw_content());
    else if (name == e_pd)
      put_front(displays, child.raw_content());
    else if (name == e_ad)
      put_back(displays, child.raw_content());
    else if (name == e_body)
      body = child.raw_content();
    else if (name == col_epid)
      epid = child.content();
    else {
      columns[name] = child.content();
      if (name == col_type) type = columns[name];
    }
  }

  // The displays are the names as they were typed; an empty display among
  // them would shift the rest, so the names are used then.
  std::vector<str> name_list = decoded_words(names);
  std::vector<str> display_list = decoded_words(displays);
  const std::vector<str>& given =
      !display_list.empty() &&
              (name_list.empty() || display_list.size() == name_list.size())
          ? display_list
          : name_list;
  int account = create_account(session, given, type);
  if (account == 0) return;

  users.set_row(account, columns);
  if (!epid.empty() && users.find(col_epid, epid) == 0)
    users.set(account, col_epid, epid, false, false);

  row_values b;
  std::vector<str> message_texts, adrbook_texts;
  read_columns(body, b, e_messages, message_texts, e_adrbook, adrbook_texts);

  if (type == t_extensions) {
    import_extension(account, b, message_texts, adrbook_texts, members, d);
    return;
  }
  if (!(type == t_acds || type == t_attendants || type == t_ivrnodes ||
        type == t_colines || type == t_callingcards || type == t_conferences ||
        type == t_hoots || type == t_hunts || type == t_srvflags)) {
    log_import("Cannot load type %s", type);
    users.save_row(account, true);
    return;
  }
  table& t = config_table_by_name(type);
  int row = t.new_row(false);
  users.set(account, col_id, decimal(row), true, true);
  if (type == t_acds) {
    static const str* const wavfiles[] = {
        &col_wavfile0, &col_wavfile1, &col_wavfile2, &col_wavfile3,
        &col_wavfile4, &col_wavfile5, &col_wavfile6, &col_wavfile7,
        &col_wavfile8, &col_wavfile9};
    for (int i = 0; i < 10; i++)
      store_recording(*wavfiles[i], b, members,
                      str::format("recordings/acd%d_%d.wav", i, row));
    str moh = b[col_moh];
    if (!moh.empty()) {
      int m = mohs.find(col_name, moh);
      if (m) b[col_moh] = decimal(m);
    }
  } else if (type == t_attendants) {
    static const str* const wfs[] = {&col_wf1, &col_wf2, &col_wf3, &col_wf4,
                                     &col_wf5};
    store_recording(col_wavfile, b, members,
                    str::format("recordings/att%d.wav", row));
    for (int i = 0; i < 5; i++)
      store_recording(*wfs[i], b, members,
                      str::format("recordings/att%d_%d.wav", i + 1, row));
  } else if (type == t_ivrnodes) {
    store_recording(col_wavfile, b, members,
                    str::format("recordings/ivr%d.wav", row));
  } else if (type == t_colines) {
    colines_rows.insert(row);
  }
  t.set_row(row, b);
  t.save_row(row, true);
}

void import_domain(int domain, const str& archive) {
  member_map members;
  tar_read_members(archive, members);
  str d = decimal(domain);
  str old_name = domains.get(domain, col_name);
  auto doc = members.find(str("domain.xml"));

  std::vector<int> entries, button_rows;
  std::set<int> coline_rows;
  xml_element root(doc == members.end() ? str::null : doc->second, true);
  if (root.name() == e_domain) {
    str rest = root.raw_content();
    while (!rest.empty()) {
      xml_element child(xml_pop_element(rest), false);
      str name = child.name();
      row_values columns;
      if (name == e_domains) {
        read_columns(child.raw_content(), columns);
        domains.set_row(domain, columns);
        domains.save_row(domain, true);
      } else if (name == e_adrbook) {
        read_columns(child.raw_content(), columns);
        add_row(adrbook, columns, col_domain, d);
      } else if (name == e_users) {
        import_account(domain, child.raw_content(), members, coline_rows);
      } else if (name == e_dial_plan) {
        std::vector<str> children;
        read_columns(child.raw_content(), columns, e_dial_plan_entry, children);
        int p = add_row(dial_plan, columns, col_domain, d);
        for (const str& text : children) {
          read_columns(text, columns);
          entries.push_back(
              add_row(dial_plan_entry, columns, col_id, decimal(p)));
        }
      } else if (name == e_trunks) {
        read_columns(child.raw_content(), columns);
        add_row(trunks, columns, col_domain, d);
      } else if (name == e_button_list) {
        std::vector<str> children;
        read_columns(child.raw_content(), columns, e_buttons, children);
        int l = add_row(button_lists, columns, col_domain, d);
        for (const str& text : children) {
          read_columns(text, columns);
          button_rows.push_back(
              add_row(buttons, columns, col_profile, decimal(l)));
        }
      }
    }
  }

  // References by name back to row numbers.
  auto trunk_by_name = [&](table& t, int row) {
    int trunk = domain_trunk(t.get(row, col_trunk), d);
    if (trunk) t.set(row, col_trunk, decimal(trunk), true, true);
  };
  for (int e : entries) trunk_by_name(dial_plan_entry, e);
  for (int b : button_rows) {
    int account = find_account(domain, buttons.get(b, col_user), false);
    buttons.set(b, col_user, account ? decimal(account) : str::null, true,
                true);
  }
  for (int c : coline_rows) trunk_by_name(colines, c);
  for (int u : users.select(col_domain, d, table::all, 0, false)) {
    int p = named_dial_plan(users.get(u, col_dial_plan), d);
    if (p) users.set(u, col_dial_plan, decimal(p), true, true);
  }
  int p = named_dial_plan(domains.get(domain, col_default_dialplan), d);
  if (p) domains.set(domain, col_default_dialplan, decimal(p), true, true);
  str moh = domains.get(domain, col_moh);
  if (!moh.empty()) {
    int m = mohs.find(col_name, moh);
    if (m) domains.set(domain, col_moh, decimal(m), true, true);
  }
  domains.set(domain, col_name, old_name, true, true);
}
