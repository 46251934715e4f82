#include "process/statistics.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <map>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/time_zones.h"
#include "foundation/files.h"
#include "foundation/run_locks.h"
#include "media/rtp/media_path.h"
#include "process/local_time.h"
#include "voicemail/system_email.h"
#include "web/bitmap.h"

void (*performance_report)(const str&, const str&, const str&,
                           const str&) = send_performance_email;

namespace {

const str proc_stat_path("/proc/stat");

// Two counts per slot for one day.
struct day_counts {
  int first[statistics_slots] = {};
  int second[statistics_slots] = {};
};

// One series: today and yesterday.
struct series {
  day_counts today;
  day_counts yesterday;

  void record(int slot, int a, int b) {
    today.first[slot] = std::max(today.first[slot], a);
    today.second[slot] = std::max(today.second[slot], b);
  }
  // A new day: today becomes yesterday, or both are cleared when more
  // than one day passed.
  void wrap(bool next_day) {
    yesterday = next_day ? today : day_counts();
    today = day_counts();
  }
  int highest_first() const {
    int m = 0;
    for (int i = 0; i < statistics_slots; i++)
      m = std::max({m, today.first[i], yesterday.first[i]});
    return m;
  }
  int highest_second() const {
    int m = 0;
    for (int i = 0; i < statistics_slots; i++)
      m = std::max({m, today.second[i], yesterday.second[i]});
    return m;
  }
};

series load_series;
series registration_series;
// By trunk name; the empty name is the system.
std::map<str, series> trunk_series;

// The local day of the latest sample (INT64_MIN before the first) and its
// slot.
int64_t current_day = INT64_MIN;
int current_slot = 0;

std::atomic<int> latest_cpu_load{0};
str previous_stat;

// Palette of the graphs.
enum graph_colour {
  colour_background,
  colour_axis,
  colour_grid,
  colour_first,
  colour_second,
  colour_first_yesterday,
  colour_second_yesterday,
};
constexpr int graph_grid_rows = 25;
constexpr int graph_grid_slots = 30;  // 3 hours
constexpr int graph_rows = graph_height - 1;

// The colour of one bar, by day and by value.
int bar_colour(bool today, bool second) {
  if (today) return second ? colour_second : colour_first;
  return second ? colour_second_yesterday : colour_first_yesterday;
}

// Height in rows of a value on a graph whose largest value is top.
int bar_rows(int value, int top) {
  if (value <= 0) return 0;
  if (top <= graph_rows) return value;
  return int((int64_t(value) * graph_rows + top - 1) / top);
}

// Draws a series: slots up to `last` from today, the rest from yesterday.
str draw(const series& s, int last, bool percent) {
  int top = graph_rows;
  if (!percent) {
    for (int i = 0; i < statistics_slots; i++) {
      const day_counts& d = i <= last ? s.today : s.yesterday;
      top = std::max({top, d.first[i], d.second[i]});
    }
  }
  bitmap image;
  image.create(graph_width, graph_height, 4);
  image.set_palette(colour_background, 255, 255, 255);
  image.set_palette(colour_axis, 0, 0, 0);
  image.set_palette(colour_grid, 208, 208, 208);
  image.set_palette(colour_first, 224, 128, 32);  // blue
  image.set_palette(colour_second, 32, 32, 192);  // red
  image.set_palette(colour_first_yesterday, 248, 216, 184);
  image.set_palette(colour_second_yesterday, 184, 184, 240);
  for (int y = graph_grid_rows; y < graph_height; y += graph_grid_rows)
    image.horizontal_line(1, y, colour_grid, graph_width - 1);
  for (int x = 1 + graph_grid_slots; x < graph_width; x += graph_grid_slots)
    image.vertical_line(x, 1, colour_grid, graph_rows);
  for (int i = 0; i < statistics_slots; i++) {
    bool today = i <= last;
    const day_counts& d = today ? s.today : s.yesterday;
    int a = std::min(bar_rows(d.first[i], top), graph_rows);
    int b = std::min(bar_rows(d.second[i], top), graph_rows);
    image.vertical_line(i + 1, 1, bar_colour(today, false), a);
    image.vertical_line(i + 1, 1, bar_colour(today, true), b);
  }
  image.horizontal_line(0, 0, colour_axis, graph_width);
  image.vertical_line(0, 0, colour_axis, graph_height);
  return image.to_bmp();
}

const series& trunk_or_empty(const str& trunk) {
  static const series none;
  auto it = trunk_series.find(trunk);
  return it == trunk_series.end() ? none : it->second;
}

// The end of a day: the report of the day that ended, then every series
// moves on by one day (or starts afresh after a longer gap).
void wrap_day(int64_t day) {
  str addresses = get_setting(setting_email_list_performance);
  if (!get_setting(setting_email_cpu_report).equals(str::f) &&
      !addresses.empty() && performance_report) {
    int last = statistics_slots - 1;
    performance_report(addresses, draw(load_series, last, true),
                       draw(trunk_or_empty(str()), last, false),
                       draw(registration_series, last, false));
  }
  bool next_day = day == current_day + 1;
  load_series.wrap(next_day);
  registration_series.wrap(next_day);
  // A trunk without a count over both days (one that was removed) is
  // forgotten.
  for (auto it = trunk_series.begin(); it != trunk_series.end();) {
    it->second.wrap(next_day);
    if (it->second.highest_first() == 0 && it->second.highest_second() == 0)
      it = trunk_series.erase(it);
    else
      ++it;
  }
}

// The slot of a sample's time, wrapping the day first when the time lies on
// a later day. A time on an earlier day (the clock was set back) counts as
// today.
int place(time_ms time) {
  int64_t local = local_seconds(time, default_time_zone());
  int64_t day = local_day(local);
  if (current_day != INT64_MIN && day > current_day) wrap_day(day);
  if (current_day == INT64_MIN || day > current_day) current_day = day;
  current_slot = local_second_of_day(local) / statistics_slot_seconds;
  return current_slot;
}

// The fields of the first "cpu " line: the whole time and the busy time.
bool read_cpu_line(const str& text, uint64_t& total, uint64_t& busy) {
  int n = text.length();
  const char* p = text.data();
  int i = 0;
  while (i < n) {
    int end = i;
    while (end < n && p[end] != '\n') end++;
    if (end - i > 4 && p[i] == 'c' && p[i + 1] == 'p' && p[i + 2] == 'u' &&
        p[i + 3] == ' ') {
      uint64_t fields[10] = {};
      int k = 0;
      for (int j = i + 4; j < end && k < 10;) {
        while (j < end && p[j] == ' ') j++;
        if (j >= end || p[j] < '0' || p[j] > '9') break;
        uint64_t v = 0;
        while (j < end && p[j] >= '0' && p[j] <= '9')
          v = v * 10 + (p[j++] - '0');
        fields[k++] = v;
      }
      if (k < 4) return false;
      // user nice system idle iowait irq softirq steal; guest time is
      // already counted in user and nice.
      total = 0;
      for (int f = 0; f < std::min(k, 8); f++) total += fields[f];
      busy = total - fields[3] - fields[4];
      return true;
    }
    i = end + 1;
  }
  return false;
}

}  // namespace

