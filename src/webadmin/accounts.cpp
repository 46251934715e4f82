#include "webadmin/accounts.h"

#include <utility>

#include "callcontrol/extension_settings.h"
#include "callcontrol/registration_queries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/recording_files.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "provisioning/button_profiles.h"
#include "services/conference_schedules.h"
#include "webadmin/domain_index.h"
#include "webadmin/trunks.h"

namespace {

void log_refusal(const char* format, const str& arg) {
  if (log_enabled(log_general, 5))
    log_write(log_general, 5, str::format(format, &arg), str::null);
}

// True when the limit column of the domain is a number and the count has
// reached it, both taken as unsigned (a negative limit never refuses). The
// count, a walk over the domain's accounts, is taken only under a limit.
template <typename counter>
bool limit_reached(int domain, const str& column, counter count) {
  str limit = domains.get(domain, column);
  if (!limit.is_number()) return false;
  return static_cast<unsigned>(count()) >=
         static_cast<unsigned>(limit.to_int());
}

bool has_control_byte(const str& name) {
  for (int i = 0; i < name.length(); i++) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

}  // namespace

int create_account_in_batch(http_session& session,
                            const std::vector<str>& names, const str& type) {
  int u = session.variable_int(c_id);
  int e = session.variable_int(c_domain);
  str domain_text(e, 1);

  // A change of an account already in the domain does not raise the count
  // of accounts, nor of extensions when it already is one.
  bool in_domain = u != 0 && users.get(u, col_domain) == domain_text;
  bool is_extension = in_domain && users.get(u, col_type) == t_extensions;
  if (e != 0) {
    str domain_name = domains.get(e, col_name);
    auto accounts = [&] { return users.count(col_domain, domain_text); };
    if (!in_domain && limit_reached(e, col_max_accounts, accounts)) {
      log_refusal("Create User: Domain %s does not permit more accounts",
                  domain_name);
      session.variable(str("no_more_accounts")) = str::t;
      return 0;
    }
    auto extension_count = [&] {
      return users.count2(col_domain, domain_text, col_type, t_extensions);
    };
    if (type == t_extensions && !is_extension &&
        limit_reached(e, col_max_extensions, extension_count)) {
      log_refusal("Create User: Domain %s does not permit more extensions",
                  domain_name);
      session.variable(str("no_more_accounts")) = str::t;
      return 0;
    }
  }

  std::vector<std::pair<str, str>> list;  // (alias name, text as given)
  for (const str& text : names) {
    str name = clean_phone_number(e, text);
    if (!name.empty()) list.emplace_back(name, text);
  }
  if (list.empty()) {
    if (log_enabled(log_general, 5))
      log_write(log_general, 5, str("No username provided"), str::null);
    return 0;
  }

  for (const auto& [name, text] : list) {
    if (has_control_byte(name)) {
      log_refusal("Create User: Invalid username %s", text);
      session.variable(str("user_exists")) = str::t;
      return 0;
    }
    if (!valid_account_name(name))
      log_refusal("Create User: Invalid username %s", text);
    bool global = name[0] == '+';
    int holder =
        global ? find_account_global(name) : find_account(e, name, false);
    if (holder != 0 && holder != u) {
      log_refusal("Create User: The name %s is already in use", text);
      session.variable(str("user_exists")) = str::t;
      return 0;
    }
    if (global && session.level != 0 && holder != u) {
      log_refusal("No permission to setup %s", text);
      session.variable(str("user_exists")) = str::t;
      return 0;
    }
  }

  if (u != 0)
    user_alias.delete_rows(col_user, str(u, 1));
  else
    u = users.new_row(false);
  str user_text(u, 1);

  bool first = true;
  for (const auto& [name, text] : list) {
    int r = user_alias.new_row(false);
    if (first) {
      if (!type.empty()) users.set(u, col_type, type, false, false);
      users.set(u, col_alias, str(r, 1), false, false);
      users.set(u, col_domain, domain_text, true, true);
      first = false;
    }
    user_alias.set(r, col_user, user_text, false, false);
    user_alias.set(r, col_domain, domain_text, false, false);
    user_alias.set(r, col_name, name, false, false);
    user_alias.set(r, col_display, text, true, true);
  }

  session.variable(str("user_created")) = str::t;
  session.variable(str("user_primary")) = list.front().second;
  return u;
}

void finish_account_creation(int domain) {
  rebuild_domain_index(domain);
  resolve_button_extensions(domain);
  for (int trunk :
       trunks.select(col_domain, str(domain, 1), table::all, 0, false))
    setup_trunk(trunk);
}

int create_account(http_session& session, const std::vector<str>& names,
                   const str& type) {
  int u = create_account_in_batch(session, names, type);
  if (u != 0) finish_account_creation(session.variable_int(c_domain));
  return u;
}

bool account_table_type(const str& type) {
  for (const str* t :
       {&t_extensions, &t_attendants, &t_callingcards, &t_hunts, &t_hoots,
        &t_srvflags, &t_ivrnodes, &t_acds, &t_conferences})
    if (type == *t) return true;
  return false;
}

namespace {

// Removes an audio file that a stored column names, when the name stays
// inside the working directory; a missing file is not logged.
void remove_named_file(const str& name) {
  if (name.empty()) return;
  if (name[0] == '/' || name.find(str("..")) >= 0 || name.contains('\0')) {
    if (log_enabled(log_general, 1))
      log_write(log_general, 1, str::format("Cannot remove file %s", &name),
                str::null);
    return;
  }
  remove_file(name, true);
}

// The recorded name and the personal greetings of an extension account.
void remove_own_recordings(int account) {
  remove_file(name_recording_file(account), true);
  str greetings = get_extension_setting(account, col_personal_greetings);
  for (int i = 0;; ++i) {
    str greeting = greetings.word(i, str::lws);
    if (greeting.empty()) break;
    remove_file(personal_greeting_file(account, greeting), true);
  }
}

void delete_messages_of(int account) {
  str a(account, 1);
  for (int row : messages.select(col_user, a, table::all, 0, false)) {
    remove_named_file(messages.get(row, col_filename));
    messages.delete_row(row);
  }
}

void delete_typed_row(int account) {
  str type = users.get(account, col_type);
  int id = users.get(account, col_id).to_int();
  if (!id) return;
  if (type == t_extensions) {
    remove_own_recordings(account);
    extensions.delete_row(id);
  } else if (type == t_attendants) {
    for (const str* c :
         {&col_wavfile, &col_wf1, &col_wf2, &col_wf3, &col_wf4, &col_wf5})
      remove_named_file(attendants.get(id, *c));
    attendants.delete_row(id);
  } else if (type == t_ivrnodes) {
    remove_named_file(ivrnodes.get(id, col_wavfile));
    ivrnodes.delete_row(id);
  } else if (type == t_acds) {
    for (const str* c :
         {&col_wavfile0, &col_wavfile1, &col_wavfile2, &col_wavfile3,
          &col_wavfile4, &col_wavfile5, &col_wavfile6, &col_wavfile7,
          &col_wavfile8, &col_wavfile9})
      remove_named_file(acds.get(id, *c));
    acds.delete_row(id);
  } else if (type == t_conferences) {
    for (int s :
         schedules.select(col_id, str(account, 1), table::all, 0, false))
      delete_conference_schedule(s);
    conferences.delete_row(id);
  } else if (type == t_colines) {
    colines.delete_row(id);
  } else if (type == t_callingcards) {
    callingcards.delete_row(id);
  } else if (type == t_hunts) {
    hunts.delete_row(id);
  } else if (type == t_hoots) {
    hoots.delete_row(id);
  } else if (type == t_srvflags) {
    srvflags.delete_row(id);
  }
}

}  // namespace

void delete_account(int account) {
  str a(account, 1);
  int domain = user_domain(account);
  delete_registrations(col_tuser, a);
  delete_registrations(col_fuser, a);
  row_set profiles = button_lists.select(col_user, a, table::all, 0, false);
  if (!profiles.empty()) delete_button_profile(*profiles.begin());
  macs.delete_rows(col_user, a);
  adrbook.delete_rows(col_user, a);
  delete_typed_row(account);
  delete_messages_of(account);
  users.delete_row(account);
  user_alias.delete_rows(col_user, a);
  rebuild_domain_index(domain);
  resolve_button_extensions(domain);
}

void delete_account_messages(int account) {
  remove_own_recordings(account);
  delete_messages_of(account);
  adrbook.delete_rows(col_user, str(account, 1));
  if (!is_extension_account(account)) return;
  int id = users.get(account, col_id).to_int();
  if (!extensions.row_exists(id)) return;
  row_values values;
  extensions.get_row(id, values);
  for (auto& entry : values)
    extensions.set(id, entry.first, str(), false, false);
  extensions.save_row(id, true);
}

void delete_account_alias(int alias) {
  int account = user_alias.get(alias, col_user).to_int();
  int primary = users.get(account, col_alias).to_int();
  int domain = user_domain(account);
  user_alias.delete_row(alias);
  if (alias == primary && account) {
    row_set rest =
        user_alias.select(col_user, str(account, 1), table::all, 0, false);
    int next = rest.empty() ? 0 : *rest.begin();
    if (next) {
      users.set(account, col_alias, str(next, 1), false, false);
      users.set(account, col_domain, user_alias.get(next, col_domain), true,
                false);
    } else {
      delete_account(account);
    }
  }
  rebuild_domain_index(domain);
  resolve_button_extensions(domain);
}
