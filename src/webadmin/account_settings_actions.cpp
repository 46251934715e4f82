// "editaccount": the account settings form, and the columns that need more
// than a plain write.
#include "callcontrol/extension_settings.h"
#include "callcontrol/phone_entries.h"
#include "callcontrol/registration_queries.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/files.h"
#include "web/http_request.h"
#include "webadmin/accounts.h"
#include "webadmin/domain_actions.h"
#include "webadmin/refusals.h"

namespace {

// Columns of an account that only an administrator sets.
const str* const admin_only_columns[] = {
    &col_admin,  &col_dial_plan, &col_mac,    &col_barge,   &col_teach,
    &col_listen, &col_picom,     &col_predir, &col_disturb,
};

bool admin_only_column(const str& column) {
  for (const str* c : admin_only_columns)
    if (column == *c) return true;
  return false;
}

// The value is a number above the limit (a value that is no number leaves
// the limit to the domain or the system, so it passes).
bool above(const str& value, const str& limit) {
  return value.is_number() && value.to_int() > limit.to_int();
}

bool max_regs_allowed(int level, int account, const str& value) {
  str system = get_setting(setting_max_regs);
  switch (level) {
    case level_system_admin: return true;
    case level_domain_admin: return !above(value, system);
    case level_user: {
      str own = domains.get(user_domain(account), col_max_regs);
      return !above(value, own.is_number() ? own : system);
    }
  }
  return false;
}

// The account whose type row the row of the table is; 0 when none.
int account_of_type_row(const str& name, int row) {
  return users.find2(col_type, name, col_id, str(row, 1));
}

// A row belongs to the domain by its domain column, by its owning account
// (user column) or as the type row of an account of the domain.
bool row_of_domain(const str& name, table& t, int row, const str& domain) {
  if (!t.row_exists(row)) return false;
  if (t.has_column(col_domain)) return t.get(row, col_domain) == domain;
  int owner = t.has_column(col_user) ? t.get(row, col_user).to_int()
                                     : account_of_type_row(name, row);
  return owner != 0 && users.get(owner, col_domain) == domain;
}

struct account_form {
  form_context& c;
  int account;  // the session's account
  str type;     // its type: the name of its own table
  int row;      // its type row
};

// Whether the session's level may write the column with the value; a
// refusal of a value that differs from the stored one is logged and shown.
bool level_may_write(account_form& f, const str& name, const str& column,
                     const str& value, const str& stored) {
  int level = f.c.session.level;
  if (level == level_system_admin) return true;
  bool refused =
      (name == t_users &&
       (column == col_type || column == col_id || column == col_alias)) ||
      (column == col_domain && (level == level_user || value != f.c.domain)) ||
      (level == level_user && admin_only_column(column));
  if (!refused) return true;
  if (value != stored) refuse_column(f.c.session, column);
  return false;
}

// Whether the level may write that row of the table at all.
bool level_may_write_row(account_form& f, const str& name, table& t, int row) {
  switch (f.c.session.level) {
    case level_system_admin: return true;
    case level_domain_admin: return row_of_domain(name, t, row, f.c.domain);
    case level_user:
      return (name == t_users && row == f.account) ||
             (name == f.type && row == f.row);
  }
  return false;
}

// A prefix of a file name made from a form: no folder, no way up, no NUL.
bool plain_prefix(const str& prefix) {
  return !path_has_parent_or_nul(prefix) && !prefix.contains('/');
}

void password_pairs(account_form& f, table& own) {
  for (const char* hint : {"password_hint", "webpass_hint", "pin_hint"}) {
    str names = form_field(f.c.fields, hint);
    str column = names.field(0, ':');
    if (column.empty() || !own.has_column(column)) continue;
    str first = form_field(f.c.fields, names.field(1, ':').c_str());
    str second = form_field(f.c.fields, names.field(2, ':').c_str());
    // An untouched pair (both empty) keeps the secret.
    if (first != second || first.empty()) continue;
    if (!level_may_write(f, f.type, column, first, own.get(f.row, column)))
      continue;
    own.set(f.row, column, first, false, false);
    if (str(hint) == "password_hint") for_each_valid_registration(f.account);
  }
}

void aliases(account_form& f) {
  str hint = form_field(f.c.fields, "alias_hint");
  if (hint.empty()) return;
  str wanted = form_field(f.c.fields, hint.field(0, ':').c_str());
  if (wanted == user_alias_list(f.account)) return;
  std::vector<str> names;
  for (int i = 0;; ++i) {
    str name = wanted.word(i, str::lws);
    if (name.empty()) break;
    names.push_back(name);
  }
  create_account(f.c.session, names, str());
}

void check_boxes(account_form& f) {
  str hint = form_field(f.c.fields, "check_hint");
  str fallback = hint.word(0, str::lws);
  for (int i = 1;; ++i) {
    str name = hint.word(i, str::lws);
    if (name.empty()) break;
    if (!f.c.fields.count(name)) f.c.fields[name] = fallback;
  }
}

// One field:column:prefix item: the file "recordings/" + prefix + account
// + extension gets the field's content; the column gets the address + the
// file name, or the file's path when the address is empty.
void upload_item(account_form& f, table& own, const str& item,
                 const char* extension, const str& address) {
  str field = item.field(0, ':');
  str column = item.field(1, ':');
  str prefix = item.field(2, ':');
  if (!own.has_column(column) || !plain_prefix(prefix)) return;
  str content = form_field(f.c.fields, field.c_str());
  if (content.empty()) return;
  str name = prefix + str(f.account, 1) + str(extension);
  str value = address.empty() ? str("recordings/") + name : address + name;
  if (!level_may_write(f, f.type, column, value, own.get(f.row, column)))
    return;
  if (!write_file(content, str("recordings/") + name)) return;
  own.set(f.row, column, value, false, false);
}

void sound_files_and_picture(account_form& f, table& own) {
  str items = form_field(f.c.fields, "wav_hint");
  for (int i = 0;; ++i) {
    str item = items.word(i, str::lws);
    if (item.empty()) break;
    upload_item(f, own, item, ".wav", str());
  }
  str image = form_field(f.c.fields, "image_hint");
  if (!image.empty())
    upload_item(f, own, image, ".bmp", str("http://{x-pre-http}/images/"));
}

// One "table:column:variable" field.
void generic_field(account_form& f, const str& name, const str& value) {
  str table_name = name.field(0, ':');
  str column = name.field(1, ':');
  if (!config_table_exists(table_name)) return;
  table& t = config_table_by_name(table_name);
  if (!t.has_column(column)) return;
  int i = f.c.session.variable_int(name.field(2, ':'));
  int row = i != 0 ? i : f.row;
  if (!level_may_write(f, table_name, column, value, t.get(row, column)) ||
      !level_may_write_row(f, table_name, t, row))
    return;
  if (set_account_column_special(f.c.session.level, table_name, f.account, row,
                                 column, value))
    return;
  t.set(row, column, value, true, true);
}

void all_fields(account_form& f, table& own) {
  for (const auto& [name, value] : f.c.fields) {
    if (!name.field(1, ':').empty()) {
      generic_field(f, name, value);
      continue;
    }
    if (!own.has_column(name)) continue;
    if (!level_may_write(f, f.type, name, value, own.get(f.row, name)))
      continue;
    if (!set_account_column_special(f.c.session.level, f.type, f.account, f.row,
                                    name, value))
      own.set(f.row, name, value, false, false);
  }
}

}  // namespace

