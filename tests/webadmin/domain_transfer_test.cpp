#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../config/backup_fixture.h"
#include "config/account_lookups.h"
#include "config/domain_export.h"
#include "config/name_lookups.h"
#include "config/recording_files.h"
#include "config/tar.h"
#include "web/http_session.h"
#include "webadmin/accounts.h"
#include "webadmin/domain_import.h"
#include "webadmin/domains.h"

namespace {

std::string recording(int n) {
  return "RIFF" + std::string(300 + n * 37, static_cast<char>('a' + n));
}

class domain_transfer_test : public backup_fixture {
 protected:
  int new_domain(const char* name) {
    http_session s;
    s.level = level_system_admin;
    return create_domain(s, str(name), str::null);
  }
  int new_account(int domain, std::vector<str> names, const str& type) {
    http_session s;
    s.level = level_system_admin;
    s.variables[str("domain")] = str(domain, 1);
    int u = create_account(s, names, type);
    EXPECT_NE(u, 0);
    return u;
  }
  // The type row of an account, linked through users.id.
  int type_row(int account, table& t) {
    int row = t.new_row(true);
    users.set(account, col_id, str(row, 1), true, true);
    return row;
  }
  static void setv(table& t, int row, const str& column,
                   const std::string& value) {
    t.set(row, column, str_of(value), true, true);
  }
  std::string rec_file(const std::string& path, int n) {
    put(path, recording(n));
    return path;
  }

  // A domain with one account of each kind that has recordings, 14
  // recordings in all, and the rows that refer to each other by number.
  int build_domain() {
    int moh = mohs.new_row(true);
    setv(mohs, moh, col_name, "jazz");
    int d = new_domain("example.com");
    std::string ds = std::to_string(d);
    int trunk = trunks.new_row(true);
    setv(trunks, trunk, col_name, "carrier");
    setv(trunks, trunk, col_domain, ds);
    setv(trunks, trunk, col_uuid, "uuid-1");
    setv(trunks, trunk, col_status, "up");
    setv(trunks, trunk, col_minor, "3");
    setv(trunks, trunk, col_reg_user, "a&b");
    int plan = dial_plan.new_row(true);
    setv(dial_plan, plan, col_name, "plan");
    setv(dial_plan, plan, col_domain, ds);
    int e1 = dial_plan_entry.new_row(true);
    setv(dial_plan_entry, e1, col_id, std::to_string(plan));
    setv(dial_plan_entry, e1, col_trunk, std::to_string(trunk));
    setv(dial_plan_entry, e1, col_pattern, "9*");
    int e2 = dial_plan_entry.new_row(true);
    setv(dial_plan_entry, e2, col_id, std::to_string(plan));
    setv(dial_plan_entry, e2, col_trunk, "0");
    setv(domains, d, col_default_dialplan, std::to_string(plan));
    setv(domains, d, col_moh, std::to_string(moh));
    int book = adrbook.new_row(true);
    setv(adrbook, book, col_domain, ds);
    setv(adrbook, book, col_number, "5550100");
    setv(adrbook, book, col_name, "Plumber");

    int ext =
        new_account(d, {str("100"), str("555 1234"), str("R&D")}, t_extensions);
    std::string es = std::to_string(ext);
    setv(users, ext, col_dial_plan, std::to_string(plan));
    int x = type_row(ext, extensions);
    setv(extensions, x, col_first_name, "Zo\xc3\xab <Z>");
    setv(extensions, x, col_dnd, "true");
    setv(extensions, x, col_avail, "yes");
    setv(extensions, x, col_name_use, "true");
    rec_file(text_of(name_recording_file(ext)), 1);
    setv(extensions, x, col_personal_greetings, "1 2 3");
    for (int g = 1; g <= 3; g++)
      rec_file(text_of(personal_greeting_file(ext, str(g, 1))), 1 + g);
    setv(extensions, x, col_personal,
         text_of(personal_greeting_file(ext, str("3"))));
    int m1 = messages.new_row(true);
    setv(messages, m1, col_user, es);
    setv(messages, m1, col_filename, rec_file("recordings/msg-old.wav", 5));
    int m2 = messages.new_row(true);
    setv(messages, m2, col_user, es);
    setv(messages, m2, col_filename, "recordings/missing.wav");
    setv(messages, m2, col_duration, "7");
    int own = adrbook.new_row(true);
    setv(adrbook, own, col_user, es);
    setv(adrbook, own, col_domain, ds);
    setv(adrbook, own, col_number, "5550199");

    int acd = new_account(d, {str("300")}, t_acds);
    int a = type_row(acd, acds);
    setv(acds, a, col_wavfile0, rec_file("recordings/q0.wav", 6));
    setv(acds, a, col_wavfile3, rec_file("recordings/q3.wav", 7));
    setv(acds, a, col_moh, std::to_string(moh));
    setv(acds, a, col_usage, "busy");

    int att = new_account(d, {str("400")}, t_attendants);
    int t = type_row(att, attendants);
    setv(attendants, t, col_wavfile, rec_file("recordings/aa.wav", 8));
    const str* wfs[] = {&col_wf1, &col_wf2, &col_wf3, &col_wf4, &col_wf5};
    for (int i = 0; i < 5; i++)
      setv(attendants, t, *wfs[i],
           rec_file("recordings/aa" + std::to_string(i) + ".wav", 9 + i));

    int ivr = new_account(d, {str("500")}, t_ivrnodes);
    setv(ivrnodes, type_row(ivr, ivrnodes), col_wavfile,
         rec_file("recordings/ivr-old.wav", 14));
    int hunt = new_account(d, {str("600")}, t_hunts);
    setv(hunts, type_row(hunt, hunts), col_st1_ext, "100");
    int line = new_account(d, {str("700")}, t_colines);
    int l = type_row(line, colines);
    setv(colines, l, col_trunk, std::to_string(trunk));
    setv(colines, l, col_user, es);
    setv(colines, l, col_call, "call-1");
    setv(colines, l, col_type, "line");

    int list = button_lists.new_row(true);
    setv(button_lists, list, col_name, "keys");
    setv(button_lists, list, col_domain, ds);
    int b = buttons.new_row(true);
    setv(buttons, b, col_profile, std::to_string(list));
    setv(buttons, b, col_user, es);
    setv(buttons, b, col_type, "blf");
    return d;
  }

