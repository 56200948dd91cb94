#include "serve/teacher_requests.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <tuple>

#include "records/class_report.h"
#include "records/report.h"
#include "records/xapi.h"
#include "serve/class_groups.h"
#include "serve/class_page_key.h"
#include "serve/options.h"
#include "serve/teacher_pages.h"

namespace serve {

namespace {

constexpr const char* csv_type = "text/csv; charset=utf-8";

std::optional<int> small_number(const std::string& text) {
  int value = 0;
  const auto end = text.data() + text.size();
  if (text.empty() || text.size() > 6 || std::from_chars(text.data(), end, value).ptr != end) return std::nullopt;
  return value;
}

TeacherAnswer download(std::string body, std::string name, const char* type = csv_type) {
  TeacherAnswer answer;
  answer.content_type = type;
  answer.body = std::move(body);
  answer.download = std::move(name);
  return answer;
}

TeacherAnswer page(std::string body) {
  TeacherAnswer answer;
  answer.body = std::move(body);
  return answer;
}

// "YYYY-MM-DD", or nothing.
std::optional<std::string> date_of(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) return std::nullopt;
  return text;
}

}  // namespace

bool is_teacher_path(const std::string& path) {
  static const char* const paths[] = {
      "/teacher",          "/teacher/part",        "/teacher/learner",         "/teacher/class.csv",
      "/teacher/part.csv", "/teacher/learner.csv", "/teacher/statements.jsonl"};
  return std::find(std::begin(paths), std::end(paths), path) != std::end(paths);
}

