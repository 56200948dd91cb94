#include "records/report.h"

#include <cstdio>

#include "records/class_report.h"
#include "records/table_output.h"
#include "records/xapi.h"

namespace records {

namespace {

std::string number(const std::optional<int>& value) { return value ? std::to_string(*value) : ""; }

std::string one_decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string part_name(int case_no, int part_no) { return std::to_string(case_no) + "-" + std::to_string(part_no); }

// The set column is left out of a text table whose records name no set (a
// CSV file keeps its columns whatever the rows).
void drop_empty_set_column(Table& table, std::size_t column, Format format) {
  if (format != Format::text) return;
  for (const auto& row : table.rows)
    if (!row[column].empty()) return;
  table.headers.erase(table.headers.begin() + static_cast<std::ptrdiff_t>(column));
  for (auto& row : table.rows) row.erase(row.begin() + static_cast<std::ptrdiff_t>(column));
}

void write_table(const Table& table, Format format, std::ostream& out) {
  if (format == Format::csv)
    write_csv_table(table, out);
  else
    write_text_table(table, out);
}

const std::vector<std::string> class_headers = {"learner",  "set",  "part", "title",
                                                "attempts", "best", "last", "rating"};

std::vector<std::string> class_cells(const ClassRow& row) {
  return {row.learner,
          row.case_set,
          part_name(row.case_no, row.part_no),
          row.title,
          std::to_string(row.attempts),
          number(row.best),
          number(row.last),
          row.last_rating};
}

}  // namespace

void write_class_report(const std::vector<Play>& plays, Format format, std::ostream& out) {
  write_class_rows(class_table(plays), format, out);
}

void write_class_rows(const std::vector<ClassRow>& rows, Format format, std::ostream& out) {
  Table table{class_headers, {}};
  for (const auto& row : rows) table.rows.push_back(class_cells(row));
  drop_empty_set_column(table, 1, format);
  write_table(table, format, out);
}

void write_class_csv_header(std::ostream& out) { write_csv_row(class_headers, out); }

void write_class_csv_row(const ClassRow& row, std::ostream& out) { write_csv_row(class_cells(row), out); }

bool write_part_report(const std::vector<Play>& plays, int case_no, int part_no, Format format, std::ostream& out,
                       const std::vector<OrderRecord>& offered) {
  return write_part_summary(part_summary(plays, case_no, part_no, offered), format, out);
}

bool write_part_summary(const PartSummary& summary, Format format, std::ostream& out) {
  const int case_no = summary.case_no, part_no = summary.part_no;
  if (summary.scores.empty()) return false;
  Table scores{{"score", "learners"}, {}};
  for (const auto& [score, count] : summary.scores)
    scores.rows.push_back({std::to_string(score), std::to_string(count)});
  Table orders{{"order", "key", "learners who gave it", "of", "mean score with", "mean score without"}, {}};
  for (const auto& stat : summary.orders) {
    std::string key;
    for (const auto& name : stat.key) key += (key.empty() ? "" : ",") + name;
    orders.rows.push_back({stat.text, key, std::to_string(stat.learners_gave), std::to_string(stat.learners),
                           stat.learners_gave ? one_decimal(stat.mean_with) : "",
                           stat.mean_without ? one_decimal(*stat.mean_without) : ""});
  }
  if (format == Format::text)
    out << "Part " << part_name(case_no, part_no)
        << (summary.case_set.empty() ? "" : " of case set " + printable(summary.case_set)) << ": "
        << printable(summary.title) << "\n\n";
  write_table(scores, format, out);
  out << (format == Format::csv ? "\r\n" : "\n");
  write_table(orders, format, out);
  return true;
}

bool write_learner_report(const std::vector<Play>& plays, const std::string& learner, Format format,
                          std::ostream& out) {
  const auto history = learner_history(plays, learner);
  if (history.empty()) return false;
  Table table{{"started", "ended", "set", "part", "title", "outcome", "score", "rating", "orders"}, {}};
  for (const auto& play : history)
    table.rows.push_back({play.start.started_at, play.end.ended_at, play.case_set,
                          part_name(play.start.case_no, play.start.part_no), play_title(play.start),
                          outcome_name(play.end.outcome), number(play.end.score), play.end.rating,
                          std::to_string(play.end.orders.size())});
  drop_empty_set_column(table, 2, format);
  write_table(table, format, out);
  if (format == Format::csv) return true;
  for (const auto& play : history) {
    if (play.end.chart.empty()) continue;
    out << "\n== " << play.start.started_at << "  " << part_name(play.start.case_no, play.start.part_no) << "  "
        << printable(play_title(play.start)) << "\n";
    std::size_t from = 0;
    while (from < play.end.chart.size()) {
      const auto to = play.end.chart.find('\n', from);
      const auto line = play.end.chart.substr(from, to == std::string::npos ? std::string::npos : to - from);
      out << printable(line) << '\n';
      if (to == std::string::npos) break;
      from = to + 1;
    }
  }
  return true;
}

void write_xapi_statements(const std::vector<Play>& plays, const std::string& base, std::ostream& out) {
  XapiWriter writer(base);
  std::string lines;
  for (const auto& play : plays) {
    lines.clear();
    writer.append_statements(play, lines);
    out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
  }
}

}  // namespace records