bool set_account_column_special(int level, const str& table_name, int account,
                                int row, const str& column, const str& value) {
  if (table_name == t_extensions) {
    if (column == col_max_regs && !max_regs_allowed(level, account, value))
      return true;
    set_extension_setting(account, column, value);
    return true;
  }
  if (table_name != t_users) return false;
  if (column == col_epid) {
    str epid = value == "*" ? generate_epid() : value;
    int holder = epid.empty() ? 0 : users.find(col_epid, epid);
    if (holder == 0 || holder == row)
      users.set(row, col_epid, epid, true, true);
    return true;
  }
  if (column == col_ani && level != level_system_admin)
    return get_setting(setting_ani_dom_admin) == str::f;
  return false;
}

bool account_in_session_domain(form_context& c) {
  int a = c.session.variable_int(str("id"));
  return a > 0 && users.row_exists(a) && users.get(a, col_domain) == c.domain;
}

void action_editaccount(form_context& c) {
  if (!account_in_session_domain(c)) return;
  int a = c.session.variable_int(str("id"));
  account_form f{c, a, users.get(a, col_type), users.get(a, col_id).to_int()};
  if (!config_table_exists(f.type) || f.row == 0) return;
  table& own = config_table_by_name(f.type);
  if (!own.row_exists(f.row)) return;
  password_pairs(f, own);
  aliases(f);
  check_boxes(f);
  sound_files_and_picture(f, own);
  all_fields(f, own);
  own.save_row(f.row, true);
  if (form_field(c.fields, "update_hint") == str::t)
    phone_notices.notify_dialog_state(a, 0);
}
