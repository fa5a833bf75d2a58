#include "gen_file/replacing_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::folder_Names;
using testsupport::read_File;
using testsupport::TempDir;
using testsupport::write_File;

bool write_Text(tes::ReplacingFile& file, const std::string& text) {
  return file && std::fwrite(text.data(), 1, text.size(), file.file()) == text.size();
}

TEST(ReplacingFile, ReplacesOnlyOnCommitAndLeavesNothingBeside) {
  TempDir dir;
  const std::string path = dir.file("data.asc");
  ASSERT_TRUE(write_File(path, "old\n"));
  {
    tes::ReplacingFile file(path);
    ASSERT_TRUE(write_Text(file, "new\n"));
    EXPECT_EQ(read_File(path), "old\n");  // untouched until committed
    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_TRUE(file.error().empty());
  }
  EXPECT_EQ(read_File(path), "new\n");
  // A file never committed is dropped; the old one stays.
  {
    tes::ReplacingFile file(path);
    ASSERT_TRUE(write_Text(file, "abandoned\n"));
  }
  EXPECT_EQ(read_File(path), "new\n");
  // A target that does not exist yet is made.
  {
    tes::ReplacingFile file(dir.file("fresh.asc"));
    ASSERT_TRUE(write_Text(file, "x"));
    ASSERT_TRUE(file.commit());
  }
  EXPECT_EQ(read_File(dir.file("fresh.asc")), "x");
  EXPECT_EQ(folder_Names(dir.path()), (std::vector<std::string>{"data.asc", "fresh.asc"}));
}

TEST(ReplacingFile, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.file("big.asc");
  ASSERT_TRUE(write_File(path, "old\n"));
  // The disk fills up half way through the file.
  bool committed = true;
  std::string error;
  {
    const testsupport::FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.ok());
    tes::ReplacingFile file(path);
    write_Text(file, std::string(5000, 'n'));
    committed = file.commit();
    error = file.error();
  }
  EXPECT_FALSE(committed);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(read_File(path), "old\n");
  EXPECT_EQ(folder_Names(dir.path()), std::vector<std::string>{"big.asc"});

  // A device that takes nothing reports it.
  if (fs::exists("/dev/full")) {
    tes::ReplacingFile full("/dev/full");
    write_Text(full, std::string(10000, 'n'));
    EXPECT_FALSE(full.commit());
    EXPECT_FALSE(full.error().empty());
  }
}

TEST(ReplacingFile, WritesThroughALinkWhichStaysALink) {
  TempDir dir;
  fs::create_directory(dir.file("real"));
  // A relative link to a file not there yet, reached through a second link.
  fs::create_symlink("real/out.txt", dir.file("first"));
  fs::create_symlink("first", dir.file("second"));
  for (const std::string text : {"one\n", "two\n"}) {
    tes::ReplacingFile file(dir.file("second"));
    ASSERT_TRUE(write_Text(file, text));
    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_EQ(read_File(dir.file("real/out.txt")), text);
  }
  EXPECT_TRUE(fs::is_symlink(dir.file("first")));
  EXPECT_TRUE(fs::is_symlink(dir.file("second")));
  EXPECT_EQ(folder_Names(dir.file("real")), std::vector<std::string>{"out.txt"});
  EXPECT_EQ(folder_Names(dir.path()), (std::vector<std::string>{"first", "real", "second"}));
}

TEST(ReplacingFile, WritesIntoAPipe) {
  TempDir dir;
  const std::string pipe = dir.file("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Its buffer holds the whole text, so the writer does not wait for us.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    tes::ReplacingFile file(pipe);
    ASSERT_TRUE(write_Text(file, "through the pipe\n"));
    ASSERT_TRUE(file.commit()) << file.error();
  }
  std::string got(64, '\0');
  const ssize_t n = ::read(reader, got.data(), got.size());
  ::close(reader);
  ASSERT_GT(n, 0);
  EXPECT_EQ(got.substr(0, static_cast<std::size_t>(n)), "through the pipe\n");
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(folder_Names(dir.path()), std::vector<std::string>{"pipe"});
}

