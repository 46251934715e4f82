// Import of a "domain.tar" (written by export_domain) into a domain that has
// just been created: every row is created anew with the next row number of
// its table, every recording is written to a file named after the new rows,
// and the references that the document carries by name are turned back into
// row numbers of the target domain. Only adds rows; of existing rows it
// changes (beyond what account creation does) the target domain's row and
// the dial_plan column of the domain's accounts. Caller holds ctrl_run_mutex.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "config/table.h"
#include "foundation/str.h"

// Archive member name to content.
typedef std::map<str, str> member_map;

// Imports the archive into the domain (a domains row). A missing document or
// one whose root is not "domain" imports nothing; the domain keeps its name
// in every case.
void import_domain(int domain, const str& archive);

// Imports one account (the content of a users element) through
// create_account with a system-administrator session of the domain; an
// account that create_account refuses is skipped. New colines rows are added
// to colines.
void import_account(int domain, const str& text, const member_map& members,
                    std::set<int>& colines);

// Clears columns and fills it from the child elements of text: a child named
// name1 (or name2) adds its raw content to list1 (list2); every other child
// sets columns[its name] to its decoded content (a later one wins).
void read_columns(const str& text, row_values& columns);
void read_columns(const str& text, row_values& columns, const str& name1,
                  std::vector<str>& list1);
void read_columns(const str& text, row_values& columns, const str& name1,
                  std::vector<str>& list1, const str& name2,
                  std::vector<str>& list2);

// When columns[column] names a member with content, writes that content to
// path, sets columns[column] to path and returns true; otherwise changes
// nothing and returns false.
bool store_recording(const str& column, row_values& columns,
                     const member_map& members, const str& path);
