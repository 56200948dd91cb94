#include "console/local_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "console/posix_io.h"

namespace console {

namespace {

bool is_plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string path_of(const std::string& dir, const std::string& entry) { return dir + "/" + entry; }

std::string cause() { return error_cause(); }

// Opening never waits: a FIFO or a device is opened at once (and then
// refused as no regular file), and a terminal never becomes ours.
int open_for_reading(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

const std::string too_large =
    "the file is larger than " + std::to_string(max_local_file_size >> 20) + " MiB, the most wardround reads";

// Reads the whole of a regular file straight into a buffer of its size,
// refusing it from its size when it is too large; the buffer grows only if
// the file grows meanwhile, and never past the limit.
// Whether the open file is a regular one the readers take; its size.
ReadResult check_regular_file(int fd, std::size_t& size, std::string& error) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = cause();
    return ReadResult::read_failed;
  }
  if (!S_ISREG(info.st_mode)) {
    error = not_a_regular_file(info.st_mode);
    return ReadResult::cannot_open;
  }
  size = static_cast<std::size_t>(info.st_size);
  if (size > max_local_file_size) {
    error = too_large;
    return ReadResult::read_failed;
  }
  return ReadResult::ok;
}

ReadResult read_regular_file(int fd, std::string& data, std::string& error) {
  std::size_t size = 0;
  if (const ReadResult checked = check_regular_file(fd, size, error); checked != ReadResult::ok) return checked;
  try {
    std::size_t used = 0;
    data.resize(size + 1);
    for (;;) {
      if (used == data.size()) {
        if (used > max_local_file_size) {
          error = too_large;
          return ReadResult::read_failed;
        }
        data.resize(std::min(data.size() * 2, max_local_file_size + 1));
      }
      const ssize_t n = ::read(fd, data.data() + used, data.size() - used);
      if (n > 0) {
        used += static_cast<std::size_t>(n);
      } else if (n == 0) {
        data.resize(used);
        return ReadResult::ok;
      } else if (errno != EINTR) {
        error = cause();
        return ReadResult::read_failed;
      }
    }
  } catch (const std::bad_alloc&) {
    error = "not enough memory to read it";
    return ReadResult::read_failed;
  }
}

// The permissions of a file that replaces the one at path: the old file's,
// without set-id and sticky bits, when it is a regular file of this user's;
// else those of a new file.
mode_t mode_for_replacement(const std::string& path) {
  struct stat old_info;
  if (::stat(path.c_str(), &old_info) == 0 && S_ISREG(old_info.st_mode) && old_info.st_uid == ::geteuid())
    return old_info.st_mode & 0777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::optional<std::string> find_local_file(const std::string& dir, const std::string& name) {
  if (!is_plain_name(name)) return std::nullopt;
  struct stat info;
  if (::lstat(path_of(dir, name).c_str(), &info) == 0) return name;
  DIR* listing = ::opendir(dir.c_str());
  if (!listing) return std::nullopt;
  std::vector<std::string> matches;
  while (const dirent* entry = ::readdir(listing)) {
    if (same_ignoring_case(entry->d_name, name)) matches.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  if (matches.empty()) return std::nullopt;
  return *std::min_element(matches.begin(), matches.end());
}

bool local_file_exists(const std::string& dir, const std::string& name) {
  const auto found = find_local_file(dir, name);
  if (!found) return false;
  const int fd = open_for_reading(path_of(dir, *found));
  if (fd < 0) return false;
  struct stat info;
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return regular;
}

bool local_entry_exists(const std::string& dir, const std::string& name) {
  const auto found = find_local_file(dir, name);
  if (!found) return false;
  struct stat info;
  return ::stat(path_of(dir, *found).c_str(), &info) == 0 || errno != ENOENT;
}

namespace {

// The descriptor of the file of dir that name stands for, or -1 with the
// cause in error.
int open_local_file(const std::string& dir, const std::string& name, std::string& error) {
  const auto found = find_local_file(dir, name);
  if (!found) {
    error = "no such file";
    return -1;
  }
  const int fd = open_for_reading(path_of(dir, *found));
  if (fd < 0) error = cause();
  return fd;
}

// Closes the descriptor however its reading ends, a piece's parse that
// throws included.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

ReadResult read_local_file(const std::string& dir, const std::string& name, std::string& data, std::string& error) {
  data.clear();
  const OpenFile file(open_local_file(dir, name, error));
  if (file.fd() < 0) return ReadResult::cannot_open;
  const ReadResult result = read_regular_file(file.fd(), data, error);
  if (result != ReadResult::ok) data.clear();
  return result;
}

ReadResult read_local_file_pieces(const std::string& dir, const std::string& name, const Platform::TakePiece& take,
                                  std::string& error) {
  const OpenFile file(open_local_file(dir, name, error));
  const int fd = file.fd();
  if (fd < 0) return ReadResult::cannot_open;
  std::size_t size = 0;
  ReadResult result = check_regular_file(fd, size, error);
  try {
    std::vector<char> piece(std::min(size + 1, local_file_piece_size));
    for (std::size_t total = 0; result == ReadResult::ok;) {
      const ssize_t n = ::read(fd, piece.data(), piece.size());
      if (n > 0) {
        total += static_cast<std::size_t>(n);
        if (total > max_local_file_size) {  // grew while it was read
          error = too_large;
          result = ReadResult::read_failed;
        } else if (!take(std::string_view(piece.data(), static_cast<std::size_t>(n)))) {
          break;
        }
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        error = cause();
        result = ReadResult::read_failed;
      }
    }
  } catch (const std::bad_alloc&) {
    error = "not enough memory to read it";
    result = ReadResult::read_failed;
  }
  return result;
}

WriteResult write_local_file(const std::string& dir, const std::string& name, const std::string& data,
                             std::string& error) {
  if (!is_plain_name(name)) {
    error = "not a plain file name";
    return WriteResult::cannot_create;
  }
  const std::string target = find_local_file(dir, name).value_or(name);
  const std::string target_path = path_of(dir, target);
  // A directory of that name can never become the file.
  struct stat existing;
  if (::stat(target_path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    error = "it is a directory";
    return WriteResult::cannot_create;
  }
  std::string temp_path = path_of(dir, "." + target + ".XXXXXX");
  const int fd = ::mkstemp(temp_path.data());
  if (fd < 0) {
    error = cause();
    return WriteResult::cannot_create;
  }
  const mode_t mode = mode_for_replacement(target_path);
  bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, data) && ::fsync(fd) == 0;
  if (!ok) error = cause();
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = cause();
  }
  if (ok && ::rename(temp_path.c_str(), target_path.c_str()) != 0) {
    ok = false;
    error = cause();
  }
  if (!ok) {
    ::unlink(temp_path.c_str());
    return WriteResult::write_failed;
  }
  // The rename itself is made durable by flushing the directory.
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return WriteResult::ok;
}

std::optional<std::string> find_local_program(const std::string& dir, const std::string& name) {
  const auto found = find_local_file(dir, name);
  if (!found) return std::nullopt;
  const std::string path = path_of(dir, *found);
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(path.c_str(), X_OK) != 0) {
    return std::nullopt;
  }
  return found;
}

}  // namespace console