int statistics_slot(time_ms time) {
  int64_t local = local_seconds(time, default_time_zone());
  return local_second_of_day(local) / statistics_slot_seconds;
}

int cpu_busy_percent(const str& stat_before, const str& stat_after) {
  uint64_t total0, busy0, total1, busy1;
  if (!read_cpu_line(stat_before, total0, busy0) ||
      !read_cpu_line(stat_after, total1, busy1) || total1 <= total0 ||
      busy1 < busy0)
    return 0;
  uint64_t percent = (busy1 - busy0) * 100 / (total1 - total0);
  return int(std::min<uint64_t>(percent, 100));
}

void cpu_sample() {
  assert_locked(ctrl_run_mutex, "cpu_sample");
  str stat = read_file(proc_stat_path, true);
  int rtp = rtp_load_percent();
  if (previous_stat.empty()) {
    previous_stat = stat;
    return;
  }
  int cpu = cpu_busy_percent(previous_stat, stat);
  previous_stat = stat;
  latest_cpu_load.store(cpu, std::memory_order_relaxed);
  load_sample(time_ms_now(), cpu, rtp);
}

int cpu_load_percent() {
  return latest_cpu_load.load(std::memory_order_relaxed);
}

void load_sample(time_ms time, int cpu_percent, int rtp_percent) {
  int slot = place(time);
  load_series.record(slot, std::clamp(cpu_percent, 0, 100),
                     std::clamp(rtp_percent, 0, 100));
}

void trunk_usage_sample(const str& trunk, time_ms time, int count,
                        int second_count) {
  int slot = place(time);
  trunk_series[trunk].record(slot, count, second_count);
}

void total_usage_sample(time_ms time, int total, int other) {
  int slot = place(time);
  registration_series.record(slot, total, other);
}

int trunk_usage_max(const str& trunk) {
  return trunk_or_empty(trunk).highest_first();
}

int total_usage_max() { return registration_series.highest_first(); }

str cpu_graph() { return draw(load_series, current_slot, true); }

str trunk_usage_graph(const str& trunk) {
  return draw(trunk_or_empty(trunk), current_slot, false);
}

str total_usage_graph() {
  return draw(registration_series, current_slot, false);
}

void statistics_clear() {
  load_series = series();
  registration_series = series();
  trunk_series.clear();
  current_day = INT64_MIN;
  current_slot = 0;
  latest_cpu_load = 0;
  previous_stat = str();
}