  static std::string member(const std::string& archive,
                            const std::string& name) {
    std::map<str, str> members;
    tar_read_members(str_of(archive), members);
    auto it = members.find(str_of(name));
    return it == members.end() ? std::string() : text_of(it->second);
  }
};

TEST_F(domain_transfer_test, export_document_and_archive) {
  int d = build_domain();
  std::string archive = text_of(export_domain(d));
  put("domain.tar", archive);

  std::string names = sh("tar -tf domain.tar");
  EXPECT_EQ(names,
            "domain.xml\n1\n10\n11\n12\n13\n14\n2\n3\n4\n5\n6\n7\n8\n9\n");
  int rc = -1;
  std::string lint =
      sh("tar -xOf domain.tar domain.xml | xmllint --noout -", &rc);
  EXPECT_EQ(rc, 0) << lint;
  for (int n = 1; n <= 14; n++)
    EXPECT_EQ(sh("tar -xOf domain.tar " + std::to_string(n)), recording(n))
        << n;
  EXPECT_EQ(sh("python3 -c 'import tarfile; [print(n) for n in "
               "tarfile.open(\"domain.tar\").getnames()]'"),
            names);

  std::string doc = member(archive, "domain.xml");
  EXPECT_EQ(doc.substr(0, 40), "<?xml version=\"1.0\"?>\r\n<domain><domains>");
  EXPECT_EQ(doc.find('\n', 24), std::string::npos);
  EXPECT_EQ(doc.substr(doc.size() - 9), "</domain>");
  struct fragment {
    const char* what;
    const char* text;
  };
  const fragment present[] = {
      {"references as names in domains",
       "<default_dialplan>plan</default_dialplan>"},
      {"moh name", "<moh>jazz</moh><name>example.com</name>"},
      {"host names",
       "</domains><alias>example.com</alias><adrbook><name>Plumber</"
       "name><number>5550100</number></adrbook>"},
      {"aliases in order, escaped, blanks kept",
       "<primary>100</primary><pd>100</pd><alias>5551234 "
       "R&amp;D</alias><ad>555&#32;1234 R&amp;D</ad>"},
      {"account dial plan by name",
       "<dial_plan>plan</dial_plan><type>extensions</type><primary>"},
      {"extension recordings",
       "<name_use>1</name_use><personal>4</personal><personal_greetings>2 3 "
       "4</personal_greetings>"},
      {"escaped column", "<first_name>Zo\xc3\xab &lt;Z&gt;</first_name>"},
      {"own address book, then voicemail",
       "<adrbook><number>5550199</number></adrbook><messages><filename>5</"
       "filename>"},
      {"message without its file",
       "<messages><duration>7</duration></messages></body>"},
      {"acd",
       "<body><moh>jazz</moh><wavfile0>6</wavfile0><wavfile3>7</wavfile3></"
       "body>"},
      {"attendant",
       "<wavfile>8</wavfile><wf1>9</wf1><wf2>10</wf2><wf3>11</wf3><wf4>12</"
       "wf4><wf5>13</wf5>"},
      {"trunk",
       "<trunks><name>carrier</name><reg_user>a&amp;b</reg_user></trunks>"},
      {"co line",
       "<type>colines</type><primary>700</primary><pd>700</"
       "pd><body><trunk>carrier</trunk><type>line</type>"
       "</body></users>"},
      {"dial plan entries",
       "<dial_plan><name>plan</name><dial_plan_entry><pattern>9*</"
       "pattern><trunk>carrier</trunk>"
       "</dial_plan_entry><dial_plan_entry><trunk>0</trunk></dial_plan_entry></"
       "dial_plan>"},
      {"buttons",
       "<button_list><name>keys</name><buttons><type>blf</type><user>100</"
       "user></buttons></button_list>"},
  };
  for (const fragment& f : present)
    EXPECT_NE(doc.find(f.text), std::string::npos) << f.what << "\n" << doc;
  for (const char* absent : {"<dnd>", "<avail>", "<uuid>", "<status>",
                             "<minor>", "<usage>", "<id>", "<profile>"})
    EXPECT_EQ(doc.find(absent), std::string::npos) << absent;
  EXPECT_EQ(doc.find("missing.wav"), std::string::npos);
}

TEST_F(domain_transfer_test,
       import_into_a_fresh_domain_elsewhere_gives_the_same_export) {
  int d = build_domain();
  str first = export_domain(d);
  put("first.tar", text_of(first));
  std::string home = dir.path;
  {
    work_dir second;
    config_tables_setup();
    setv(mohs, mohs.new_row(true), col_name, "other");
    setv(mohs, mohs.new_row(true), col_name, "jazz");
    int before = new_domain("before.org");
    new_account(before, {str("100")},
                t_hunts);  // the same name in another domain
    int target = new_domain("example.com");
    import_domain(target, first);
    str again = export_domain(target);
    put("again.tar", text_of(again));

    EXPECT_EQ(member(text_of(again), "domain.xml"),
              member(text_of(first), "domain.xml"));
    EXPECT_EQ(sh("mkdir a b && tar -xf " + home +
                 "/first.tar -C a && tar -xf again.tar -C b && diff -r a b"),
              "");
    EXPECT_EQ(sh("for n in $(seq 1 14); do cmp a/$n b/$n || echo $n; done"),
              "");

    // The rows are new and refer to each other in the new place.
    int ext = find_account(target, str("100"), false);
    ASSERT_NE(ext, 0);
    EXPECT_NE(find_account(target, str("5551234"), false), 0);
    EXPECT_EQ(user_alias.get(user_alias.find2(col_user, str(ext, 1), col_name,
                                              str("5551234")),
                             col_display),
              "555 1234");
    int plan =
        dial_plan.find2(col_name, str("plan"), col_domain, str(target, 1));
    EXPECT_EQ(users.get(ext, col_dial_plan), str(plan, 1));
    EXPECT_EQ(domains.get(target, col_default_dialplan), str(plan, 1));
    EXPECT_EQ(domains.get(target, col_moh), "2");
    EXPECT_EQ(file(text_of(name_recording_file(ext))), recording(1));
    EXPECT_EQ(file(text_of(personal_greeting_file(ext, str("3")))),
              recording(4));
    int x = users.get(ext, col_id).to_int();
    EXPECT_EQ(extensions.get(x, col_personal),
              personal_greeting_file(ext, str("3")));
    int msg = messages.find(col_user, str(ext, 1));
    EXPECT_EQ(messages.get(msg, col_filename),
              str::format("recordings/msg%d.wav", msg));
    int att = find_account(target, str("400"), false);
    int arow = users.get(att, col_id).to_int();
    EXPECT_EQ(attendants.get(arow, col_wf2),
              str::format("recordings/att2_%d.wav", arow));
    int button = buttons.find(col_type, str("blf"));
    EXPECT_EQ(buttons.get(button, col_user), str(ext, 1));
    int line =
        users.get(find_account(target, str("700"), false), col_id).to_int();
    int trunk =
        trunks.find2(col_name, str("carrier"), col_domain, str(target, 1));
    EXPECT_NE(trunk, 0);
    EXPECT_EQ(colines.get(line, col_trunk), str(trunk, 1));
    EXPECT_EQ(dial_plan_entry.get(dial_plan_entry.find(col_pattern, str("9*")),
                                  col_trunk),
              str(trunk, 1));
  }
}

// A hand-made document with its recordings.
str domain_archive(const std::string& body,
                   const std::map<std::string, std::string>& recordings) {
  tar_writer w;
  w.add_file(str("domain.xml"), str_of("<?xml version=\"1.0\"?>\r\n<domain>" +
                                       body + "</domain>"));
  for (const auto& r : recordings)
    w.add_file(str_of(r.first), str_of(r.second));
  return w.finish();
}

TEST_F(domain_transfer_test, import_details) {
  int other = new_domain("other.org");
  new_account(other, {str("300")}, t_hunts);
  int d = new_domain("target.com");
  std::string ds = std::to_string(d);
  int world = dial_plan.new_row(true);
  setv(dial_plan, world, col_name, "world");
  setv(dial_plan, world, col_global, "true");
  int taken = new_account(other, {str("301")}, t_hunts);
  setv(users, taken, col_epid, "epid-taken");
  str archive = domain_archive(
      "<domains><name>evil.com</name><display>Target</display></"
      "domains><alias>evil.com</alias>"
      "<users><type>extensions</type><primary>100</primary><pd>100</pd><body>"
      "<personal_greetings>7 8 9</personal_greetings><personal>9</personal>"
      "<messages><duration>3</duration></messages></body></users>"
      "<users><type>extensions</type><primary>101</primary><pd></pd><body>"
      "<personal_greetings>4 5</personal_greetings></body></users>"
      "<users><type>hunts</type><primary>100</primary></users>"
      "<users><type>gadgets</type><primary>102</primary></users>"
      "<users><type>hunts</type><primary>555</primary><pd>555 1234</pd></users>"
      "<users><type>hunts</type><dial_plan>world</dial_plan><epid>epid-new</"
      "epid><primary>556</primary></users>"
      "<users><type>hunts</type><dial_plan>nowhere</"
      "dial_plan><epid>epid-taken</epid><primary>557</primary></users>"
      "<button_list><name>keys</name><buttons><user>300</user></"
      "buttons><buttons><user>101</user></buttons>"
      "</button_list>"
      "<dial_plan><name>p</name><dial_plan_entry><trunk>nowhere</trunk></"
      "dial_plan_entry></dial_plan>",
      {{"7", "seven"}, {"9", "nine"}, {"4", "four"}, {"5", "five"}});
  keep_every_log_line();
  import_domain(d, archive);

  EXPECT_EQ(domains.get(d, col_name), "target.com");
  EXPECT_EQ(domains.get(d, col_display), "Target");
  EXPECT_EQ(domain_alias.count(col_domain, str_of(ds)), 1);

  int a = find_account(d, str("100"), false);
  int x = users.get(a, col_id).to_int();
  EXPECT_EQ(extensions.get(x, col_personal_greetings), "1 3");
  EXPECT_EQ(extensions.get(x, col_personal),
            personal_greeting_file(a, str("3")));
  EXPECT_EQ(file(text_of(personal_greeting_file(a, str("1")))), "seven");
  EXPECT_EQ(file(text_of(personal_greeting_file(a, str("3")))), "nine");
  EXPECT_FALSE(file_exists(personal_greeting_file(a, str("2"))));
  int m = messages.find(col_user, str(a, 1));
  EXPECT_EQ(messages.get(m, col_duration), "3");
  EXPECT_EQ(messages.get(m, col_filename), "");

  int b = find_account(d, str("101"), false);
  EXPECT_EQ(extensions.get(users.get(b, col_id).to_int(), col_personal),
            personal_greeting_file(b, str("1")));

  // The second "100" is refused by account creation; the unknown type is
  // created without a type row; the old unescaped display is not split
  // into aliases.
  EXPECT_EQ(logged("Create User: The name 100 is already in use"), 1);
  EXPECT_EQ(logged("Cannot load type gadgets"), 1);
  EXPECT_EQ(users.get(find_account(d, str("102"), false), col_id), "");
  int c = find_account(d, str("555"), false);
  EXPECT_NE(c, 0);
  EXPECT_EQ(find_account(d, str("1234"), false), 0);
  int global_user = find_account(d, str("556"), false);
  EXPECT_EQ(users.get(global_user, col_dial_plan), str(world, 1));
  EXPECT_EQ(users.get(global_user, col_epid), "epid-new");
  int unresolved = find_account(d, str("557"), false);
  EXPECT_EQ(users.get(unresolved, col_dial_plan), "nowhere");
  EXPECT_EQ(users.get(unresolved, col_epid), "");

  row_set keys = buttons.rows(table::all, 0, false);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(buttons.get(*keys.begin(), col_user),
            "");  // another domain's account
  EXPECT_EQ(buttons.get(*keys.rbegin(), col_user), str(b, 1));
  EXPECT_EQ(dial_plan_entry.get(dial_plan_entry.first_row(), col_trunk),
            "nowhere");
}

TEST_F(domain_transfer_test,
       documents_that_import_nothing_keep_the_domain_name) {
  int d = new_domain("target.com");
  for (str archive :
       {str::null, str("not a tar"), domain_archive("", {}), [] {
          tar_writer w;
          w.add_file(str("domain.xml"),
                     str("<other><users><primary>1</primary></users></other>"));
          return w.finish();
        }()}) {
    domains.set(d, col_name, str("target.com"), true, true);
    import_domain(d, archive);
    EXPECT_EQ(domains.get(d, col_name), "target.com");
    EXPECT_EQ(users.size(), 0);
  }
}

TEST_F(domain_transfer_test,
       recordings_outside_the_working_directory_are_not_exported) {
  int d = new_domain("example.com");
  int u = new_account(d, {str("100")}, t_ivrnodes);
  std::string outside =
      "../deravud_outside_" + std::to_string(getpid()) + ".wav";
  put(outside, "secret");
  setv(ivrnodes, type_row(u, ivrnodes), col_wavfile, outside);
  std::string archive = text_of(export_domain(d));
  sh("rm -f " + outside);
  EXPECT_EQ(member(archive, "1"), "");
  EXPECT_EQ(member(archive, "domain.xml").find("<wavfile>"), std::string::npos);
}

}  // namespace
