#include "records/learner_index.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace records {

namespace {

constexpr std::size_t id_length = 8 + 16;  // "learner-" and 16 hex digits
constexpr std::size_t hash_length = 64;

bool hex_digits(const std::string& text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i)
    if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f'))) return false;
  return true;
}

// "id name" (a learner without a resume code, as every line was before
// there were codes) or "id<TAB>hash<TAB>name".
std::optional<LearnerEntry> parse_line(const std::string& line) {
  if (line.size() <= id_length + 1) return std::nullopt;
  LearnerEntry entry;
  entry.id = line.substr(0, id_length);
  if (!valid_learner_id(entry.id)) return std::nullopt;
  if (line[id_length] == ' ') {
    entry.name = line.substr(id_length + 1);
  } else if (line[id_length] == '\t') {
    const auto tab = line.find('\t', id_length + 1);
    if (tab == std::string::npos || tab + 1 == line.size()) return std::nullopt;
    entry.secret_hash = line.substr(id_length + 1, tab - id_length - 1);
    entry.name = line.substr(tab + 1);
    if (entry.secret_hash.size() != hash_length || !hex_digits(entry.secret_hash, 0)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return entry;
}

bool fail(std::string& error, const std::string& step) {
  error = step + ": " + std::strerror(errno);
  return false;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool valid_learner_id(const std::string& id) {
  return id.size() == id_length && id.rfind("learner-", 0) == 0 && hex_digits(id, 8);
}

std::optional<std::vector<LearnerEntry>> read_learner_index(const std::filesystem::path& data, std::string& error) {
  std::vector<LearnerEntry> entries;
  const auto file = data / learner_index_file;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (!std::filesystem::exists(file)) return entries;
    error = "cannot read " + file.string();
    return std::nullopt;
  }
  for (std::string line; std::getline(in, line);)
    if (auto entry = parse_line(line)) entries.push_back(std::move(*entry));
  if (in.bad()) {
    error = "cannot read " + file.string();
    return std::nullopt;
  }
  return entries;
}

bool write_learner_index(const std::filesystem::path& data, const std::vector<LearnerEntry>& entries,
                         std::string& error) {
  std::string text;
  for (const auto& entry : entries) {
    if (entry.secret_hash.empty())
      text += entry.id + ' ' + entry.name + '\n';
    else
      text += entry.id + '\t' + entry.secret_hash + '\t' + entry.name + '\n';
  }
  const auto file = data / learner_index_file;
  const std::filesystem::path fresh = file.string() + ".new";
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(error, "cannot make " + fresh.string());
  const bool written = write_all(fd, text) && ::fsync(fd) == 0;
  const int saved = errno;
  if (::close(fd) != 0 || !written) {
    if (!written) errno = saved;
    fail(error, "cannot write " + fresh.string());
    ::unlink(fresh.c_str());
    return false;
  }
  if (::rename(fresh.c_str(), file.c_str()) != 0) {
    fail(error, "cannot put " + file.string() + " in place");
    ::unlink(fresh.c_str());
    return false;
  }
  // The rename itself must reach the disk too.
  const int dir = ::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

LearnerIndexLock::LearnerIndexLock(const std::filesystem::path& data) {
  fd_ = ::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    ::close(fd_);
    fd_ = -1;
    return;
  }
}

LearnerIndexLock::~LearnerIndexLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace records
