// The fact schema: every fact kind with its fields, grouped into the seven
// fact groups. Field order is file order; kind order within a group is the
// order in which save_facts writes them.
#pragma once

#include <cstdint>
#include <tuple>

#include "kb/list.h"
#include "kb/name.h"
#include "kb/text.h"

namespace kb {

// Names compare by their text, byte for byte and case-sensitive, exactly
// like texts; they are kept apart only because a case uses few names many
// times over (see name.h).
using NameList = List<Name>;
using NameLists = List<NameList>;
using Int = std::int16_t;
// Chart lines are counted and numbered wider than Int, so that a chart of
// any length can be browsed to its last line.
using LineNumber = std::int32_t;

enum class Group { install_db, catalog_db, windows_db, case_db, text_db, orders_db, state_db };
constexpr Group all_groups[] = {Group::install_db, Group::catalog_db, Group::windows_db, Group::case_db,
                                Group::text_db,    Group::orders_db,  Group::state_db};

// Each kind names itself, its group, and exposes its fields in file order
// through fields(), so the fact-file reader and writer need no per-kind code.
#define KB_KIND(KIND, GROUP)                      \
  static constexpr const char* kind_name = #KIND; \
  static constexpr Group group = Group::GROUP;    \
  bool operator==(const KIND&) const = default;

// install_db
struct video {
  Name adapter, monitor, snow;
  KB_KIND(video, install_db)
  auto fields() { return std::tie(adapter, monitor, snow); }
};
struct sound_effects {
  Name state;
  KB_KIND(sound_effects, install_db)
  auto fields() { return std::tie(state); }
};

// catalog_db
struct case_avail {
  Int number = 0;
  Name title;
  Int parts = 0;
  KB_KIND(case_avail, catalog_db)
  auto fields() { return std::tie(number, title, parts); }
};

// windows_db
struct color {
  Name name;
  Int first = 0, second = 0, third = 0;
  KB_KIND(color, windows_db)
  auto fields() { return std::tie(name, first, second, third); }
};
struct window_text {
  Name name;
  Int row = 0, col = 0;
  Text text;
  KB_KIND(window_text, windows_db)
  auto fields() { return std::tie(name, row, col, text); }
};
struct window_color {
  Name name;
  Int row = 0, col = 0, length = 0, attribute = 0;
  KB_KIND(window_color, windows_db)
  auto fields() { return std::tie(name, row, col, length, attribute); }
};

// case_db
struct means {
  Name name;
  Text text;
  KB_KIND(means, case_db)
  auto fields() { return std::tie(name, text); }
};
struct frame {
  NameList entries;
  KB_KIND(frame, case_db)
  auto fields() { return std::tie(entries); }
};
struct available {
  NameList path, items;
  KB_KIND(available, case_db)
  auto fields() { return std::tie(path, items); }
};
struct score {
  NameList key;
  Int if_ordered = 0, if_not_ordered = 0;
  KB_KIND(score, case_db)
  auto fields() { return std::tie(key, if_ordered, if_not_ordered); }
};
struct rule {
  Name kind;
  NameLists conditions;
  NameList implied;
  KB_KIND(rule, case_db)
  auto fields() { return std::tie(kind, conditions, implied); }
};

// text_db
struct t {
  NameList key;
  Text line;
  KB_KIND(t, text_db)
  auto fields() { return std::tie(key, line); }
};

// orders_db
struct ordered {
  NameList key;
  KB_KIND(ordered, orders_db)
  auto fields() { return std::tie(key); }
};
struct sorted_order {
  NameList key;
  KB_KIND(sorted_order, orders_db)
  auto fields() { return std::tie(key); }
};

// state_db
struct prog_status {
  Int case_no = 0, part = 0;
  Name mode;
  Int menu_pos = 1;
  KB_KIND(prog_status, state_db)
  auto fields() { return std::tie(case_no, part, mode, menu_pos); }
};
struct chart_posn {
  LineNumber count = 0, top = 1, bottom = 1;
  KB_KIND(chart_posn, state_db)
  auto fields() { return std::tie(count, top, bottom); }
};
struct condition {
  NameList key;
  KB_KIND(condition, state_db)
  auto fields() { return std::tie(key); }
};
struct chart_line {
  Text text;
  KB_KIND(chart_line, state_db)
  auto fields() { return std::tie(text); }
};
struct chart {
  LineNumber number = 0;
  Text text;
  KB_KIND(chart, state_db)
  auto fields() { return std::tie(number, text); }
};
struct total_score {
  Int points = 0;
  KB_KIND(total_score, state_db)
  auto fields() { return std::tie(points); }
};
struct backtrack {
  Int mark = 0;
  KB_KIND(backtrack, state_db)
  auto fields() { return std::tie(mark); }
};

#undef KB_KIND

// Every kind, in group order and declared order within each group.
template <class... K>
struct KindList {};
using AllKinds =
    KindList<video, sound_effects, case_avail, color, window_text, window_color, means, frame, available, score, rule,
             t, ordered, sorted_order, prog_status, chart_posn, condition, chart_line, chart, total_score, backtrack>;

// Calls f(K{}) for every kind, in declared order.
template <class F, class... K>
void for_each_kind(KindList<K...>, F&& f) {
  (f(K{}), ...);
}
template <class F>
void for_each_kind(F&& f) {
  for_each_kind(AllKinds{}, f);
}

}  // namespace kb
