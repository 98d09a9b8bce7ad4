// Tests of MappedFile (quarvel/util.h) and of quarvelc reading its inputs
// mapped: the bytes, the zeros after them, the files that are read instead,
// the end of a run whose input is truncated under it, and the parser's
// borrowed data.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "quarvel/idl.h"
#include "quarvel/util.h"
#include "generators.h"
#include "test_util.h"

namespace {

using quarvel_test::TempDir;

size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// Distinct non-zero bytes, so that a misplaced or lost page shows.
std::string Pattern(size_t n) {
  std::string s(n, 'x');
  for (size_t i = 0; i < n; i++) s[i] = static_cast<char>('a' + i % 23);
  return s;
}

TEST(MappedFileTest, MapsTheBytesWithZerosAfterThem) {
  TempDir dir;
  const size_t page = PageSize();
  for (size_t size : {size_t(1), page - 1, page, page + 1, 3 * page}) {
    SCOPED_TRACE(size);
    const std::string bytes = Pattern(size);
    dir.Write("f", bytes);
    quarvel::MappedFile file;
    ASSERT_TRUE(file.Open(dir.File("f").c_str()));
    ASSERT_EQ(size, file.size());
    EXPECT_EQ(bytes, std::string(file.data(), file.size()));
    EXPECT_EQ('\0', file.data()[size]);  // a page multiple too
    file.Close();
    EXPECT_FALSE(file.is_open());
  }
}

// Whatever cannot be mapped is left to the usual read, and nothing waits:
// a FIFO without a writer is not even opened.
TEST(MappedFileTest, LeavesOtherFilesToTheRead) {
  TempDir dir;
  dir.Write("empty", "");
  dir.Write("sub/x", "x");
  ASSERT_EQ(0, mkfifo(dir.File("fifo").c_str(), 0600));
  for (const char *name : {"empty", "sub", "missing", "fifo"}) {
    SCOPED_TRACE(name);
    quarvel::MappedFile file;
    EXPECT_FALSE(file.Open(dir.File(name).c_str()));
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(0u, file.size());
  }
  dir.Write("two", "ab");
  quarvel::MappedFile file;
  EXPECT_FALSE(file.Open(dir.File("two").c_str(), 1));
  EXPECT_TRUE(file.Open(dir.File("two").c_str(), 2));
}

// Binary inputs are copied into the builder, never mapped: one too large
// for a buffer is refused before any of it is read.
TEST(MappedFileTest, QuarvelcRefusesAnOversizedBinary) {
  TempDir dir;
  dir.Write("s.qvs", "table T { n:int; } root_type T;");
  dir.Write("big.bin", "");
  ASSERT_EQ(0, truncate(dir.File("big.bin").c_str(),
                        quarvel::vector_downward::max_reserved() + 1));
  std::string out;
  EXPECT_EQ(1, quarvel_test::RunQuarvelc(
                   dir.path(), "-t --raw-binary s.qvs -- big.bin", &out));
  EXPECT_EQ("quarvelc: error: binary \"big.bin\" is too large\n", out);
}

struct ChildResult {
  int status;  // exit status, or 128 + the signal that ended it
  std::string output;
};

// Runs body in a child process whose standard output is captured.
ChildResult RunInChild(const std::function<void()> &body) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, ""};
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    body();
    _exit(0);
  }
  close(fds[1]);
  ChildResult result{-1, ""};
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof(buf))) > 0) result.output.append(buf, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  return result;
}

// A file truncated while mapped ends the process with the driver's kind of
// message, and the temporary file of an unfinished output is gone.
TEST(MappedFileTest, TruncationEndsTheRunCleanly) {
  TempDir dir;
  const std::string input = dir.File("in.bin");
  dir.Write("in.bin", Pattern(4 * PageSize()));
  auto result = RunInChild([&] {
    quarvel::SetMappedFileErrorPrefix("prog: ");
    quarvel::FileWriter out(dir.File("out.json").c_str());
    out.Write("partial", 7);
    quarvel::MappedFile file;
    if (!file.Open(input.c_str())) _exit(2);
    if (truncate(input.c_str(), 0) != 0) _exit(3);
    volatile char c = file.data()[2 * PageSize()];
    (void)c;
    _exit(4);  // not reached
  });
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("prog: error: input file changed while it was being read: " +
                input + "\n",
            result.output);
  std::vector<std::string> left;
  for (const auto &e : std::filesystem::directory_iterator(dir.path())) {
    left.push_back(e.path().filename().string());
  }
  EXPECT_EQ(std::vector<std::string>{"in.bin"}, left);
}