std::optional<TeacherRequest> teacher_request(const std::string& path, const QueryField& field,
                                              const std::vector<std::string>& playing,
                                              const std::vector<std::string>& sets,
                                              const std::map<std::string, std::string>& where) {
  TeacherRequest request;
  auto& filter = request.filter;
  // The dates the class and part pages are limited to (days of UTC): a
  // start on the day "to" names sorts before that day followed by "U".
  DateRange range;
  if (const auto from = date_of(field("from"))) range.from = *from, filter.started_from = *from;
  if (const auto to = date_of(field("to"))) range.to = *to, filter.started_before = *to + "U";
  const bool dated = !filter.started_from.empty() || !filter.started_before.empty();
  // ?set=NAME: the records of one case set (several are served at once).
  // A name no set could have (one that would not be safe in a file name
  // or a link) is not taken.
  const SetChoice choice{sets, case_set_name_valid(field("set")) ? field("set") : ""};
  if (!choice.shown.empty()) filter.case_set = choice.shown;
  if (field("group").size() <= longest_group_name) request.group = field("group");
  if (path == "/teacher" || path == "/teacher/class.csv") {
    filter.orders = filter.charts = false;
    // Without dates the table comes from the summaries kept as plays are
    // written; with dates, from the plays started between them.
    const bool as_csv = path == "/teacher/class.csv";
    // A page starts after the key of the row before it, or ends before the
    // key of the row after it (its links carry them); else it is the first.
    std::optional<records::ClassKey> after, before;
    if (!as_csv) {
      after = class_key_of(field("after"));
      if (!after) before = class_key_of(field("before"));
    }
    if (!dated) {
      request.summaries = records::ClassQuery{};
      request.summaries->case_set = filter.case_set;
      if (!as_csv)
        request.summaries->after = after, request.summaries->before = before,
        request.summaries->limit = class_rows_per_page;
    }
    if (!as_csv) request.named = playing;
    request.playing_elsewhere = !as_csv;
    if (!as_csv)
      request.answer = [playing, range, dated, after, before, choice, group = request.group,
                        where](const TeacherRecords& read) {
        ClassView view;
        if (dated) {
          auto rows = records::class_table(read.plays);
          view.total_rows = static_cast<std::int64_t>(rows.size());
          std::map<std::tuple<std::string, int, int>, std::string> parts;
          for (const auto& row : rows) parts[{row.case_set, row.case_no, row.part_no}] = row.title;
          for (const auto& [part, title] : parts)
            view.parts.push_back({std::get<0>(part), std::get<1>(part), std::get<2>(part), title});
          // class_table's rows are in the summaries' order, the key's.
          auto key_less = [](const records::ClassRow& row, const records::ClassKey& key) {
            return std::tie(row.learner, row.case_set, row.case_no, row.part_no) <
                   std::tie(key.learner, key.case_set, key.case_no, key.part_no);
          };
          auto key_more = [](const records::ClassKey& key, const records::ClassRow& row) {
            return std::tie(key.learner, key.case_set, key.case_no, key.part_no) <
                   std::tie(row.learner, row.case_set, row.case_no, row.part_no);
          };
          const auto per_page = static_cast<std::size_t>(class_rows_per_page);
          std::size_t from = 0, to = std::min(rows.size(), per_page);
          if (after) {
            from =
                static_cast<std::size_t>(std::upper_bound(rows.begin(), rows.end(), *after, key_more) - rows.begin());
            to = std::min(rows.size(), from + per_page);
          } else if (before) {
            to = static_cast<std::size_t>(std::lower_bound(rows.begin(), rows.end(), *before, key_less) - rows.begin());
            from = to > per_page ? to - per_page : 0;
          }
          view.rows.assign(std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(from)),
                           std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(to)));
          view.first_row = static_cast<std::int64_t>(from);
        } else {
          view.rows = read.rows;
          view.first_row = read.first_row;
          view.total_rows = read.total_rows;
          view.parts = read.parts;
        }
        view.rows_per_page = class_rows_per_page;
        view.range = range;
        view.groups = read.groups;
        view.group = group;
        view.sets = choice;
        view.where = where;
        view.names = read.names;
        view.elsewhere = read.elsewhere;
        return page(class_page(view, playing));
      };
    else
      request.answer = [dated](const TeacherRecords& read) {
        std::ostringstream csv;
        if (dated)
          records::write_class_report(read.plays, records::Format::csv, csv);
        else
          records::write_class_rows(read.rows, records::Format::csv, csv);
        return download(csv.str(), "class.csv");
      };
    return request;
  }
  if (path == "/teacher/statements.jsonl") {
    filter.charts = false;
    request.each_play = [writer = std::make_shared<records::XapiWriter>(statements_home)](const records::Play& play,
                                                                                          std::string& body) {
      writer->append_statements(play, body);
      return body.size() <= largest_statements_download;
    };
    request.answer = [](const TeacherRecords& read) {
      return download(read.streamed, "statements.jsonl", "application/x-ndjson");
    };
    return request;
  }
  if (path == "/teacher/learner" || path == "/teacher/learner.csv") {
    const std::string name = field("name");
    filter.learner = name;
    const bool now = std::find(playing.begin(), playing.end(), name) != playing.end();
    if (path == "/teacher/learner") {
      request.named = std::vector<std::string>{name};
      request.answer = [name, now, set = choice.shown](const TeacherRecords& read) {
        const auto given = read.names.find(name);
        return page(learner_page(read.plays, name, now, set, given == read.names.end() ? "" : given->second));
      };
    } else {
      request.answer = [name](const TeacherRecords& read) {
        std::ostringstream csv;
        records::write_learner_report(read.plays, name, records::Format::csv, csv);
        return download(csv.str(), "learner.csv");
      };
    }
    return request;
  }
  const auto case_no = small_number(field("case")), part_no = small_number(field("part"));
  if (!case_no || !part_no) return std::nullopt;
  filter.part = {{*case_no, *part_no}};
  filter.charts = false;
  // A part's summary comes from its tallies, kept as plays are written
  // (between two dates: from the plays started then, the latest scored
  // there counted).
  filter.latest_scored = !dated;
  request.tallies = !dated;
  // (Without a set named, the reading finds the part's set.)
  auto summary = [c = *case_no, p = *part_no](const TeacherRecords& read) {
    auto made = read.tallies ? records::part_summary(*read.tallies, c, p, read.offered)
                             : records::part_summary(read.plays, c, p, read.offered);
    made.case_set = read.case_set;
    return made;
  };
  if (path == "/teacher/part")
    request.answer = [summary](const TeacherRecords& read) { return page(part_page(summary(read))); };
  else
    request.answer = [summary, c = *case_no, p = *part_no](const TeacherRecords& read) {
      std::ostringstream csv;
      records::write_part_summary(summary(read), records::Format::csv, csv);
      return download(csv.str(), "part-" + (case_set_name_valid(read.case_set) ? read.case_set + "-" : "") +
                                     std::to_string(c) + "-" + std::to_string(p) + ".csv");
    };
  return request;
}

}  // namespace serve
