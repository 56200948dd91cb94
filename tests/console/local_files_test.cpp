#include "console/local_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "support/temp_directory.h"

namespace console {
namespace {

using testing_support::TempDirectory;

class LocalFiles : public ::testing::Test {
 protected:
  TempDirectory dir_;
};

TEST_F(LocalFiles, FindsTheExactNameFirstThenAnyLetterCase) {
  dir_.write("install.dba", "lower");
  EXPECT_EQ(find_local_file(dir_.path(), "INSTALL.DBA"), "install.dba");
  dir_.write("INSTALL.DBA", "upper");
  EXPECT_EQ(find_local_file(dir_.path(), "INSTALL.DBA"), "INSTALL.DBA");
  EXPECT_EQ(find_local_file(dir_.path(), "Install.Dba"), "INSTALL.DBA") << "first match in byte order";
  EXPECT_FALSE(find_local_file(dir_.path(), "INSTALL.DB").has_value());
}

TEST_F(LocalFiles, NamesWithAPathAreNeverFound) {
  std::filesystem::create_directory(dir_.file("sub"));
  dir_.write("sub/color.DBA", "x");
  for (const std::string& name : {std::string("sub/color.DBA"), std::string("./sub/color.DBA"), std::string(".."),
                                  std::string("."), std::string(), dir_.file("sub/color.DBA")}) {
    EXPECT_FALSE(local_file_exists(dir_.path(), name)) << name;
    std::string data, error;
    EXPECT_EQ(read_local_file(dir_.path(), name, data, error), ReadResult::cannot_open) << name;
    EXPECT_EQ(write_local_file(dir_.path(), name, "x", error), WriteResult::cannot_create) << name;
  }
  EXPECT_EQ(dir_.read("sub/color.DBA"), "x");
}

TEST_F(LocalFiles, OnlyRegularFilesExist) {
  std::filesystem::create_directory(dir_.file("CASES"));
  dir_.write("medcase.dba", "");
  EXPECT_FALSE(local_file_exists(dir_.path(), "CASES"));
  EXPECT_TRUE(local_file_exists(dir_.path(), "MEDCASE.DBA"));
  EXPECT_FALSE(local_file_exists(dir_.path(), "WINDOWS.DBA"));
}

TEST_F(LocalFiles, ReadsWholeFilesInAnyLetterCase) {
  const std::string data(200000, 'x');
  dir_.write("text11.txt", data + "\r\nend");
  std::string read, error;
  ASSERT_EQ(read_local_file(dir_.path(), "TEXT11.TXT", read, error), ReadResult::ok);
  EXPECT_EQ(read, data + "\r\nend");
  EXPECT_EQ(read_local_file(dir_.path(), "TEXT12.TXT", read, error), ReadResult::cannot_open);
  EXPECT_FALSE(error.empty());
}

TEST_F(LocalFiles, WritesOverTheFileOfAnyLetterCaseKeepingItsNameAndMode) {
  dir_.write("install.dba", "old");
  ::chmod(dir_.file("install.dba").c_str(), 0640);
  std::string error;
  ASSERT_EQ(write_local_file(dir_.path(), "INSTALL.DBA", "new\r\n", error), WriteResult::ok) << error;
  EXPECT_EQ(dir_.listing(), "install.dba ") << "no second file, no temporary file left";
  EXPECT_EQ(dir_.read("install.dba"), "new\r\n");
  struct stat info;
  ASSERT_EQ(::stat(dir_.file("install.dba").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(LocalFiles, CreatesANewFile) {
  std::string error;
  ASSERT_EQ(write_local_file(dir_.path(), "INSTALL.DBA", "video(\"cga\")\r\n", error), WriteResult::ok);
  EXPECT_EQ(dir_.listing(), "INSTALL.DBA ");
  EXPECT_EQ(dir_.read("INSTALL.DBA"), "video(\"cga\")\r\n");
}

TEST_F(LocalFiles, AFailedWriteLeavesTheOldFileWhole) {
  dir_.write("INSTALL.DBA", "old contents");
  // A file size limit makes the write fail part way, as a full disk would.
  rlimit saved;
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 4096;
  struct sigaction ignore {
  }, previous;
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  ::setrlimit(RLIMIT_FSIZE, &small);
  std::string error;
  const WriteResult result = write_local_file(dir_.path(), "INSTALL.DBA", std::string(100000, 'n'), error);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_EQ(result, WriteResult::write_failed);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(dir_.read("INSTALL.DBA"), "old contents");
  EXPECT_EQ(dir_.listing(), "INSTALL.DBA ") << "the temporary file is removed";
}

TEST_F(LocalFiles, AReplacementThatCannotBeRenamedLeavesNothingBehind) {
  std::filesystem::create_directory(dir_.file("INSTALL.DBA"));
  std::string error;
  // A directory of that name: the file cannot be created (error 2002).
  EXPECT_EQ(write_local_file(dir_.path(), "INSTALL.DBA", "x", error), WriteResult::cannot_create);
  EXPECT_EQ(error, "it is a directory");
  EXPECT_EQ(dir_.listing(), "INSTALL.DBA ");
  EXPECT_EQ(write_local_file(dir_.path() + "/missing", "INSTALL.DBA", "x", error), WriteResult::cannot_create);
}

TEST_F(LocalFiles, FindsExecutableProgramsInAnyLetterCase) {
  dir_.write("textedit", "#!/bin/sh\n");
  dir_.write("FACTEDIT", "not executable");
  ::chmod(dir_.file("textedit").c_str(), 0755);
  ::chmod(dir_.file("FACTEDIT").c_str(), 0644);
  std::filesystem::create_directory(dir_.file("EDITOR"));
  EXPECT_EQ(find_local_program(dir_.path(), "TEXTEDIT"), "textedit");
  EXPECT_FALSE(find_local_program(dir_.path(), "FACTEDIT").has_value());
  EXPECT_FALSE(find_local_program(dir_.path(), "EDITOR").has_value());
  EXPECT_FALSE(find_local_program(dir_.path(), "ls").has_value());
}

// What a case set may hold under a case file's name besides a file: each is
// refused at once (no open or read waits on it), with the reason, and the
// name still counts as taken.
TEST_F(LocalFiles, ReadsFilesInPiecesInOrder) {
  std::string data;
  for (int i = 0; data.size() < 2 * local_file_piece_size + 1000; ++i) data += std::to_string(i) + "\r\n";
  dir_.write("case01.dba", data);
  std::string joined, error;
  std::size_t pieces = 0;
  const auto take = [&](std::string_view piece) {
    EXPECT_LE(piece.size(), local_file_piece_size);
    joined += piece, ++pieces;
    return true;
  };
  ASSERT_EQ(read_local_file_pieces(dir_.path(), "CASE01.DBA", take, error), ReadResult::ok);
  EXPECT_EQ(joined, data);
  EXPECT_EQ(pieces, 3u);
  // Reading stops where take says so.
  pieces = 0;
  ASSERT_EQ(read_local_file_pieces(
                dir_.path(), "CASE01.DBA", [&](std::string_view) { return ++pieces < 2; }, error),
            ReadResult::ok);
  EXPECT_EQ(pieces, 2u);
  EXPECT_EQ(read_local_file_pieces(dir_.path(), "CASE02.DBA", take, error), ReadResult::cannot_open);
  EXPECT_EQ(error, "no such file");
}

std::size_t open_descriptors() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

// A piece whose parse fails throws out of the reading (a fatal error of the
// fact file): the file is closed all the same.
TEST_F(LocalFiles, AFileReadInPiecesIsClosedWhenAPieceThrows) {
  dir_.write("CASE01.DBA", std::string(3 * local_file_piece_size, 'x'));
  const std::size_t before = open_descriptors();
  std::string error;
  for (int i = 0; i < 20; ++i)
    EXPECT_THROW(read_local_file_pieces(
                     dir_.path(), "CASE01.DBA",
                     [](std::string_view) -> bool { throw std::runtime_error("error 1104 in CASE01.DBA"); }, error),
                 std::runtime_error);
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(LocalFiles, FifosDevicesAndDirectoriesAreRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(dir_.file("CASE01.DBA").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", dir_.file("MEDCASE.DBA"));
  std::filesystem::create_symlink("/dev/tty", dir_.file("CASE02.DBA"));
  std::filesystem::create_directory(dir_.file("TEXT01.TXT"));
  ::alarm(20);  // a read that blocks ends the test program instead of hanging it
  for (const auto& [name, why] : {std::pair{"CASE01.DBA", "it is a FIFO, not a regular file"},
                                  std::pair{"MEDCASE.DBA", "it is a device, not a regular file"},
                                  std::pair{"TEXT01.TXT", "it is a directory, not a regular file"}}) {
    std::string data = "stale", error;
    EXPECT_EQ(read_local_file(dir_.path(), name, data, error), ReadResult::cannot_open) << name;
    EXPECT_EQ(error, why) << name;
    error.clear();
    EXPECT_EQ(read_local_file_pieces(
                  dir_.path(), name, [](std::string_view) { return true; }, error),
              ReadResult::cannot_open)
        << name;
    EXPECT_EQ(error, why) << name;
    EXPECT_EQ(data, "") << name;
    EXPECT_FALSE(local_file_exists(dir_.path(), name)) << name;
    EXPECT_TRUE(local_entry_exists(dir_.path(), name)) << name;
  }
  // A terminal is refused too, or cannot be opened where there is none;
  // either way no keystroke is read as case data.
  std::string data, error;
  EXPECT_EQ(read_local_file(dir_.path(), "CASE02.DBA", data, error), ReadResult::cannot_open);
  EXPECT_FALSE(local_file_exists(dir_.path(), "CASE02.DBA"));
  ::alarm(0);
}

TEST_F(LocalFiles, AFileLargerThanTheLimitIsRefusedFromItsSize) {
  // A sparse file: its size is over the limit without using the disk.
  dir_.write("CASE01.DBA", "");
  std::filesystem::resize_file(dir_.file("CASE01.DBA"), max_local_file_size + 1);
  std::string data, error;
  EXPECT_EQ(read_local_file(dir_.path(), "CASE01.DBA", data, error), ReadResult::read_failed);
  EXPECT_EQ(error, "the file is larger than 256 MiB, the most wardround reads");
  EXPECT_EQ(data.capacity() < 1024, true) << "nothing was read";
}

TEST_F(LocalFiles, MissingAndDanglingNamesAreNoEntry) {
  std::filesystem::create_symlink(dir_.file("nowhere"), dir_.file("INSTALL.DBA"));
  EXPECT_FALSE(local_entry_exists(dir_.path(), "INSTALL.DBA"));
  EXPECT_FALSE(local_entry_exists(dir_.path(), "MEDCASE.DBA"));
}

// The permissions a replaced file takes: from a regular file of this
// user's, never a set-id bit; nothing from a link's target of someone
// else's; a new file's otherwise.
TEST_F(LocalFiles, AReplacementTakesOnlyTheUsersOwnPermissionsAndNoSetIdBits) {
  TempDirectory elsewhere;
  const mode_t mask = ::umask(022);
  struct Case {
    const char* what;
    mode_t target_mode;
    bool others;  // the target belongs to another user
    bool linked;  // INSTALL.DBA is a link to the target
    mode_t expected;
  };
  for (const Case& c : {Case{"a set-user-id file of the user's, through a link", 04755, false, true, 0755},
                        Case{"a set-group-id file of the user's", 02640, false, false, 0640},
                        Case{"a file of another user's, through a link", 0777, true, true, 0644},
                        Case{"a file of another user's", 0600, true, false, 0644}}) {
    std::filesystem::remove(dir_.file("INSTALL.DBA"));
    elsewhere.write("target", "old");
    const std::string target = c.linked ? elsewhere.file("target") : dir_.file("INSTALL.DBA");
    if (c.linked) {
      std::filesystem::create_symlink(target, dir_.file("INSTALL.DBA"));
    } else {
      std::filesystem::rename(elsewhere.file("target"), target);
    }
    if (c.others) {
      ASSERT_EQ(::chown(target.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)), 0) << c.what;
    }
    ASSERT_EQ(::chmod(target.c_str(), c.target_mode), 0) << c.what;
    std::string error;
    ASSERT_EQ(write_local_file(dir_.path(), "INSTALL.DBA", "new", error), WriteResult::ok) << c.what << ": " << error;
    struct stat info;
    ASSERT_EQ(::lstat(dir_.file("INSTALL.DBA").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << c.what << ": the link itself is replaced";
    EXPECT_EQ(info.st_mode & 07777, c.expected) << c.what;
    if (c.linked) {
      EXPECT_EQ(elsewhere.read("target"), "old") << c.what << ": nothing is written through the link";
    }
  }
  ::umask(mask);
}

}  // namespace
}  // namespace console