TEST(ReplacingFile, RefusesWhatMayNotBeReplaced) {
  TempDir dir;
  const std::string locked = dir.file("locked.net");
  ASSERT_TRUE(write_File(locked, "old\n"));
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  fs::create_directory(dir.file("folder"));
  std::vector<std::string> refused = {dir.file("folder"), dir.file("folder/"), dir.file("no/such/x.net"), ""};
  if (geteuid() != 0) refused.push_back(locked);  // root may write anything
  for (const std::string& target : refused) {
    SCOPED_TRACE(target);
    tes::ReplacingFile file(target);
    EXPECT_FALSE(file);
    EXPECT_FALSE(file.error().empty());
    EXPECT_FALSE(file.commit());
    // A finished file is not put there either, and does not stay behind.
    const std::string finished = dir.file("finished");
    ASSERT_TRUE(write_File(finished, "new\n"));
    EXPECT_NE(tes::place_File(finished, target), "");
    EXPECT_FALSE(fs::exists(finished));
  }
  EXPECT_EQ(read_File(locked), "old\n");
  EXPECT_TRUE(fs::is_empty(dir.file("folder")));
  EXPECT_EQ(folder_Names(dir.path()), (std::vector<std::string>{"folder", "locked.net"}));
  ASSERT_EQ(::chmod(locked.c_str(), 0644), 0);
}

// A fresh folder on another file system when there is one (a memory file
// system), else beside the others; removed when the object goes.
struct FarFolder {
  std::string path;
  FarFolder() {
    std::string pattern = "/dev/shm/tes-XXXXXX";
    if (fs::is_directory("/dev/shm") && ::mkdtemp(pattern.data()) != nullptr) {
      path = pattern;
    } else {
      path = fs::temp_directory_path() / ("tes-far-" + std::to_string(::getpid()));
      fs::create_directory(path);
    }
  }
  ~FarFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

TEST(ReplacingFile, PlacesAFinishedFileByTheSameRules) {
  TempDir dir;
  FarFolder elsewhere;
  fs::create_directory(dir.file("real"));
  fs::create_symlink("real/out.wav", dir.file("link.wav"));
  const std::string finished = dir.file("real/.out.wav.part");
  ASSERT_TRUE(write_File(finished, "rendered"));
  EXPECT_EQ(tes::replacement_Folder(dir.file("link.wav")), dir.file("real"));
  EXPECT_EQ(tes::place_File(finished, dir.file("link.wav")), "");
  EXPECT_EQ(read_File(dir.file("real/out.wav")), "rendered");
  EXPECT_TRUE(fs::is_symlink(dir.file("link.wav")));
  EXPECT_FALSE(fs::exists(finished));

  // Made on another file system, it is copied.
  const std::string far = elsewhere.path + "/far";
  ASSERT_TRUE(write_File(far, "from afar"));
  EXPECT_EQ(tes::place_File(far, dir.file("copied")), "");
  EXPECT_EQ(read_File(dir.file("copied")), "from afar");
  EXPECT_FALSE(fs::exists(far));

  // A pipe takes the bytes wherever they were made.
  const std::string pipe = dir.file("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(tes::replacement_Folder(pipe), "");
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(write_File(far, "piped"));
  EXPECT_EQ(tes::place_File(far, pipe), "");
  std::string got(16, '\0');
  const ssize_t n = ::read(reader, got.data(), got.size());
  ::close(reader);
  EXPECT_EQ(got.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0), "piped");
  EXPECT_FALSE(fs::exists(far));

  // A folder is refused and the finished file is removed.
  ASSERT_TRUE(write_File(finished, "rendered again"));
  EXPECT_NE(tes::place_File(finished, dir.file("real")), "");
  EXPECT_FALSE(fs::exists(finished));
  EXPECT_EQ(read_File(dir.file("real/out.wav")), "rendered");
}

mode_t mode_Of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(ReplacingFile, KeepsTheOldFilesMode) {
  TempDir dir;
  for (const mode_t mode : {mode_t{0600}, mode_t{0755}, mode_t{0640}}) {
    SCOPED_TRACE(mode);
    const std::string path = dir.file("kept");
    ASSERT_TRUE(write_File(path, "old\n"));
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    {
      tes::ReplacingFile file(path);
      ASSERT_TRUE(write_Text(file, "new\n"));
      ASSERT_TRUE(file.commit()) << file.error();
    }
    EXPECT_EQ(read_File(path), "new\n");
    EXPECT_EQ(mode_Of(path), mode);
    // A finished file put in place takes the old mode too.
    const std::string finished = dir.file("finished");
    ASSERT_TRUE(write_File(finished, "placed\n"));
    ASSERT_EQ(tes::place_File(finished, path), "");
    EXPECT_EQ(read_File(path), "placed\n");
    EXPECT_EQ(mode_Of(path), mode);
    fs::remove(path);
  }
  // The owner stays too, where we may give it (only root may).
  if (::geteuid() == 0) {
    const std::string path = dir.file("owned");
    ASSERT_TRUE(write_File(path, "old\n"));
    ASSERT_EQ(::chown(path.c_str(), 12345, 23456), 0);
    tes::ReplacingFile file(path);
    ASSERT_TRUE(write_Text(file, "new\n"));
    ASSERT_TRUE(file.commit()) << file.error();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 23456u);
  }
}