void PreviousBusHandler(int) {
  const char kText[] = "previous\n";
  if (write(1, kText, sizeof(kText) - 1) < 0) _exit(8);
  _exit(7);
}

// Touches a page of a file mapped outside MappedFile after truncating it.
void ForeignBusError(const std::string &name) {
  int fd = open(name.c_str(), O_RDONLY);
  void *p = mmap(nullptr, PageSize(), PROT_READ, MAP_PRIVATE, fd, 0);
  if (p == MAP_FAILED || truncate(name.c_str(), 0) != 0) _exit(2);
  volatile char c = *static_cast<const char *>(p);
  (void)c;
}

// A SIGBUS that is not about a mapping of MappedFile (a fault elsewhere or
// a sent signal) goes to the handler that was there before, both while a
// mapping is open and after the last one is closed.
TEST(MappedFileTest, OtherBusErrorsGoToThePreviousHandler) {
  TempDir dir;
  for (bool keep_open : {true, false}) {
    for (bool fault : {true, false}) {
      SCOPED_TRACE(std::to_string(keep_open) + std::to_string(fault));
      dir.Write("mapped", "abc");
      dir.Write("foreign", "abc");
      auto result = RunInChild([&] {
        signal(SIGBUS, PreviousBusHandler);
        quarvel::MappedFile file;
        if (!file.Open(dir.File("mapped").c_str())) _exit(2);
        if (!keep_open) file.Close();
        if (fault) ForeignBusError(dir.File("foreign"));
        raise(SIGBUS);
      });
      EXPECT_EQ(7, result.status);
      EXPECT_EQ("previous\n", result.output);
    }
  }
}

// quarvelc gives for a mapped input what the parser and printer give for
// the same text in memory, at and around a page multiple, where the text's
// terminating zero comes from the extra page.
TEST(MappedFileTest, QuarvelcOutputsMatchInMemoryOnes) {
  TempDir dir;
  const std::string schema =
      "table T { s:string; n:int; } root_type T; file_identifier \"MMAP\";";
  dir.Write("s.qvs", schema);
  const size_t page = PageSize();
  for (size_t size : {page - 1, page, page + 1}) {
    SCOPED_TRACE(size);
    // {s: "aaa...", n: 5} padded with blanks to exactly size bytes.
    std::string json = "{s: \"" + std::string(size / 2, 'a') + "\", n: 5}";
    json += std::string(size - json.size(), ' ');
    dir.Write("d.json", json);
    quarvel::Parser parser;
    ASSERT_TRUE(parser.Parse(schema.c_str()) && parser.Parse(json.c_str()));
    std::string bin(
        reinterpret_cast<const char *>(parser.builder_.GetBufferPointer()),
        parser.builder_.GetSize()),
        text;
    ASSERT_TRUE(quarvel::GenerateText(parser, bin.data(), &text));
    std::string out;
    ASSERT_EQ(0, quarvel_test::RunQuarvelc(dir.path(), "-b s.qvs d.json", &out))
        << out;
    EXPECT_EQ(bin, dir.Read("d.bin"));
    ASSERT_EQ(0, quarvel_test::RunQuarvelc(
                     dir.path(), "-t -b -o out s.qvs -- d.bin", &out))
        << out;
    EXPECT_EQ(bin, dir.Read("out/d.bin"));
    EXPECT_EQ(text, dir.Read("out/d.json"));
  }
}

// Inputs through a pipe are not mapped: they are read to their end.
TEST(MappedFileTest, QuarvelcReadsPipesWithoutMapping) {
  TempDir dir;
  dir.Write("s.qvs", "table T { n:int; } root_type T;");
  dir.Write("d.json", "{n: 1}");
  const std::string bin_dir = quarvel_test::QuarvelcPath().substr(
      0, quarvel_test::QuarvelcPath().rfind('/'));
  std::string out;
  EXPECT_EQ(0, quarvel_test::RunCommand(
                   "cd " + quarvel_test::ShellQuote(dir.path()) +
                       " && cat d.json | PATH=" +
                       quarvel_test::ShellQuote(bin_dir) +
                       ":\"$PATH\" quarvelc -b -o out s.qvs /dev/stdin",
                   &out))
      << out;
  ASSERT_EQ(0, quarvel_test::RunQuarvelc(dir.path(), "-b s.qvs d.json", &out));
  EXPECT_EQ(dir.Read("d.bin"), dir.Read("out/stdin.bin"));
}

}  // namespace
