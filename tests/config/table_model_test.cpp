// Random operations on a stored table, checked against a plain reference
// model that carries the order rules: an indexed lookup visits the rows of a
// value in the order in which they last wrote that column; an unindexed one in
// ascending row order; reverse selections from the highest row down; results
// are ascending sets. The model also tracks what must be on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "config/table.h"
#include "table_test_util.h"

namespace {

const std::vector<std::string> columns = {"name", "domain", "type", "id",
                                          "display"};
const std::vector<bool> indexed = {false, true, true, false, true};

struct model_row {
  std::vector<std::string> values = std::vector<std::string>(columns.size());
  std::vector<long> stamp =
      std::vector<long>(columns.size());  // last index write, per column
  bool modified = false;
};

struct model {
  std::map<int, model_row> rows;
  std::map<int, std::vector<std::string>> disk;  // row files
  int next_row = 1;
  long clock = 0;
  int callbacks = 0;

  void save(int row, bool notify) {
    if (row <= 0) return;
    auto it = rows.find(row);
    if (it == rows.end())
      disk.erase(row);
    else if (it->second.modified) {
      disk[row] = it->second.values;
      it->second.modified = false;
    }
    if (notify) callbacks++;
  }
  model_row& create(int row) {
    model_row& r = rows[row];
    r = model_row();
    for (size_t c = 0; c < columns.size(); c++) r.stamp[c] = ++clock;
    return r;
  }
  void set(int row, int c, const std::string& v, bool save_it, bool notify) {
    if (row <= 0) return;
    auto it = rows.find(row);
    if (it != rows.end()) {
      if (it->second.values[c] != v) it->second.modified = true;
      it->second.values[c] = v;
      it->second.stamp[c] = ++clock;
    } else {
      if (row >= next_row) next_row = row + 1;
      model_row& r = create(row);
      r.modified = !v.empty();
      r.values[c] = v;
    }
    if (save_it) save(row, notify);
  }
  int new_row(bool save_it) {
    int row = next_row++;
    create(row).modified = save_it;
    if (save_it) save(row, true);
    return row;
  }
  void delete_row(int row) {
    if (!rows.erase(row)) return;
    save(row, true);
  }
  void clear() {
    while (!rows.empty()) {
      int row = rows.begin()->first;
      rows.erase(rows.begin());
      save(row, true);
    }
    next_row = 1;
  }

  // Rows matching every (column, value) in lookup visit order.
  std::vector<int> visit(const std::vector<std::pair<int, std::string>>& conds,
                         bool reverse) const {
    std::vector<int> out;
    for (auto& r : rows) {
      bool ok = true;
      for (auto& k : conds) ok = ok && r.second.values[k.first] == k.second;
      if (ok) out.push_back(r.first);
    }
    if (reverse)
      std::reverse(out.begin(), out.end());
    else if (!conds.empty() && indexed[conds[0].first]) {
      int c = conds[0].first;
      std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
        return rows.at(a).stamp[c] < rows.at(b).stamp[c];
      });
    }
    return out;
  }
  std::vector<int> select(const std::vector<std::pair<int, std::string>>& conds,
                          int max, int skip, bool reverse) const {
    std::vector<int> v = visit(conds, reverse), out;
    for (size_t i = skip; i < v.size() && (int)out.size() < max; i++)
      out.push_back(v[i]);
    std::sort(out.begin(), out.end());
    return out;
  }
};

int callback_count;

std::vector<int> as_vector(const row_set& rows) {
  return std::vector<int>(rows.begin(), rows.end());
}

