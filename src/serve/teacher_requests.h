// What each of the teacher's addresses asks for: which records to read
// (only what the answer shows) and how to answer with them, as a page, a
// CSV table to download or the xAPI statements.
#pragma once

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

struct TeacherRequest {
  records::PlayFilter filter;
  // Runs on the work pool: it may use nothing of the I/O thread's.
  // With the plays, every order the part offers (for a part's answers).
  std::function<TeacherAnswer(const std::vector<records::Play>&, const std::vector<records::OrderRecord>& offered)>
      answer;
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

}  // namespace serve
