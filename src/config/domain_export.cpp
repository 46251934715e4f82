#include "config/domain_export.h"

#include <vector>

#include "config/account_lookups.h"
#include "config/recording_files.h"
#include "config/schema.h"
#include "config/tar.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "foundation/xml.h"

namespace {

str decimal(int n) { return str(n, 1); }

// The name column of the row that a reference column points to; empty when
// it points to no row.
str referenced_name(table& t, const str& reference) {
  return t.get(reference.to_int(), col_name);
}

void add_to_list(str& list, const str& text) {
  if (!list.empty()) list += ' ';
  list += encode_list_text(text);
}

void remove_columns(row_values& row,
                    std::initializer_list<const str*> columns) {
  for (const str* c : columns) row.erase(*c);
}

struct exporter {
  str doc;
  recording_map recordings;
  int next_number = 1;

  void attach(const str& column, row_values& row) {
    auto it = row.find(column);
    attach_recording(it == row.end() ? str::null : it->second, column, row,
                     recordings, next_number);
  }

  void extension_body(int account, int id) {
    row_values r;
    extensions.get_row(id, r);
    remove_columns(
        r, {&col_dial_plan, &col_email_status, &col_vm_indicator, &col_dnd,
            &col_agent_login, &col_call_return, &col_call_redial, &col_avail,
            &col_pbody, &col_ptag, &col_ptype, &col_active_calls});
    if (r[col_name_use] == str::t)
      attach_recording(name_recording_file(account), col_name_use, r,
                       recordings, next_number);
    else
      r.erase(col_name_use);

    str active = r[col_personal];
    str numbers, active_number;
    for (const str& greeting : split_to_list(r[col_personal_greetings], ' ')) {
      str path = personal_greeting_file(account, greeting);
      str content = tar_name_is_safe(path) ? read_file(path, true) : str::null;
      if (content.empty()) continue;
      str number = decimal(next_number++);
      recordings[number] = content;
      if (!numbers.empty()) numbers += ' ';
      numbers += number;
      if (path == active) active_number = number;
    }
    r[col_personal_greetings] = numbers;
    r[col_personal] = active_number;

    doc += "<body>";
    doc += write_xml_element(r, str::null);
    str a = decimal(account);
    for (int row : adrbook.select(col_user, a, table::all, 0, false)) {
      row_values e;
      adrbook.get_row(row, e);
      remove_columns(e, {&col_user, &col_domain});
      doc += write_xml_element(e, t_adrbook);
    }
    for (int row : messages.select(col_user, a, table::all, 0, false)) {
      row_values m;
      messages.get_row(row, m);
      attach(col_filename, m);
      m.erase(col_user);
      doc += write_xml_element(m, t_messages);
    }
    doc += "</body>";
  }

  // The body of a non-extension type; false for a type without a table.
  bool other_body(const str& type, int id) {
    static const str* const wavfiles[] = {
        &col_wavfile0, &col_wavfile1, &col_wavfile2, &col_wavfile3,
        &col_wavfile4, &col_wavfile5, &col_wavfile6, &col_wavfile7,
        &col_wavfile8, &col_wavfile9};
    static const str* const wfs[] = {&col_wavfile, &col_wf1, &col_wf2,
                                     &col_wf3,     &col_wf4, &col_wf5};
    row_values r;
    if (type == t_acds) {
      acds.get_row(id, r);
      remove_columns(r, {&col_last_state, &col_usage});
      for (const str* c : wavfiles) attach(*c, r);
      r[col_moh] = referenced_name(mohs, r[col_moh]);
    } else if (type == t_attendants) {
      attendants.get_row(id, r);
      for (const str* c : wfs) attach(*c, r);
    } else if (type == t_ivrnodes) {
      ivrnodes.get_row(id, r);
      attach(col_wavfile, r);
    } else if (type == t_colines) {
      colines.get_row(id, r);
      remove_columns(r, {&col_user, &col_ts, &col_call});
      r[col_trunk] = referenced_name(trunks, r[col_trunk]);
    } else if (type == t_callingcards || type == t_conferences ||
               type == t_hoots || type == t_hunts || type == t_srvflags) {
      config_table_by_name(type).get_row(id, r);
    } else {
      return false;
    }
    doc += write_xml_element(r, str("body"));
    return true;
  }

  void account(int a) {
    str primary = user_alias_name(a);
    row_values r;
    users.get_row(a, r);
    str type = r[col_type];
    int id = r[col_id].to_int();
    remove_columns(r, {&col_alias, &col_domain, &col_id});
    r[col_dial_plan] = referenced_name(dial_plan, r[col_dial_plan]);
    doc += "<users>";
    doc += write_xml_element(r, str::null);

    str primary_display, names, displays;
    for (int row :
         user_alias.select(col_user, decimal(a), table::all, 0, false)) {
      str name = user_alias.get(row, col_name);
      str display = user_alias.get(row, col_display);
      if (name == primary) {
        primary_display = display;
      } else {
        add_to_list(names, name);
        add_to_list(displays, display);
      }
    }
    doc += "<primary>";
    doc += encode_list_text(primary);
    doc += "</primary><pd>";
    doc += encode_list_text(primary_display);
    doc += "</pd>";
    if (!names.empty()) {
      doc += "<alias>";
      doc += names;
      doc += "</alias><ad>";
      doc += displays;
      doc += "</ad>";
    }

    if (type == t_extensions) {
      extension_body(a, id);
    } else if (!other_body(type, id)) {
      if (log_enabled(log_general, 0))
        log_write(log_general, 0,
                  str::format("Cannot serialize type %s", &type), str::null);
    }
    doc += "</users>";
  }
};

}  // namespace

