#include "records/learner_requests.h"

#include <openssl/evp.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <vector>

#include "records/learner_index.h"
#include "records/play_json.h"
#include "records/table_output.h"
#include "records/time_text.h"

namespace records {

namespace {

using nlohmann::json;

// A file larger than this is listed, not copied: a learner's directory
// holds small texts.
constexpr std::uintmax_t largest_copied_file = 64 * 1024 * 1024;

std::optional<LearnerEntry> entry_of(const std::filesystem::path& data, const std::string& learner,
                                     std::string& error) {
  const auto entries = read_learner_index(data, error);
  if (!entries) return std::nullopt;
  for (const auto& entry : *entries)
    if (entry.name == learner) return entry;
  error.clear();
  return std::nullopt;
}

// The learner's row in the class's list of learners; nothing when there is
// none (`error` empty) or it cannot be read (`error` set).
std::optional<LearnerRecord> class_learner(RecordStore& store, const std::string& learner, std::string& error) {
  const auto all = store.learners(error);
  if (!all) return std::nullopt;
  for (const auto& row : *all)
    if (row.name == learner) return row;
  error.clear();
  return std::nullopt;
}

bool is_utf8(const std::string& bytes) {
  try {
    (void)json(bytes).dump();
    return true;
  } catch (const json::type_error&) {
    return false;
  }
}

std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

// Every file below `dir`, never following a link out of it.
std::optional<json> files_of(const std::filesystem::path& dir, std::string& error) {
  json files = json::array();
  std::error_code failed;
  std::filesystem::recursive_directory_iterator walk(dir, failed), end;
  for (; !failed && walk != end; walk.increment(failed)) {
    const auto& entry = *walk;
    const std::string name = std::filesystem::relative(entry.path(), dir).string();
    if (entry.is_symlink()) {
      files.push_back({{"name", name}, {"link", std::filesystem::read_symlink(entry.path(), failed).string()}});
      continue;
    }
    if (!entry.is_regular_file()) continue;
    const auto size = entry.file_size();
    json file = {{"name", name}, {"bytes", size}};
    if (size <= largest_copied_file) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in && !in.eof()) {
        error = "cannot read " + entry.path().string();
        return std::nullopt;
      }
      if (is_utf8(bytes))
        file["text"] = bytes;
      else
        file["base64"] = base64(bytes);
    }
    files.push_back(std::move(file));
  }
  if (failed) {
    error = "cannot list " + dir.string() + ": " + failed.message();
    return std::nullopt;
  }
  return files;
}

// Reads the learner index in `data` under its lock, lets `change` alter
// the entries (true when it did) and writes them back when it did.
template <typename Change>
bool change_learner_index(const std::filesystem::path& data, Change change, std::string& error) {
  const LearnerIndexLock lock(data);
  if (!lock.held()) {
    error = "cannot lock the learner index in " + data.string();
    return false;
  }
  auto entries = read_learner_index(data, error);
  if (!entries) return false;
  return !change(*entries) || write_learner_index(data, *entries, error);
}

}  // namespace

int process_playing_in(const std::filesystem::path& dir) {
  std::error_code failed;
  const auto wanted = std::filesystem::canonical(dir, failed);
  if (failed) return 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", failed)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code unreadable;
    const auto cwd = std::filesystem::read_symlink(entry.path() / "cwd", unreadable);
    if (!unreadable && cwd == wanted) return std::stoi(pid);
  }
  return 0;
}