TEST(table_model, random_operations_match_reference) {
  temp_dir dir;
  std::string path = dir / "users";
  std::mt19937 rng(20240601);
  const std::vector<std::string> pool = {
      "",    "1",   "2",   "10",    "2009",        "201", "3",
      "a<b", "x&y", "'q'", "\"d\"", "caf\xc3\xa9", "a b", ">"};
  auto pick = [&](int n) { return (int)(rng() % n); };
  auto value = [&]() { return pool[pick((int)pool.size())]; };

  for (int round = 0; round < 4; round++) {
    table t(true);
    for (size_t c = 0; c < columns.size(); c++)
      t.add_column(from_std(columns[c]), indexed[c]);
    t.open(from_std(path));
    callback_count = 0;
    t.set_callback([](table&, int) { callback_count++; });

    model m;
    if (round > 0) {
      // Continue from what the previous round left on disk.
      for (auto& r : t.row_map) {
        model_row& mr = m.create(r.first);
        for (size_t c = 0; c < columns.size(); c++)
          mr.values[c] = to_std(r.second.values[c]);
        m.disk[r.first] = mr.values;
      }
      m.next_row = t.next_row;
      // Index order after loading is directory order: re-stamp in the
      // table's own order by writing every indexed column once.
      for (auto& r : m.rows)
        for (size_t c = 0; c < columns.size(); c++)
          if (indexed[c]) {
            t.set(r.first, from_std(columns[c]), from_std(r.second.values[c]),
                  false, false);
            r.second.stamp[c] = ++m.clock;
          }
    }

    for (int step = 0; step < 1500; step++) {
      int op = pick(100);
      int row = pick(m.next_row + 3);
      if (op < 55) {
        int c = pick((int)columns.size());
        std::string v = value();
        bool save = pick(2), notify = pick(2);
        t.set(row, from_std(columns[c]), from_std(v), save, notify);
        m.set(row, c, v, save, notify);
      } else if (op < 65) {
        bool save = pick(2);
        ASSERT_EQ(t.new_row(save), m.new_row(save));
      } else if (op < 75) {
        t.delete_row(row);
        m.delete_row(row);
      } else if (op < 85) {
        row_values values;
        for (size_t c = 0; c < columns.size(); c++)
          if (pick(2)) values[from_std(columns[c])] = from_std(value());
        values[str("unknown")] = str("u");
        t.set_row(row, values);
        // set_row writes in column-name order.
        for (auto& v : values) {
          auto ci = std::find(columns.begin(), columns.end(), to_std(v.first));
          if (ci != columns.end())
            m.set(row, (int)(ci - columns.begin()), to_std(v.second), false,
                  false);
        }
      } else if (op < 88) {
        int c = pick((int)columns.size());
        std::string v = value();
        t.delete_rows(from_std(columns[c]), from_std(v));
        for (int r : m.visit({{c, v}}, false)) m.delete_row(r);
      } else if (op < 97) {
        t.save_row(row, true);
        m.save(row, true);
      } else if (op < 98) {
        t.clear();
        m.clear();
      } else {
        int c = pick((int)columns.size());
        t.add_column(from_std(columns[c]), indexed[c]);  // known: no change
      }

      ASSERT_EQ(t.next_row, m.next_row) << "step " << step;
      ASSERT_EQ(t.size(), (int)m.rows.size()) << "step " << step;
      ASSERT_EQ(callback_count, m.callbacks) << "step " << step;

      // Lookups on random values and columns.
      int c1 = pick((int)columns.size()), c2 = pick((int)columns.size());
      std::string v1 = value(), v2 = value();
      str n1 = from_std(columns[c1]), n2 = from_std(columns[c2]);
      auto found = m.visit({{c1, v1}}, false);
      ASSERT_EQ(t.find(n1, from_std(v1)), found.empty() ? 0 : found[0])
          << "step " << step;
      ASSERT_EQ(t.count(n1, from_std(v1)), (int)found.size());
      auto found2 = m.visit({{c1, v1}, {c2, v2}}, false);
      ASSERT_EQ(t.find2(n1, from_std(v1), n2, from_std(v2)),
                found2.empty() ? 0 : found2[0]);
      ASSERT_EQ(t.count2(n1, from_std(v1), n2, from_std(v2)),
                (int)found2.size());
      int max = pick(6), skip = pick(4);
      bool reverse = pick(2);
      ASSERT_EQ(as_vector(t.select(n1, from_std(v1), max, skip, reverse)),
                m.select({{c1, v1}}, max, skip, reverse))
          << "step " << step;
      ASSERT_EQ(as_vector(t.select2(n1, from_std(v1), n2, from_std(v2), max,
                                    skip, reverse)),
                m.select({{c1, v1}, {c2, v2}}, max, skip, reverse));
      ASSERT_EQ(as_vector(t.rows(max, skip, reverse)),
                m.select({}, max, skip, reverse));
      std::vector<int> differ;
      for (auto& r : m.rows)
        if (r.second.values[c1] != v1) differ.push_back(r.first);
      ASSERT_EQ(as_vector(t.select_not(n1, from_std(v1))), differ);
      int c3 = pick((int)columns.size());
      std::string v3 = value();
      auto found3 = m.visit({{c2, v2}, {c1, v1}, {c3, v3}}, false);
      ASSERT_EQ(t.find3(n2, from_std(v2), n1, from_std(v1),
                        from_std(columns[c3]), from_std(v3)),
                found3.empty() ? 0 : found3[0]);
      std::vector<int> ge;
      for (auto& r : m.rows)
        if (r.second.values[c1] >= v1 && r.second.values[c2] == v2)
          ge.push_back(r.first);
      ASSERT_EQ(as_vector(t.select_ge(n1, from_std(v1), n2, from_std(v2))), ge);
    }

    // Every value matches the model.
    for (auto& r : m.rows)
      for (size_t c = 0; c < columns.size(); c++)
        ASSERT_EQ(to_std(t.get(r.first, from_std(columns[c]))),
                  r.second.values[c]);

    // After opening, the disk holds exactly the stored rows.
    table back(true);
    for (size_t c = 0; c < columns.size(); c++)
      back.add_column(from_std(columns[c]), indexed[c]);
    back.open(from_std(path));
    ASSERT_EQ(back.size(), (int)m.disk.size()) << "round " << round;
    for (auto& r : m.disk)
      for (size_t c = 0; c < columns.size(); c++)
        ASSERT_EQ(to_std(back.get(r.first, from_std(columns[c]))), r.second[c])
            << "row " << r.first;
    // Never a number handed out before; the gap is less than one block.
    EXPECT_GE(back.next_row, m.next_row);
    EXPECT_LT(back.next_row, m.next_row + table::row_number_block);
    if (!m.disk.empty()) {
      EXPECT_EQ(run("xmllint --noout " + path + "/*.xml"), 0);
    }
  }
}

}  // namespace
