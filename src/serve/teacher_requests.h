// What each of the teacher's addresses asks for: which records to read
// (only what the answer shows) and how to answer with them, as a page, a
// CSV table to download or the xAPI statements.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/record_store.h"

namespace serve {

struct TeacherAnswer {
  std::string content_type = "text/html; charset=utf-8";
  std::string body;
  std::string download;  // the file name a download is saved under; empty for a page
};

// What was read for one answer.
struct TeacherRecords {
  std::vector<records::Play> plays;
  std::vector<records::OrderRecord> offered;  // every order the part offers (for a part's answers)
  // The class page's summaries: one page of them, how many there are in
  // all, and every part played.
  std::vector<records::ClassRow> rows;
  std::int64_t first_row = 0;  // how many rows come before these
  std::int64_t total_rows = 0;
  std::vector<records::PartTitle> parts;
  std::string streamed;                         // what `each_play` wrote
  std::vector<std::string> groups;              // every group of the class, by name
  std::optional<records::PartTallies> tallies;  // a part's, when asked for
  std::string case_set;                         // the set of the part read
  // The names learners' platforms or school's accounts gave them, by record
  // name, for those the page shows.
  std::map<std::string, std::string> names;
  std::vector<records::SignInRow> elsewhere;  // who plays on the class's other servers
};

struct TeacherRequest {
  records::PlayFilter filter;
  // The group the class page is limited to; empty: everyone.
  std::string group;
  // Set: the summaries are read (this page of them), no plays.
  std::optional<records::ClassQuery> summaries;
  // The part's tallies are read (with the orders it offers), no plays.
  bool tallies = false;
  // Set: the names given to these learners are read, and to those of the
  // summaries or plays read (a page that shows learners; a download keeps
  // the record names).
  std::optional<std::vector<std::string>> named;
  // Who plays on the class's other servers is read too.
  bool playing_elsewhere = false;
  // Set: every play `filter` picks is handed to it as it is read, to write
  // into `body`, and no plays are kept; false when the body has grown past
  // what one answer may hold.
  std::function<bool(const records::Play&, std::string& body)> each_play;
  // Runs on the work pool: it may use nothing of the I/O thread's.
  std::function<TeacherAnswer(const TeacherRecords&)> answer;
};

// /teacher, /teacher/part, /teacher/learner, each also as .csv, and
// /teacher/statements.jsonl.
bool is_teacher_path(const std::string& path);

// `field` reads one field of the query; `playing` names the learners
// playing now. Nothing when the query names no part that can be.
using QueryField = std::function<std::string(const std::string& name)>;
// `sets` names the case sets served; `where` the part each learner playing
// is on.
std::optional<TeacherRequest> teacher_request(const std::string& path, const QueryField& field,
                                              const std::vector<std::string>& playing,
                                              const std::vector<std::string>& sets = {},
                                              const std::map<std::string, std::string>& where = {});

// The home of the learners' accounts and the parts' IRIs in every xAPI
// statement, downloaded or sent: one name space, so a statement has one id.
inline constexpr char statements_home[] = "https://wardround.invalid";
// Rows of the class table a page shows.
constexpr std::int64_t class_rows_per_page = 100;
// The largest download of statements the server makes; a longer one is
// for wardround-report --xapi, or a shorter date range.
constexpr std::size_t largest_statements_download = 32 * 1024 * 1024;

}  // namespace serve
