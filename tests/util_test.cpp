// Tests of the file, path and number helpers in quarvel/util.h.

#include "quarvel/util.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "test_util.h"

namespace {

using quarvel_test::TempDir;

// Names of everything in dir, sorted.
std::vector<std::string> DirEntries(const std::string &dir) {
  std::vector<std::string> names;
  // The iterator gives entries in no particular order and leaves out "." and "..", so after
  // sorting the list can be compared whole. Tests use it to show that no temporary file was left
  // behind.
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The extension starts after the last dot of the whole path, and the file name after the last
// slash. So "x/y/a.b.qvs" splits into "x/y/a.b" and "qvs", or into "x/y" and "a.b.qvs". The
// separator itself is dropped, which leaves an empty directory for "/top". Without a dot the path
// stays whole and the extension is empty.
TEST(UtilPathTest, SplittingAndJoining) {
  struct Case {
    std::string path, strip_extension, extension, strip_path, strip_file_name;
  };
  const Case cases[] = {
      {"a.qvs", "a", "qvs", "a.qvs", ""},
      {"x/y/a.qvs", "x/y/a", "qvs", "a.qvs", "x/y"},
      {"x/y/a.b.qvs", "x/y/a.b", "qvs", "a.b.qvs", "x/y"},
      {"noext", "noext", "", "noext", ""},
      // A dot in a directory counts when the file name has none.
      {"dir.v1/file", "dir", "v1/file", "file", "dir.v1"},
      {"/abs/f.json", "/abs/f", "json", "f.json", "/abs"},
      {"/top", "/top", "", "top", ""},
      {"out/", "out/", "", "", "out"},
      {"", "", "", "", ""},
      {".hidden", "", "hidden", ".hidden", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.strip_extension, quarvel::StripExtension(c.path));
    EXPECT_EQ(c.extension, quarvel::GetExtension(c.path));
    EXPECT_EQ(c.strip_path, quarvel::StripPath(c.path));
    EXPECT_EQ(c.strip_file_name, quarvel::StripFileName(c.path));
  }
  // Stripping the extension first leaves "x/y/a.b", and only then does the directory go, so the
  // inner dot survives.
  EXPECT_EQ("a.b",
            quarvel::StripPath(quarvel::StripExtension("x/y/a.b.qvs")));
}

// A slash is added only when the path is not empty and does not already end in one. An empty file
// name still gets it, so "out" becomes "out/", while two empty parts stay empty.
TEST(UtilPathTest, ConCatPathFileName) {
  const struct {
    const char *path, *file, *joined;
  } cases[] = {
      {"", "a.h", "a.h"},         {"out", "a.h", "out/a.h"},
      {"out/", "a.h", "out/a.h"}, {"out", "", "out/"},
      {"out/", "", "out/"},       {"", "", ""},
      {"/", "a.h", "/a.h"},       {"a/b", "c/d.h", "a/b/c/d.h"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.path) + " + " + c.file);
    EXPECT_EQ(c.joined, quarvel::ConCatPathFileName(c.path, c.file));
  }
}

TEST(UtilPathTest, AbsolutePathResolvesLinksAndKeepsUnknownPaths) {
  TempDir dir;
  dir.Write("real/f.qvs", "");
  ASSERT_EQ(0, symlink((dir.path() + "/real").c_str(),
                       dir.File("link").c_str()));
  // The temporary directory may itself lie behind a link, so the expected value is one result of
  // the function, and other spellings of the same file are compared with it.
  auto real = quarvel::AbsolutePath(dir.File("real/f.qvs"));
  EXPECT_EQ('/', real[0]);
  EXPECT_EQ(real, quarvel::AbsolutePath(dir.File("link/../real/./f.qvs")));
  EXPECT_EQ(real, quarvel::AbsolutePath(dir.File("link/f.qvs")));
  // A path that cannot be resolved comes back unchanged, still relative, so callers cannot count
  // on a leading slash.
  EXPECT_EQ("no/such/file.qvs", quarvel::AbsolutePath("no/such/file.qvs"));
}

// Covers a trailing slash, several missing levels at once and a repeated call. The mode is checked
// on a/b, a parent made along the way, not on the last directory.
TEST(UtilPathTest, EnsureDirExistsCreatesParents) {
  TempDir dir;
  quarvel::EnsureDirExists(dir.File("out/"));
  EXPECT_TRUE(quarvel::DirExists(dir.File("out").c_str()));
  quarvel::EnsureDirExists(dir.File("a/b/c"));
  EXPECT_TRUE(quarvel::DirExists(dir.File("a/b/c").c_str()));
  quarvel::EnsureDirExists(dir.File("a/b/c"));  // already there: harmless
  struct stat st;
  ASSERT_EQ(0, stat(dir.File("a/b").c_str(), &st));
  // The umask can only be read by setting it, so it is set to 0 and put back at once.
  mode_t mask = umask(0);
  umask(mask);
  // Directories are created with 0750 less the umask; under a umask of 077 that gives 0700. The
  // mask 0777 drops the file type bits from st_mode.
  EXPECT_EQ(0750 & ~mask, st.st_mode & 0777);
}

TEST(UtilFileTest, LoadFile) {
  TempDir dir;
  dir.Write("empty", "");
  // The length is given because the data starts with a zero byte, at which a plain C string would
  // end.
  dir.Write("bin", std::string("\0\1\2\xff", 4));
  // Starts with old text so that loading an empty file has to clear the buffer, not just return
  // true.
  std::string buf = "stale";
  EXPECT_TRUE(quarvel::LoadFile(dir.File("empty").c_str(), true, &buf));
  EXPECT_EQ("", buf);
  EXPECT_TRUE(quarvel::LoadFile(dir.File("empty").c_str(), false, &buf));
  EXPECT_EQ("", buf);
  EXPECT_TRUE(quarvel::LoadFile(dir.File("bin").c_str(), true, &buf));
  EXPECT_EQ(std::string("\0\1\2\xff", 4), buf);
  // Opening a directory for reading can succeed on POSIX systems, so it is checked apart from a
  // missing file.
  EXPECT_FALSE(quarvel::LoadFile(dir.path().c_str(), true, &buf));
  EXPECT_FALSE(quarvel::LoadFile(dir.File("missing").c_str(), true, &buf));
  EXPECT_TRUE(quarvel::FileExists(dir.File("bin").c_str()));
  EXPECT_FALSE(quarvel::FileExists(dir.File("missing").c_str()));
  EXPECT_FALSE(quarvel::DirExists(dir.File("bin").c_str()));
}

// Puts the name into the result, so the test can tell that the hook ran and which name it was
// given.
bool LoadFromMemory(const char *name, bool, std::string *buf) {
  *buf = std::string("memory:") + name;
  return true;
}
// Denies even "/", which shows that the file system was not asked.
bool NothingExists(const char *) { return false; }

// The hooks apply to the whole process, so they must be put back before other tests load files.
// The checks are all EXPECT, so a failure does not return before the restoring lines at the end.
TEST(UtilFileTest, HooksReplaceAndRestore) {
  auto original_load = quarvel::SetLoadFileFunction(LoadFromMemory);
  auto original_exists = quarvel::SetFileExistsFunction(NothingExists);
  std::string buf;
  EXPECT_TRUE(quarvel::LoadFile("x.qvs", false, &buf));
  EXPECT_EQ("memory:x.qvs", buf);
  EXPECT_FALSE(quarvel::FileExists("/"));
  // Null puts the file system back; the previous hook is returned.
  EXPECT_EQ(&LoadFromMemory, quarvel::SetLoadFileFunction(nullptr));
  EXPECT_EQ(&NothingExists, quarvel::SetFileExistsFunction(nullptr));
  EXPECT_FALSE(quarvel::LoadFile("/no/such/file", false, &buf));
  EXPECT_TRUE(quarvel::FileExists("/"));
  quarvel::SetLoadFileFunction(original_load);
  quarvel::SetFileExistsFunction(original_exists);
}

// Saves three times to one path, through both the string and the pointer-and-length forms. Going
// from 5 bytes to none shows that nothing of the longer contents remains.
TEST(UtilSaveFileTest, WritesAndReplaces) {
  TempDir dir;
  auto path = dir.File("out.bin");
  // Four bytes: a, zero, b and newline. The explicit length keeps the embedded zero.
  std::string data("a\0b\n", 4);
  ASSERT_TRUE(quarvel::SaveFile(path.c_str(), data, true));
  EXPECT_EQ(data, dir.Read("out.bin"));
  ASSERT_TRUE(quarvel::SaveFile(path.c_str(), "short", 5, false));
  EXPECT_EQ("short", dir.Read("out.bin"));
  ASSERT_TRUE(quarvel::SaveFile(path.c_str(), "", false));
  EXPECT_EQ("", dir.Read("out.bin"));
  EXPECT_EQ(std::vector<std::string>{"out.bin"}, DirEntries(dir.path()));
  // A new file gets the permissions a plain create would give it.
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  mode_t mask = umask(0);
  umask(mask);
  // With a umask of 022 this is 0644. Contents that reach the file by way of a private temporary
  // must not leave it with that file's narrower mode.
  EXPECT_EQ(0666 & ~mask, st.st_mode & 0777);
}

// A link is written through, as a plain open would; a name as long as the
// file system allows still leaves room for the temporary.
TEST(UtilSaveFileTest, WritesThroughLinksAndTakesLongNames) {
  TempDir dir;
  dir.Write("real.h", "old");
  // The link's target is relative, so it has to be resolved against the link's own directory, not
  // the current one.
  ASSERT_EQ(0, symlink("real.h", dir.File("link.h").c_str()));
  ASSERT_TRUE(quarvel::SaveFile(dir.File("link.h").c_str(), "new", false));
  EXPECT_EQ("new", dir.Read("real.h"));
  struct stat st;
  // lstat looks at the link itself; stat would follow it and could not show that a regular file
  // had replaced it.
  ASSERT_EQ(0, lstat(dir.File("link.h").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // Common Linux file systems allow 255 bytes in a name, so a temporary named by adding to this
  // one could not be created.
  std::string longest(255, 'n');
  ASSERT_TRUE(quarvel::SaveFile(dir.File(longest).c_str(), "x", false));
  EXPECT_EQ((std::vector<std::string>{"link.h", longest, "real.h"}),
            DirEntries(dir.path()));
}

// A missing parent is not created by SaveFile, and a directory in the target's place is refused
// with its contents kept. The listing shows that the second attempt leaves no temporary.
TEST(UtilSaveFileTest, FailureLeavesNoTrace) {
  TempDir dir;
  EXPECT_FALSE(quarvel::SaveFile(dir.File("no/such/dir/f").c_str(), "x",
                                 false));
  // The target is a directory: nothing can replace it.
  dir.Write("sub/keep", "kept");
  EXPECT_FALSE(quarvel::SaveFile(dir.File("sub").c_str(), "x", false));
  EXPECT_EQ("kept", dir.Read("sub/keep"));
  EXPECT_EQ(std::vector<std::string>{"sub"}, DirEntries(dir.path()));
}

// Without room for a temporary, a file is written in place if it can be.
TEST(UtilSaveFileTest, UnwritableDirectoryWritesOnlyWritableFiles) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  TempDir dir;
  dir.Write("ro/f.h", "old");
  dir.Write("ro/w.h", "old");
  ASSERT_EQ(0, chmod(dir.File("ro/f.h").c_str(), 0444));
  // Without write permission on the directory no entry can be created or renamed in it, so only
  // the file's own mode decides: f.h is read-only and refused, w.h can be overwritten.
  ASSERT_EQ(0, chmod(dir.File("ro").c_str(), 0555));
  EXPECT_FALSE(quarvel::SaveFile(dir.File("ro/f.h").c_str(), "new", false));
  EXPECT_EQ("old", dir.Read("ro/f.h"));
  EXPECT_TRUE(quarvel::SaveFile(dir.File("ro/w.h").c_str(), "new", false));
  EXPECT_EQ("new", dir.Read("ro/w.h"));
  EXPECT_EQ((std::vector<std::string>{"f.h", "w.h"}),
            DirEntries(dir.File("ro")));
  // Entries can be deleted only from a writable directory, so the permission is given back for the
  // clean-up.
  chmod(dir.File("ro").c_str(), 0755);
}

// What save returns while files may grow to limit bytes at most: past that
// limit (which binds root too) a write fails half-way.
bool UnderFileSizeLimit(const std::function<bool()> &save,
                        rlim_t limit = 4096) {
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
  // save can report.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit old_limit;
  // The callers expect false, so returning true makes their test fail when the limit could not be
  // applied.
  if (getrlimit(RLIMIT_FSIZE, &old_limit) != 0) return true;
  struct rlimit small = old_limit;
  // Only the soft limit is lowered. An unprivileged process could not raise a lowered hard limit
  // again.
  small.rlim_cur = limit;
  if (setrlimit(RLIMIT_FSIZE, &small) != 0) return true;
  bool saved = save();
  // The limit binds the whole process, so it is lifted before anything else writes a file.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  return saved;
}

// A write that fails half-way must leave the old contents whole and no
// temporary behind.
TEST(UtilSaveFileTest, FailedWriteKeepsOldFile) {
  TempDir dir;
  dir.Write("f.bin", "old contents");
  // Far above the 4096 byte limit, so part of the data can be written before the failure.
  std::string big(100000, 'x');
  EXPECT_FALSE(UnderFileSizeLimit(
      [&] { return quarvel::SaveFile(dir.File("f.bin").c_str(), big, true); }));
  EXPECT_EQ("old contents", dir.Read("f.bin"));
  EXPECT_EQ(std::vector<std::string>{"f.bin"}, DirEntries(dir.path()));
}

// Bytes that differ from piece to piece, so that a piece lost, repeated or
// out of place shows.
std::string Pattern(size_t size) {
  std::string s(size, '\0');
  // The seed is fixed, so equal sizes give equal bytes. The arithmetic wraps at 32 bits, and the
  // top byte is taken because the low bits of such a generator repeat quickly: the lowest 8 come
  // round every 256 steps.
  uint32_t x = 12345;
  for (auto &c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// Large buffers are handed to the system in pieces: whatever the size, all
// of it arrives in order, in a file, a file it replaces and a FIFO, and a
// failure in a later piece still leaves the old file whole.
TEST(UtilSaveFileTest, LargeBuffersArriveWholeOrNotAtAll) {
  const size_t kMiB = size_t(1) << 20;
  TempDir dir;
  // Sizes just below, at and just above 1 MiB, then 3149825 bytes, which ends in an uneven
  // remainder.
  for (size_t size : {kMiB - 1, kMiB, kMiB + 1, 3 * kMiB + 4097}) {
    SCOPED_TRACE(size);
    const std::string data = Pattern(size);
    ASSERT_TRUE(quarvel::SaveFile(dir.File("out.bin").c_str(), data, true));
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of data.
    EXPECT_TRUE(dir.Read("out.bin") == data);
  }
  const std::string data = Pattern(5 * kMiB + 3);
  ASSERT_EQ(0, mkfifo(dir.File("fifo").c_str(), 0600));
  std::string received;
  // Opening a FIFO for writing waits for a reader, and its buffer is far smaller than 5 MiB, so
  // the reader must run at the same time as the save. The join comes before received is looked at.
  std::thread reader([&] {
    std::ifstream in(dir.File("fifo"), std::ios::binary);
    received.assign(std::istreambuf_iterator<char>(in), {});
  });
  EXPECT_TRUE(quarvel::SaveFile(dir.File("fifo").c_str(), data, true));
  reader.join();
  EXPECT_TRUE(received == data);

  dir.Write("f.bin", "old contents");
  // The limit of 1.5 MiB lies beyond the first MiB and well below the data's size, so the failure
  // comes after a good part has been written.
  EXPECT_FALSE(UnderFileSizeLimit(
      [&] { return quarvel::SaveFile(dir.File("f.bin").c_str(), data, true); },
      3 * kMiB / 2));
  EXPECT_EQ("old contents", dir.Read("f.bin"));
  EXPECT_EQ((std::vector<std::string>{"f.bin", "fifo", "out.bin"}),
            DirEntries(dir.path()));
  // On Linux every write to /dev/full fails for lack of space. errno is cleared first so an older
  // value cannot pass, and the reason must survive whatever SaveFile does after the failure.
  if (access("/dev/full", W_OK) == 0) {
    errno = 0;
    EXPECT_FALSE(quarvel::SaveFile("/dev/full", data, true));
    EXPECT_EQ(ENOSPC, errno);
  }
}

// Written in the background, many pieces of every size arrive whole and
// in order; a failed write there fails Commit the same way.
TEST(UtilSaveFileTest, BackgroundWriterKeepsOrderAndFailures) {
  TempDir dir;
  std::string expected;
  {
    quarvel::FileWriter file(dir.File("out.txt").c_str());
    file.WriteInBackground();
    // Piece lengths jump about below 70000: the first is empty, the second has 7919 bytes, the
    // tenth 71271 - 70000 = 1271. Letters change with each piece, so swapped neighbours show. Each
    // piece is destroyed at the end of its turn, so Write must not go on relying on the caller's
    // memory.
    for (size_t i = 0; expected.size() < (size_t(5) << 20); i++) {
      std::string piece((i * 7919) % 70000, static_cast<char>('a' + i % 26));
      file.Write(piece.data(), piece.size());
      expected += piece;
    }
    ASSERT_TRUE(file.Commit());
  }
  EXPECT_TRUE(dir.Read("out.txt") == expected);

  dir.Write("f.bin", "old contents");
  // The result of Write is not looked at; the failure has to come out of Commit. The writer is
  // created and destroyed inside the call, so its clean-up also happens under the limit.
  EXPECT_FALSE(UnderFileSizeLimit([&] {
    quarvel::FileWriter file(dir.File("f.bin").c_str());
    file.WriteInBackground();
    std::string big(3 << 20, 'x');
    file.Write(big.data(), big.size());
    return file.Commit();
  }));
  EXPECT_EQ("old contents", dir.Read("f.bin"));
  EXPECT_EQ((std::vector<std::string>{"f.bin", "out.txt"}),
            DirEntries(dir.path()));
}

// Values are rounded to six decimals, then trailing zeros and a bare point are cut. So 1e-7
// becomes "0", 2.5e-6 becomes "0.000003", and 1e20 is written out without an exponent.
TEST(UtilNumberTest, DoublesInFixedNotation) {
  const struct {
    double value;
    const char *text;
  } cases[] = {
      {0.0, "0"},
      {3.0, "3"},
      {0.5, "0.5"},
      {-0.25, "-0.25"},
      {100.0, "100"},
      {1e20, "100000000000000000000"},
      {1e-7, "0"},
      {1.0000001, "1"},
      {123456.789, "123456.789"},
      {0.1, "0.1"},
      {-3.14159265, "-3.141593"},
      {1e6, "1000000"},
      {2.5e-6, "0.000003"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.text, quarvel::NumToString(c.value));
  }
  // Floats print through double: no float noise shows at six decimals.
  EXPECT_EQ("0.1", quarvel::NumToString(0.1f));
  EXPECT_EQ("-1.5", quarvel::NumToString(-1.5f));
}

// Character and bool types must print as numbers, not as text: 'A' gives 65.
TEST(UtilNumberTest, IntegersAndHex) {
  EXPECT_EQ("-5", quarvel::NumToString(static_cast<int8_t>(-5)));
  EXPECT_EQ("200", quarvel::NumToString(static_cast<uint8_t>(200)));
  EXPECT_EQ("65", quarvel::NumToString('A'));
  EXPECT_EQ("1", quarvel::NumToString(true));
  EXPECT_EQ("0", quarvel::NumToString(false));
  EXPECT_EQ("-9223372036854775808",
            quarvel::NumToString(std::numeric_limits<int64_t>::min()));
  EXPECT_EQ("18446744073709551615",
            quarvel::NumToString(std::numeric_limits<uint64_t>::max()));
  // The second argument is the least number of digits: 255 is padded to four, while 0x1a keeps
  // both digits although one was asked for.
  EXPECT_EQ("00FF", quarvel::IntToStringHex(255, 4));
  EXPECT_EQ("1A", quarvel::IntToStringHex(0x1a, 1));
  // As an int this value is negative; its bits are printed, without a sign.
  EXPECT_EQ("DEADBEEF", quarvel::IntToStringHex(static_cast<int>(0xdeadbeefu), 8));
}

TEST(UtilNumberTest, StringToNumbers) {
  char *end = nullptr;
  const char *text = "  -42 rest";
  EXPECT_EQ(-42, quarvel::StringToInt(text, &end, 10));
  // The end pointer stops after the two spaces, the minus and the two digits, five characters in.
  EXPECT_EQ(text + 5, end);
  // In base 16 the 0x prefix is optional and letter case does not matter; a null end pointer is
  // allowed.
  EXPECT_EQ(31, quarvel::StringToInt("0x1F", nullptr, 16));
  EXPECT_EQ(31, quarvel::StringToInt("1f", nullptr, 16));
  // A minus sign is accepted and wraps, so -1 becomes 2^64 - 1, as with strtoull.
  EXPECT_EQ(std::numeric_limits<uint64_t>::max(),
            quarvel::StringToUInt("-1", nullptr, 10));
  EXPECT_EQ(18446744073709551615ull,
            quarvel::StringToUInt("18446744073709551615", nullptr, 10));
}

}  // namespace