// Runs `write` in a child process that is killed with SIGKILL in the
// middle of it.
void kill_While(const std::function<void()>& write) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    write();
    ::kill(::getpid(), SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
}

TEST(ReplacingFile, AKilledWriterLeavesNothingBehind) {
  TempDir dir;
  const std::string path = dir.file("target.net");
  ASSERT_TRUE(write_File(path, "old\n"));
  kill_While([&] {
    tes::ReplacingFile file(path);
    write_Text(file, std::string(100000, 'n'));
    std::fflush(file.file());
  });
  EXPECT_EQ(read_File(path), "old\n");
  EXPECT_EQ(folder_Names(dir.path()), std::vector<std::string>{"target.net"});
}

TEST(ReplacingFile, LaterWritersRemoveTheTemporariesOfDeadOnes) {
  TempDir dir;
  // A pid that is surely gone: a child that has exited and been reaped.
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = ".a.net.tes~" + std::to_string(gone) + "~Ab3dEf";
  const std::string alive = ".a.net.tes~" + std::to_string(::getppid()) + "~Ab3dEf";
  // Names that only look alike are not ours to remove.
  const std::vector<std::string> others = {".a.net.tes~" + std::to_string(gone) + "~short", "b.tes~1~Ab3dEf",
                                           ".plain.XXXXXX"};
  for (const std::string& name : others) ASSERT_TRUE(write_File(dir.file(name), "x"));
  ASSERT_TRUE(write_File(dir.file(dead), "left by a killed writer"));
  ASSERT_TRUE(write_File(dir.file(alive), "still being written"));
  {
    tes::ReplacingFile file(dir.file("other.asc"));
    ASSERT_TRUE(write_Text(file, "x"));
    ASSERT_TRUE(file.commit()) << file.error();
  }
  EXPECT_FALSE(fs::exists(dir.file(dead)));
  EXPECT_TRUE(fs::exists(dir.file(alive)));
  for (const std::string& name : others) EXPECT_TRUE(fs::exists(dir.file(name))) << name;
}

TEST(ReplacingFile, APipeWithoutReaderIsRefusedAtOnce) {
  TempDir dir;
  const std::string pipe = dir.file("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Without the refusal this open would wait for a reader for ever.
  ::alarm(20);
  tes::ReplacingFile file(pipe);
  ::alarm(0);
  EXPECT_FALSE(file);
  EXPECT_EQ(file.error(), "no program is reading from the pipe");
  EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST(ReplacingFile, UnnamedFileDisappearsWithItsDescriptor) {
  TempDir dir;
  std::string error;
  const int fd = tes::open_UnnamedFile(dir.path(), error);
  ASSERT_GE(fd, 0) << error;
  EXPECT_EQ(::write(fd, "abc", 3), 3);
  EXPECT_TRUE(folder_Names(dir.path()).empty());
  ::close(fd);
  EXPECT_TRUE(folder_Names(dir.path()).empty());
  EXPECT_LT(tes::open_UnnamedFile(dir.file("no/such"), error), 0);
  EXPECT_FALSE(error.empty());
}

}  // namespace
