// Command-line tests of how quarvelc writes its outputs: through whatever
// exists at the output's name (links, FIFOs, devices, sockets, hard links,
// read-only directories), on SIGINT, SIGTERM and SIGHUP, at the file size
// limit, out of memory, and for a buffer that -t would print without end. Each case compares a snapshot of every entry in
// the run's directory before and after, so a changed link, device or other
// name of a file shows up.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "quarvel/quarvel.h"
#include "test_util.h"

namespace quarvel_test {
namespace {

namespace fs = std::filesystem;

const char kSchema[] = "table T { a:int; v:[ubyte]; s:string; }\nroot_type T;\n";
const char kJson[] = "{a:5}\n";

// Every entry under dir by relative path: its kind, and what tells it from
// another of its kind (a file's link count and bytes, a link's text, a
// device's numbers).
std::map<std::string, std::string> Snapshot(const std::string &dir) {
  std::map<std::string, std::string> entries;
  for (const auto &e : fs::recursive_directory_iterator(dir)) {
    const std::string path = e.path().string();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    std::string what;
    if (S_ISLNK(st.st_mode)) {
      what = "link to " + fs::read_symlink(e.path()).string();
    } else if (S_ISREG(st.st_mode)) {
      // Large inputs by size and time, which any write would change.
      what = "file(" + std::to_string(st.st_nlink) + ") " +
             (st.st_size > (1 << 20)
                  ? std::to_string(st.st_size) + " bytes of " +
                        std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec)
                  : ReadFile(path));
    } else if (S_ISCHR(st.st_mode)) {
      what = "device " + std::to_string(major(st.st_rdev)) + "," +
             std::to_string(minor(st.st_rdev));
    } else if (S_ISFIFO(st.st_mode)) {
      what = "fifo";
    } else if (S_ISSOCK(st.st_mode)) {
      what = "socket";
    } else if (S_ISDIR(st.st_mode)) {
      what = "dir";
    }
    entries[e.path().lexically_relative(dir).string()] = what;
  }
  return entries;
}

struct RunOptions {
  rlim_t address_space = RLIM_INFINITY;
  rlim_t file_size = RLIM_INFINITY;
  bool as_nobody = false;  // as user and group 65534, through setpriv
};

// quarvelc started without a shell, so that its wait status is its own; its
// standard output and error go to out_file. In the child only calls safe
// after fork are made.
pid_t Start(const std::string &dir, const std::vector<std::string> &args,
            const std::string &out_file, const RunOptions &options) {
  std::vector<std::string> words;
  if (options.as_nobody) {
    words = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  // setpriv finds quarvelc through PATH, which makes argv[0] "quarvelc".
  const std::string path =
      "PATH=" + QuarvelcPath().substr(0, QuarvelcPath().rfind('/')) +
      ":/usr/bin:/bin";
  char *const envp[] = {const_cast<char *>(path.c_str()), nullptr};
  words.push_back("quarvelc");
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  const std::string program =
      options.as_nobody ? "/usr/bin/setpriv" : QuarvelcPath();
  pid_t pid = fork();
  if (pid != 0) return pid;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE}) {
    signal(sig, SIG_DFL);
  }
  struct rlimit as = {options.address_space, options.address_space};
  struct rlimit fsize = {options.file_size, options.file_size};
  int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (chdir(dir.c_str()) != 0 || out < 0 || setrlimit(RLIMIT_AS, &as) != 0 ||
      setrlimit(RLIMIT_FSIZE, &fsize) != 0) {
    _exit(120);
  }
  dup2(out, 1);
  dup2(out, 2);
  if (options.as_nobody) {
    execve(program.c_str(), argv.data(), envp);
  } else {
    execv(program.c_str(), argv.data());
  }
  _exit(121);
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// A finished run: its wait status and everything it printed.
struct Result {
  int status;
  std::string out;
};

Result RunQuarvelcIn(const std::string &dir, const std::vector<std::string> &args,
           const RunOptions &options = RunOptions()) {
  TempDir aside;
  const std::string out_file = aside.File("out");
  int status = Wait(Start(dir, args, out_file, options));
  return {status, ReadFile(out_file)};
}

int ExitStatus(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

// What -b writes for kJson, from a run in a directory of its own.
std::string ReferenceBinary() {
  TempDir dir;
  dir.Write("s.qvs", kSchema);
  dir.Write("d.json", kJson);
  EXPECT_EQ(0, ExitStatus(RunQuarvelcIn(dir.path(), {"-b", "s.qvs", "d.json"}).status));
  return dir.Read("d.bin");
}

// Reads a FIFO on a thread of its own from the moment it is made. A writer
// of its own keeps the FIFO open, so the reader never waits for one that
// does not come; Finish closes it and returns what arrived.
class FifoReader {
 public:
  explicit FifoReader(const std::string &path)
      : read_(open(path.c_str(), O_RDONLY | O_NONBLOCK)),
        write_(open(path.c_str(), O_WRONLY | O_NONBLOCK)) {
    if (read_ >= 0) fcntl(read_, F_SETFL, 0);
    thread_ = std::thread([this] {
      char buf[4096];
      for (ssize_t n; read_ >= 0 && (n = read(read_, buf, sizeof(buf))) > 0;) {
        data_.append(buf, static_cast<size_t>(n));
      }
    });
  }
  std::string Finish() {
    if (write_ >= 0) close(write_);
    thread_.join();
    if (read_ >= 0) close(read_);
    return data_;
  }

 private:
  int read_, write_;
  std::string data_;
  std::thread thread_;
};

bool MakeNullDevice(const std::string &path) {
  return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

bool MakeSocket(const std::string &path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof(addr.sun_path)) return false;
  path.copy(addr.sun_path, path.size());
  bool ok = bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
  close(fd);
  return ok;
}

// One thing at the output's name "o/d.bin". Setup makes it (false: this
// system cannot, and the case is skipped); changed lists the entries the
// run must change, by their snapshot after the run ("" for the binary's
// bytes in a file of one name); fifo names a FIFO whose reader must receive
// the binary.
struct OutputCase {
  const char *name;
  std::function<bool(const TempDir &)> setup;
  std::string expected_out;
  int expected_status;
  std::map<std::string, std::string> changed;
  const char *fifo;
  bool as_other_user;  // for permissions that bind only users other than root
};

std::string Failed(const std::string &reason) {
  return "quarvelc: error: Unable to generate binary for d: cannot write "
         "o/d.bin: " +
         reason + "\n";
}

const OutputCase kOutputCases[] = {
    {"RegularFileIsReplaced",
     [](const TempDir &d) {
       d.Write("o/d.bin", "old");
       return true;
     },
     "", 0, {{"o/d.bin", ""}}, nullptr, false},
    {"LinkToFileWritesTheTarget",
     [](const TempDir &d) {
       d.Write("t/real.bin", "old");
       return symlink("../t/real.bin", d.File("o/d.bin").c_str()) == 0;
     },
     "", 0, {{"t/real.bin", ""}}, nullptr, false},
    {"DanglingLinkCreatesTheTarget",
     [](const TempDir &d) {
       d.Write("t/other", "");
       return symlink("../t/new.bin", d.File("o/d.bin").c_str()) == 0;
     },
     "", 0, {{"t/new.bin", ""}}, nullptr, false},
    {"HardLinkedFileIsWrittenInPlace",
     [](const TempDir &d) {
       d.Write("o/d.bin", "old");
       return link(d.File("o/d.bin").c_str(), d.File("other.bin").c_str()) ==
              0;
     },
     "", 0, {{"o/d.bin", "2"}, {"other.bin", "2"}}, nullptr, false},
    {"FifoGetsTheData",
     [](const TempDir &d) { return mkfifo(d.File("o/d.bin").c_str(), 0644) == 0; },
     "", 0, {}, "o/d.bin", false},
    {"LinkToFifo",
     [](const TempDir &d) {
       d.Write("t/other", "");
       return mkfifo(d.File("t/pipe").c_str(), 0644) == 0 &&
              symlink("../t/pipe", d.File("o/d.bin").c_str()) == 0;
     },
     "", 0, {}, "t/pipe", false},
    {"DeviceStaysADevice",
     [](const TempDir &d) { return MakeNullDevice(d.File("o/d.bin")); }, "", 0,
     {}, nullptr, false},
    {"LinkToDevice",
     [](const TempDir &d) {
       d.Write("t/other", "");
       return MakeNullDevice(d.File("t/null")) &&
              symlink("../t/null", d.File("o/d.bin").c_str()) == 0;
     },
     "", 0, {}, nullptr, false},
    // A socket cannot be opened for writing: it stays, and the run fails.
    {"SocketIsRefused",
     [](const TempDir &d) { return MakeSocket(d.File("o/d.bin")); },
     Failed("No such device or address"), 1,
     {}, nullptr, false},
    {"DirectoryIsRefused",
     [](const TempDir &d) {
       d.Write("o/d.bin/keep", "kept");
       return true;
     },
     Failed("Is a directory"), 1, {}, nullptr, false},
    // Where no temporary can be made, a writable file is still written.
    {"WritableFileInReadOnlyDirectory",
     [](const TempDir &d) {
       d.Write("o/d.bin", "old");
       return chmod(d.File("o/d.bin").c_str(), 0666) == 0 &&
              chmod(d.File("o").c_str(), 0555) == 0;
     },
     "", 0, {{"o/d.bin", ""}}, nullptr, true},
    {"ReadOnlyFileInReadOnlyDirectory",
     [](const TempDir &d) {
       d.Write("o/d.bin", "old");
       return chmod(d.File("o/d.bin").c_str(), 0444) == 0 &&
              chmod(d.File("o").c_str(), 0555) == 0;
     },
     Failed("Permission denied"), 1, {}, nullptr, true},
};

void PrintTo(const OutputCase &c, std::ostream *os) { *os << c.name; }

class OutputTest : public ::testing::TestWithParam<OutputCase> {};

// The snapshot a case expects after the run.
std::map<std::string, std::string> Expected(
    std::map<std::string, std::string> before, const OutputCase &c,
    const std::string &binary) {
  for (const auto &change : c.changed) {
    before[change.first] = "file(" + std::string(change.second.empty() ? "1" : change.second) +
                           ") " + binary;
  }
  return before;
}

TEST_P(OutputTest, WritesThroughWhatIsThere) {
  const OutputCase &c = GetParam();
  RunOptions options;
  if (c.as_other_user) {
    if (geteuid() == 0 && !HaveTool("setpriv")) {
      GTEST_SKIP() << "needs setpriv to run as another user than root";
    }
    options.as_nobody = geteuid() == 0;
  }
  const std::string binary = ReferenceBinary();
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  dir.Write("s.qvs", kSchema);
  dir.Write("d.json", kJson);
  RunCommand("mkdir -p " + ShellQuote(dir.File("o")));
  if (!c.setup(dir)) GTEST_SKIP() << "this system cannot make it";
  const auto before = Snapshot(dir.path());
  std::unique_ptr<FifoReader> reader;
  if (c.fifo) reader.reset(new FifoReader(dir.File(c.fifo)));
  Result r = RunQuarvelcIn(dir.path(), {"-b", "-o", "o", "s.qvs", "d.json"}, options);
  if (reader) {
    EXPECT_TRUE(reader->Finish() == binary);
  }
  EXPECT_EQ(c.expected_out, r.out);
  EXPECT_EQ(c.expected_status, ExitStatus(r.status));
  chmod(dir.File("o").c_str(), 0755);
  EXPECT_EQ(Expected(before, c, binary), Snapshot(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Output, OutputTest, ::testing::ValuesIn(kOutputCases),
    [](const ::testing::TestParamInfo<OutputCase> &info) {
      return std::string(info.param.name);
    });

// A binary whose text is long enough to take a while: 8 MB of vector
// elements print as 56 MB.
std::string LongTextBinary() {
  quarvel::QuarvelBuilder builder;
  std::vector<uint8_t> bytes(8 << 20);
  auto v = builder.CreateVector(bytes);
  auto start = builder.StartTable();
  builder.AddOffset(6, v);
  builder.Finish(quarvel::Offset<void>(builder.EndTable(start, 2)));
  return std::string(reinterpret_cast<const char *>(builder.GetBufferPointer()),
                     builder.GetSize());
}

bool HasTemporary(const std::string &dir) {
  for (const auto &e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().rfind(".quarvel-", 0) == 0) return true;
  }
  return false;
}

// Starts -t on big.bin in dir and sends sig once its temporary file is
// there; the wait status, or -1 if the run ended before the signal came.
int InterruptWhileWriting(const TempDir &dir, int sig, const std::string &out) {
  pid_t pid = Start(dir.path(), {"-t", "--raw-binary", "s.qvs", "--", "big.bin"},
                    out, RunOptions());
  bool seen = false;
  for (int i = 0; i < 60000 && !seen; i++) {
    seen = HasTemporary(dir.path());
    if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  if (seen) kill(pid, sig);
  int status = Wait(pid);
  if (seen && WIFSIGNALED(status)) return status;
  EXPECT_TRUE(seen) << "no temporary file appeared";
  fs::remove(dir.File("big.json"));
  return -1;
}

// A signal while -t writes removes the temporary file and ends the run as
// the signal does.
TEST(OutputSignalTest, RemovesTheTemporary) {
  TempDir dir;
  dir.Write("s.qvs", kSchema);
  dir.Write("big.bin", LongTextBinary());
  const auto before = Snapshot(dir.path());
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir aside;
    int status = -1;
    for (int attempt = 0; attempt < 3 && status == -1; attempt++) {
      status = InterruptWhileWriting(dir, sig, aside.File("out"));
    }
    ASSERT_NE(-1, status) << "every run ended before the signal";
    EXPECT_EQ(sig, WTERMSIG(status));
    EXPECT_EQ("", aside.Read("out"));
    EXPECT_EQ(before, Snapshot(dir.path()));
  }
}

// Past the file size limit the write fails with an error, not a signal,
// and leaves nothing behind.
TEST(OutputSignalTest, FileSizeLimitIsAnError) {
  TempDir dir;
  dir.Write("s.qvs", kSchema);
  dir.Write("big.bin", LongTextBinary());
  const auto before = Snapshot(dir.path());
  RunOptions options;
  options.file_size = 1 << 20;
  Result r = RunQuarvelcIn(dir.path(), {"-t", "--raw-binary", "s.qvs", "--", "big.bin"},
                 options);
  EXPECT_EQ(
      "quarvelc: error: Unable to generate text for big: cannot write "
      "big.json: File too large\n",
      r.out);
  EXPECT_EQ(1, ExitStatus(r.status));
  EXPECT_EQ(before, Snapshot(dir.path()));
}

// The 5 MB buffer whose vector refers 1,000,000 times to one 1 MB string
// would print as a terabyte: it is refused before anything is written.
TEST(OutputLimitTest, SharedObjectsBeyondTheLimit) {
  quarvel::QuarvelBuilder builder;
  auto s = builder.CreateString(std::string(1 << 20, 'a'));
  std::vector<quarvel::Offset<quarvel::String>> refs(1000000, s);
  auto v = builder.CreateVector(refs);
  auto start = builder.StartTable();
  builder.AddOffset(4, v);
  builder.Finish(quarvel::Offset<void>(builder.EndTable(start, 1)));
  TempDir dir;
  dir.Write("s.qvs", "table T { v:[string]; }\nroot_type T;\n");
  dir.Write("big.bin",
            std::string(reinterpret_cast<const char *>(builder.GetBufferPointer()),
                        builder.GetSize()));
  const auto before = Snapshot(dir.path());
  Result r = RunQuarvelcIn(dir.path(),
                           {"-t", "--raw-binary", "s.qvs", "--", "big.bin"});
  EXPECT_EQ(
      "quarvelc: error: binary \"big.bin\" is not a valid buffer of root type "
      "T: T.v: shared objects expand to more than 64 times the buffer's size "
      "plus 16 MiB\n",
      r.out);
  EXPECT_EQ(1, ExitStatus(r.status));
  EXPECT_EQ(before, Snapshot(dir.path()));
}

#if defined(__SANITIZE_ADDRESS__)
#define QUARVEL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define QUARVEL_TEST_SANITIZED 1
#endif
#endif

// Under an address-space limit too small for the input, each run ends with
// the message and status 1, and writes nothing.
TEST(OutputMemoryTest, OutOfMemoryIsAnError) {
#if defined(QUARVEL_TEST_SANITIZED)
  GTEST_SKIP() << "the sanitizers' shadow memory needs more address space";
#endif
  TempDir dir;
  dir.Write("s.qvs", kSchema);
  dir.Write("big.json", "{s:\"" + std::string(48 << 20, 'a') + "\"}\n");
  // Zeros that take no disk space: more than the limit allows to read in.
  int fd = open(dir.File("big.bin").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_TRUE(fd >= 0 && ftruncate(fd, off_t(256) << 20) == 0);
  close(fd);
  const auto before = Snapshot(dir.path());
  const std::vector<std::string> runs[] = {
      {"-b", "-t", "s.qvs", "big.json"},
      {"-t", "--raw-binary", "s.qvs", "--", "big.bin"},
  };
  RunOptions options;
  options.address_space = rlim_t(64) << 20;
  for (const auto &args : runs) {
    SCOPED_TRACE(args[0] + " " + args.back());
    Result r = RunQuarvelcIn(dir.path(), args, options);
    EXPECT_EQ("quarvelc: error: out of memory\n", r.out);
    EXPECT_EQ(1, ExitStatus(r.status));
    EXPECT_EQ(before, Snapshot(dir.path()));
  }
}

}  // namespace
}  // namespace quarvel_test