str encode_list_text(const str& text) {
  str escaped = xml_escape(text);
  if (!escaped.contains(' ')) return escaped;
  str out;
  for (int i = 0; i < escaped.length(); i++) {
    if (escaped[i] == ' ')
      out += "&#32;";
    else
      out += static_cast<char>(escaped[i]);
  }
  return out;
}

str decode_list_text(const str& text) {
  str spaced;
  const str blank("&#32;");
  str rest = text;
  for (int at = rest.find(blank); at >= 0; at = rest.find(blank)) {
    spaced += rest.left(at);
    spaced += ' ';
    rest = rest.substr(at + blank.length());
  }
  spaced += rest;
  return xml_unescape(spaced);
}

str write_xml_element(const row_values& row, const str& tag) {
  str out;
  if (!tag.empty()) {
    out += '<';
    out += tag;
    out += '>';
  }
  for (const auto& c : row) {
    if (c.second.empty()) continue;
    out += '<';
    out += c.first;
    out += '>';
    out += xml_escape(c.second);
    out += "</";
    out += c.first;
    out += '>';
  }
  if (!tag.empty()) {
    out += "</";
    out += tag;
    out += '>';
  }
  return out;
}

void attach_recording(const str& path, const str& column, row_values& row,
                      recording_map& recordings, int& next_number) {
  str content;
  if (!path.empty()) {
    if (tar_name_is_safe(path))
      content = read_file(path, true);
    else if (log_enabled(log_general, 2))
      log_write(log_general, 2,
                str::format("Domain export: Leaving out recording %s outside "
                            "the working directory",
                            &path),
                str::null);
  }
  if (content.empty()) {
    row.erase(column);
    return;
  }
  str number(next_number++, 1);
  recordings[number] = content;
  row[column] = number;
}

str export_domain(int domain) {
  exporter x;
  str d = decimal(domain);
  x.doc = "<?xml version=\"1.0\"?>\r\n<domain>";

  row_values r;
  domains.get_row(domain, r);
  r[col_default_dialplan] = referenced_name(dial_plan, r[col_default_dialplan]);
  r[col_moh] = referenced_name(mohs, r[col_moh]);
  x.doc += write_xml_element(r, t_domains);

  for (int row : domain_alias.select(col_domain, d, table::all, 0, false)) {
    x.doc += "<alias>";
    x.doc += encode_list_text(domain_alias.get(row, col_name));
    x.doc += "</alias>";
  }
  for (int row : adrbook.select2(col_domain, d, col_user, str::null, table::all,
                                 0, false)) {
    row_values e;
    adrbook.get_row(row, e);
    remove_columns(e, {&col_user, &col_domain});
    x.doc += write_xml_element(e, t_adrbook);
  }
  for (int a : users.select(col_domain, d, table::all, 0, false)) x.account(a);
  for (int row : trunks.select(col_domain, d, table::all, 0, false)) {
    row_values t;
    trunks.get_row(row, t);
    remove_columns(t, {&col_domain, &col_uuid, &col_status, &col_minor});
    x.doc += write_xml_element(t, t_trunks);
  }
  for (int p : dial_plan.select(col_domain, d, table::all, 0, false)) {
    row_values plan;
    dial_plan.get_row(p, plan);
    plan.erase(col_domain);
    x.doc += "<dial_plan>";
    x.doc += write_xml_element(plan, str::null);
    for (int row :
         dial_plan_entry.select(col_id, decimal(p), table::all, 0, false)) {
      row_values e;
      dial_plan_entry.get_row(row, e);
      e.erase(col_id);
      if (e[col_trunk].to_int() != 0)
        e[col_trunk] = referenced_name(trunks, e[col_trunk]);
      x.doc += write_xml_element(e, t_dial_plan_entry);
    }
    x.doc += "</dial_plan>";
  }
  for (int l : button_lists.select(col_domain, d, table::all, 0, false)) {
    row_values list;
    button_lists.get_row(l, list);
    list.erase(col_domain);
    x.doc += "<button_list>";
    x.doc += write_xml_element(list, str::null);
    for (int row :
         buttons.select(col_profile, decimal(l), table::all, 0, false)) {
      row_values b;
      buttons.get_row(row, b);
      b.erase(col_profile);
      int user = b[col_user].to_int();
      if (user != 0) b[col_user] = user_alias_name(user);
      x.doc += write_xml_element(b, t_buttons);
    }
    x.doc += "</button_list>";
  }
  x.doc += "</domain>";

  tar_writer writer;
  writer.add_file(str("domain.xml"), x.doc);
  for (const auto& rec : x.recordings) writer.add_file(rec.first, rec.second);
  return writer.finish();
}
