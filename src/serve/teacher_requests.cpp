#include "serve/teacher_requests.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "records/report.h"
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
  // ?set=NAME: the records of one case set (several are served at once).
  const SetChoice choice{sets, field("set")};
  if (!choice.shown.empty()) filter.case_set = choice.shown;
  if (path == "/teacher" || path == "/teacher/class.csv") {
    filter.orders = filter.charts = false;
    if (path == "/teacher")
      request.answer = [playing, range, choice, where](const auto& plays, const auto&) {
        return page(class_page(plays, playing, range, choice, where));
      };
    else
      request.answer = [](const auto& plays, const auto&) {
        std::ostringstream csv;
        records::write_class_report(plays, records::Format::csv, csv);
        return download(csv.str(), "class.csv");
      };
    return request;
  }
  if (path == "/teacher/statements.jsonl") {
    filter.charts = false;
    request.answer = [](const auto& plays, const auto&) {
      std::ostringstream lines;
      records::write_xapi_statements(plays, statements_home, lines);
      return download(lines.str(), "statements.jsonl", "application/x-ndjson");
    };
    return request;
  }
  if (path == "/teacher/learner" || path == "/teacher/learner.csv") {
    const std::string name = field("name");
    filter.learner = name;
    const bool now = std::find(playing.begin(), playing.end(), name) != playing.end();
    if (path == "/teacher/learner")
      request.answer = [name, now](const auto& plays, const auto&) { return page(learner_page(plays, name, now)); };
    else
      request.answer = [name](const auto& plays, const auto&) {
        std::ostringstream csv;
        records::write_learner_report(plays, name, records::Format::csv, csv);
        return download(csv.str(), "learner.csv");
      };
    return request;
  }
  const auto case_no = small_number(field("case")), part_no = small_number(field("part"));
  if (!case_no || !part_no) return std::nullopt;
  filter.part = {{*case_no, *part_no}};
  filter.charts = false;
  if (path == "/teacher/part")
    request.answer = [c = *case_no, p = *part_no](const auto& plays, const auto& offered) {
      return page(part_page(plays, c, p, offered));
    };
  else
    request.answer = [c = *case_no, p = *part_no](const auto& plays, const auto& offered) {
      std::ostringstream csv;
      records::write_part_report(plays, c, p, records::Format::csv, csv, offered);
      return download(csv.str(), "part-" + std::to_string(c) + "-" + std::to_string(p) + ".csv");
    };
  return request;
}

}  // namespace serve