bool export_learner(RecordStore& store, const std::string& learner, const std::optional<std::filesystem::path>& data,
                    std::ostream& out, std::string& error) {
  PlayFilter filter;
  filter.learner = learner;
  const auto plays = store.plays(filter, error);
  if (!plays) return false;
  const auto courses = store.lti_courses_of(learner, error);
  if (!courses) return false;
  const auto names = store.learner_names({learner}, error);
  if (!names) return false;
  const auto groups = store.learner_groups(error);
  if (!groups) return false;
  std::optional<LearnerEntry> entry;
  if (data && !(entry = entry_of(*data, learner, error)) && !error.empty()) return false;
  const auto in_class = class_learner(store, learner, error);
  if (!in_class && !error.empty()) return false;
  if (plays->empty() && !entry && !in_class) {
    error = "no records of " + printable(learner) + (data ? " and no such learner in " + data->string() : "");
    return false;
  }
  json copy = {{"learner", learner},
               {"exported_at", utc_time_text(static_cast<std::int64_t>(std::time(nullptr)))},
               {"records", json::parse(plays_to_json(*plays))}};
  // The name their platform or school's accounts gave them.
  if (const auto name = names->find(learner); name != names->end()) copy["name"] = name->second;
  // What a learning platform told about them: each course, their id and name there.
  for (const LtiMember& course : *courses)
    copy["learning_platform_courses"].push_back({{"course", course.course},
                                                 {"user_id", course.user_id},
                                                 {"name", course.name},
                                                 {"last_launch", course.last_launch}});
  // The groups a platform's launch put them in.
  for (const LearnerGroup& group : *groups)
    if (group.learner == learner)
      copy["groups"].push_back({{"group", group.group}, {"last_launch", group.last_launch}});
  if (entry) {
    const auto files = files_of(*data / entry->id, error);
    if (!files) return false;
    copy["directory"] = {{"id", entry->id}, {"files", *files}};
    copy["resume_code"] = entry->secret_hash.empty() ? "none given yet" : "kept only as a SHA-256 hash, not shown";
  }
  // Their place in the class every server shares; the code's hash is
  // never copied out.
  if (in_class) {
    copy["class_learner"] = {
        {"name", in_class->name}, {"id", in_class->id}, {"created", utc_time_text(in_class->created)}};
    copy["resume_code"] = in_class->secret_hash.empty() ? "none given yet" : "kept only as a SHA-256 hash, not shown";
  }
  out << copy.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
  return static_cast<bool>(out);
}

bool erase_learner(RecordStore& store, const std::string& learner, const std::optional<std::filesystem::path>& data,
                   std::ostream& out, std::string& error) {
  std::optional<LearnerEntry> entry;
  if (data && !(entry = entry_of(*data, learner, error)) && !error.empty()) return false;
  if (entry) {
    if (const int pid = process_playing_in(*data / entry->id)) {
      error = printable(learner) + " is playing now (process " + std::to_string(pid) +
              "): erase their data once they have finished";
      return false;
    }
  }
  const auto in_class = class_learner(store, learner, error);
  if (!in_class && !error.empty()) return false;
  const auto erased = store.erase_learner(learner, error);
  if (!erased) return false;
  if (*erased == 0 && !entry && !in_class) {
    error = "no records of " + printable(learner) + (data ? " and no such learner in " + data->string() : "");
    return false;
  }
  out << "erased " << *erased << (*erased == 1 ? " record" : " records") << " of " << printable(learner) << '\n';
  if (in_class) out << "removed " << printable(learner) << " from the class's learners\n";
  if (!entry) return true;
  const bool index_done = change_learner_index(
      *data,
      [&](std::vector<LearnerEntry>& entries) {
        std::erase_if(entries, [&](const LearnerEntry& known) { return known.id == entry->id; });
        return true;
      },
      error);
  if (!index_done) return false;
  std::error_code failed;
  std::filesystem::remove_all(*data / entry->id, failed);
  if (failed) {
    error = "cannot remove " + (*data / entry->id).string() + ": " + failed.message();
    return false;
  }
  out << "removed " << printable(learner) << " from " << (*data / learner_index_file).string()
      << " and their directory " << (*data / entry->id).string() << '\n';
  return true;
}

bool forget_resume_code(RecordStore* store, const std::optional<std::filesystem::path>& data,
                        const std::string& learner, std::ostream& out, std::string& error) {
  // The class's list first: it is what every server asks.
  bool in_class = false;
  if (store && !store->forget_learner_code(learner, in_class, error)) return false;
  bool in_index = false;
  if (data) {
    const bool index_done = change_learner_index(
        *data,
        [&](std::vector<LearnerEntry>& entries) {
          const auto found =
              std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == learner; });
          if (found == entries.end()) return false;
          in_index = true;
          found->secret_hash.clear();
          return true;
        },
        error);
    if (!index_done) return false;
  }
  if (!in_class && !in_index) {
    error = "no learner " + printable(learner) + (data ? " in " + data->string() : " in the records");
    return false;
  }
  out << "forgot the resume code of " << printable(learner) << ": their next sign-in gives them a new one\n";
  return true;
}

}  // namespace records
