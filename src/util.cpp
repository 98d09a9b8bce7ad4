// File hooks, atomic file writing, mapped files, path helpers and number
// formatting.

#include "quarvel/util.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace quarvel {

template <> std::string NumToString<double>(double t) {
  std::stringstream ss;
  ss << std::fixed << t;  // fixed uses the default precision of six digits
  auto s = ss.str();
  auto p = s.find_last_not_of('0');
  if (p != std::string::npos) {
    s.resize(p + 1);
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

std::string IntToStringHex(int i, int xdigits) {
  std::stringstream ss;
  ss << std::setw(xdigits) << std::setfill('0') << std::hex << std::uppercase
     << i;
  return ss.str();
}

bool FileExistsRaw(const char *name) {
  std::ifstream ifs(name);
  return ifs.good();
}

bool DirExists(const char *name) {
  struct stat file_info;
  if (stat(name, &file_info) != 0) return false;
  return (file_info.st_mode & S_IFDIR) != 0;
}

// Reads until end of file or max bytes, retrying interrupted reads.
static bool ReadAll(int fd, char *buf, size_t max, size_t *got) {
  *got = 0;
  while (*got < max) {
    ssize_t n = read(fd, buf + *got, max - *got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return true;
}

// Reads by the file's size in one pass into memory filled only by the read.
static bool ReadSized(int fd, size_t size, std::string *buf) {
  buf->clear();
  buf->reserve(size);
  buf->resize(size);
  size_t got = 0;
  if (!ReadAll(fd, &(*buf)[0], size, &got)) return false;
  buf->resize(got);
  return true;
}

// Anything but a regular file (a pipe, a terminal, a device) cannot tell its
// size: /dev/zero says 0 and never ends. It is read piece by piece, in both
// modes, up to the largest buffer the format allows; text also stops at the
// first piece holding a zero byte, which every reader of text refuses, so
// an endless device fails at once instead of filling memory.
static const size_t kMaxStreamSize = 0x7FFFFFFF;  // QUARVEL_MAX_BUFFER_SIZE

static bool ReadStream(int fd, bool binary, std::string *buf) {
  buf->clear();
  char piece[1 << 16];
  for (;;) {
    size_t got = 0;
    if (!ReadAll(fd, piece, sizeof(piece), &got)) return false;
    if (buf->size() + got >= kMaxStreamSize) return false;
    buf->append(piece, got);
    if (got < sizeof(piece)) return true;
    if (!binary && memchr(piece, 0, got)) return true;
  }
}

static bool ReadOpenFile(int fd, bool binary, std::string *buf) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return ReadStream(fd, binary, buf);
  off_t end = lseek(fd, 0, SEEK_END);
  if (end < 0 || lseek(fd, 0, SEEK_SET) != 0) return false;
  return ReadSized(fd, static_cast<size_t>(end), buf);
}

bool LoadFileRaw(const char *name, bool binary, std::string *buf) {
  if (DirExists(name)) return false;
  // Text and binary mode read the same bytes on POSIX systems.
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ReadOpenFile(fd, binary, buf);
  close(fd);
  return ok;
}

static LoadFileFunction g_load_file_function = LoadFileRaw;
static FileExistsFunction g_file_exists_function = FileExistsRaw;

bool LoadFile(const char *name, bool binary, std::string *buf) {
  assert(g_load_file_function);
  return g_load_file_function(name, binary, buf);
}

bool FileExists(const char *name) {
  assert(g_file_exists_function);
  return g_file_exists_function(name);
}

LoadFileFunction SetLoadFileFunction(LoadFileFunction load_file_function) {
  auto previous = g_load_file_function;
  g_load_file_function = load_file_function ? load_file_function : LoadFileRaw;
  return previous;
}

FileExistsFunction SetFileExistsFunction(
    FileExistsFunction file_exists_function) {
  auto previous = g_file_exists_function;
  g_file_exists_function =
      file_exists_function ? file_exists_function : FileExistsRaw;
  return previous;
}

// A symbolic link is written through, as a plain open would, instead of
// being replaced by a file. A dangling one stays the name: opened in place,
// it creates its target.
static std::string SaveTarget(const char *name) {
  struct stat st;
  if (lstat(name, &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  char resolved[PATH_MAX];
  return realpath(name, resolved) ? std::string(resolved) : std::string(name);
}

// Whatever a rename would replace rather than write: anything that exists
// but a regular file with one name (directories are left to fail).
static bool WritesInPlace(const std::string &target) {
  struct stat st;
  if (lstat(target.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return true;  // dangling
  if (S_ISDIR(st.st_mode)) return false;
  return !S_ISREG(st.st_mode) || st.st_nlink > 1;
}

static bool IsWritableFile(const std::string &target) {
  struct stat st;
  return stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(target.c_str(), W_OK) == 0;
}

// The temporary sits in the target's directory so that the rename cannot
// cross file systems; its name is short so that it fits wherever the
// target's name does.
static std::string TemporaryName(const std::string &target, int count) {
  auto slash = target.find_last_of(PathSeparatorSet);
  auto dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  auto suffix = count ? "-" + NumToString(count) : std::string();
  return dir + ".quarvel-" + NumToString(getpid()) + suffix + ".tmp";
}

// ---- What the SIGBUS handler of MappedFile reads ----
//
// The handler may run between any two instructions that touch a mapping, so
// it reads fixed arrays only; an entry counts (kLive) once it is filled.

namespace {

enum EntryState { kFree, kFilling, kLive };
const size_t kMaxEntryName = PATH_MAX;

struct NamedEntry {
  std::atomic<int> state;
  uintptr_t begin, end;  // a mapping's addresses; unused for temporary files
  char name[kMaxEntryName];
};

// Open mappings and the temporary files of open FileWriters: more at once
// than the compiler ever has. The signal handlers read g_temp_files too.
const int kMaxEntries = 16;
NamedEntry g_mappings[kMaxEntries];
NamedEntry g_temp_files[kMaxEntries];
char g_fault_prefix[256];

// The index of a free entry now holding name (state kFilling), or -1.
int ClaimEntry(NamedEntry *entries, const char *name) {
  if (strlen(name) >= kMaxEntryName) return -1;
  for (int i = 0; i < kMaxEntries; i++) {
    int expected = kFree;
    if (entries[i].state.compare_exchange_strong(expected, kFilling)) {
      strcpy(entries[i].name, name);
      return i;
    }
  }
  return -1;
}

void ReleaseEntry(NamedEntry *entries, int *index) {
  if (*index >= 0) entries[*index].state.store(kFree);
  *index = -1;
}

}  // namespace

// A writer opened while others are open takes a numbered name.
static int g_open_writers = 0;
static int g_numbered_writers = 0;

FileWriter::FileWriter(const char *name)
    : target_(SaveTarget(name)), fd_(-1), error_(0), temp_slot_(-1) {
  if (WritesInPlace(target_)) {
    OpenInPlace();
    return;
  }
  OpenTemporary();
  if (fd_ >= 0) return;
  const int temp_error = errno;
  if (IsWritableFile(target_)) {
    OpenInPlace();
  } else {
    errno = temp_error;  // why the temporary could not be made
  }
}

// The temporary is listed for the signal handlers before it is created, so
// that no moment leaves it unlisted.
void FileWriter::OpenTemporary() {
  temp_ = TemporaryName(target_, g_open_writers ? ++g_numbered_writers : 0);
  temp_slot_ = ClaimEntry(g_temp_files, temp_.c_str());
  if (temp_slot_ >= 0) g_temp_files[temp_slot_].state.store(kLive);
  fd_ = open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    g_open_writers++;
    return;
  }
  ReleaseEntry(g_temp_files, &temp_slot_);
  temp_.clear();
}

void FileWriter::OpenInPlace() {
  temp_.clear();
  fd_ = open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// The most one write call passes on. A larger write lets the page cache take
// its pages in blocks of 2 MB or more, and on a virtual machine that returns
// free blocks of that size to its host, each such block comes back through
// the host, many times slower than the smaller pieces the allocator has at
// hand. Pieces of 1 MB keep nearly all of the speed of one write anywhere.
const size_t kMostWritten = size_t(1) << 20;

// Writes all of buf; false on any failure.
static bool WriteAll(int fd, const char *buf, size_t len) {
  while (len) {
    ssize_t n = write(fd, buf, (std::min)(len, kMostWritten));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    buf += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// The thread of a FileWriter writing in the background. Pieces gather in
// blocks; full blocks wait in a short queue (the producer waits when it is
// full, which bounds the memory held) and come back empty for reuse.
class FileWriter::Background {
 public:
  explicit Background(int fd) : fd_(fd), error_(0), closing_(false) {
    block_.reserve(kBlock);
    thread_ = std::thread([this] { Run(); });
  }
  ~Background() { Finish(); }

  bool failed() const { return error_.load() != 0; }
  int error() const { return error_.load(); }

  void Add(const char *buf, size_t len) {
    block_.append(buf, len);
    if (block_.size() >= kBlock) Hand();
  }

  // Writes what is left and stops the thread; false if any write failed.
  bool Finish() {
    if (!thread_.joinable()) return !failed();
    if (!block_.empty()) Hand();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    ready_.notify_all();
    thread_.join();
    return !failed();
  }

 private:
  static const size_t kBlock = size_t(1) << 20, kMostQueued = 4;

  void Hand() {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return queue_.size() < kMostQueued; });
    queue_.push_back(std::move(block_));
    block_.clear();
    if (!spare_.empty()) {
      block_ = std::move(spare_.back());
      spare_.pop_back();
    }
    lock.unlock();
    ready_.notify_one();
    block_.reserve(kBlock);
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return !queue_.empty() || closing_; });
      if (queue_.empty()) return;
      std::string block = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      if (!failed() && !WriteAll(fd_, block.data(), block.size())) {
        error_.store(errno);
      }
      block.clear();
      lock.lock();
      Keep(std::move(block));
      room_.notify_one();
    }
  }

  // Spare blocks save allocations; without memory for the list, this one
  // just goes, so that the thread itself never runs out of memory.
  void Keep(std::string block) {
    try {
      spare_.push_back(std::move(block));
    } catch (const std::bad_alloc &) {
    }
  }

  int fd_;
  std::atomic<int> error_;  // errno of the first failed write
  bool closing_;
  std::string block_;  // being filled by the producer
  std::deque<std::string> queue_;
  std::vector<std::string> spare_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::thread thread_;
};

FileWriter::~FileWriter() {
  if (fd_ < 0) return;
  background_.reset();
  close(fd_);
  if (temp_.empty()) return;
  unlink(temp_.c_str());
  ReleaseEntry(g_temp_files, &temp_slot_);
  g_open_writers--;
}

bool FileWriter::ok() const {
  return fd_ >= 0 && !error_ && !(background_ && background_->failed());
}

// Without the resources for another thread, the pieces are written by
// the caller as before.
void FileWriter::WriteInBackground() {
  if (fd_ < 0 || background_) return;
  try {
    background_.reset(new Background(fd_));
  } catch (const std::system_error &) {
  }
}

void FileWriter::Write(const char *buf, size_t len) {
  if (!ok()) return;
  if (background_) {
    background_->Add(buf, len);
  } else if (!WriteAll(fd_, buf, len)) {
    error_ = errno;
  }
}

// Keeps the permissions a plain open-for-writing would have given.
static void CopyTargetMode(const std::string &target, const std::string &temp) {
  struct stat st;
  mode_t mask = umask(0);
  umask(mask);
  mode_t mode = (stat(target.c_str(), &st) == 0) ? (st.st_mode & 07777)
                                                 : (0666 & ~mask);
  chmod(temp.c_str(), mode);
}

bool FileWriter::Commit() {
  if (fd_ < 0) return false;
  int error = error_;
  if (background_ && !background_->Finish() && !error) {
    error = background_->error();
  }
  background_.reset();
  if (close(fd_) != 0 && !error) error = errno;
  fd_ = -1;
  if (!temp_.empty()) error = Replace(error);
  errno = error;
  return !error;
}

// Renames the temporary over the target unless error (an errno) is set;
// returns error or the rename's.
int FileWriter::Replace(int error) {
  g_open_writers--;
  if (!error) {
    CopyTargetMode(target_, temp_);
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) error = errno;
  }
  if (error) unlink(temp_.c_str());
  // Only now: a signal until here still finds the temporary to remove.
  ReleaseEntry(g_temp_files, &temp_slot_);
  return error;
}

bool SaveFile(const char *name, const char *buf, size_t len,
              bool /*binary*/) {
  // Text and binary modes are the same on POSIX.
  FileWriter file(name);
  file.Write(buf, len);
  return file.Commit();
}

// ---- Mapped files ----

namespace {

std::mutex g_mapping_mutex;  // guards the two below
int g_live_mappings = 0;
struct sigaction g_previous_bus_action;

void WriteToStdout(const char *s) {
  size_t len = strlen(s);
  while (len) {
    ssize_t n = write(1, s, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    s += n;
    len -= static_cast<size_t>(n);
  }
}

// Async-signal-safe.
void RemoveTemporaryFiles() {
  for (const auto &temp : g_temp_files) {
    if (temp.state.load() == kLive) unlink(temp.name);
  }
}

// The signal is blocked while this runs: raised again with its default
// action, it ends the process once this returns, with the status it gives.
void OnTerminatingSignal(int sig) {
  const int saved_errno = errno;
  RemoveTemporaryFiles();
  signal(sig, SIG_DFL);
  raise(sig);
  errno = saved_errno;
}

int FindMapping(uintptr_t address) {
  for (int i = 0; i < kMaxEntries; i++) {
    const NamedEntry &e = g_mappings[i];
    if (e.state.load() == kLive && address >= e.begin && address < e.end) {
      return i;
    }
  }
  return -1;
}

// Async-signal-safe calls only.
void OnBusError(int sig, siginfo_t *info, void *) {
  const bool is_fault = info->si_code > 0;  // not sent by kill or raise
  const int mapping =
      is_fault ? FindMapping(reinterpret_cast<uintptr_t>(info->si_addr)) : -1;
  if (mapping < 0) {
    // Not ours: with the previous action back, a fault happens again when
    // this returns, and a sent signal is sent again.
    const int saved_errno = errno;
    sigaction(SIGBUS, &g_previous_bus_action, nullptr);
    if (!is_fault) raise(sig);
    errno = saved_errno;
    return;
  }
  RemoveTemporaryFiles();
  WriteToStdout(g_fault_prefix);
  WriteToStdout("error: input file changed while it was being read: ");
  WriteToStdout(g_mappings[mapping].name);
  WriteToStdout("\n");
  _exit(1);
}

// The handler is in place while any mapping is.
void CountMapping(int delta) {
  std::lock_guard<std::mutex> lock(g_mapping_mutex);
  if (delta > 0 && g_live_mappings++ == 0) {
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &g_previous_bus_action);
  } else if (delta < 0 && --g_live_mappings == 0) {
    sigaction(SIGBUS, &g_previous_bus_action, nullptr);
  }
}

// Sizes near the address space are left to the read, which reports them.
const size_t kMost = SIZE_MAX / 2;

#if defined(MAP_POPULATE)
const int kMapPopulate = MAP_POPULATE;
#else
const int kMapPopulate = 0;
#endif

// Maps the file over the start of an anonymous reservation one page longer
// than the file's pages, so that zeros follow the file's bytes.
void *MapWithZeroPage(int fd, size_t size, size_t *mapped) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  *mapped = ((size + page - 1) / page + 1) * page;
  void *base = mmap(nullptr, *mapped, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS,
                    -1, 0);
  if (base == MAP_FAILED) return nullptr;
  // Populated at once: far cheaper than a page fault every few pages, and
  // the caller reads every byte anyway.
  if (mmap(base, size, PROT_READ, MAP_PRIVATE | MAP_FIXED | kMapPopulate, fd,
           0) == MAP_FAILED) {
    munmap(base, *mapped);
    return nullptr;
  }
  return base;
}

// Null unless name is a regular file of 1 to max_size bytes that could be
// mapped. Anything else is not even opened: opening a FIFO would wait for,
// or disturb, its writer.
void *MapRegularFile(const char *name, size_t max_size, size_t *size,
                     size_t *mapped) {
  struct stat named;
  if (stat(name, &named) != 0 || !S_ISREG(named.st_mode)) return nullptr;
  int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  void *base = nullptr;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<uintmax_t>(st.st_size) <= (std::min)(max_size, kMost)) {
    *size = static_cast<size_t>(st.st_size);
    base = MapWithZeroPage(fd, *size, mapped);
  }
  close(fd);
  return base;
}

}  // namespace

void RemoveTemporaryFilesOnSignals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous;
    if (sigaction(sig, nullptr, &previous) != 0) continue;
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = OnTerminatingSignal;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
  signal(SIGXFSZ, SIG_IGN);
}

void SetMappedFileErrorPrefix(const char *prefix) {
  snprintf(g_fault_prefix, sizeof(g_fault_prefix), "%s", prefix);
}

bool MappedFile::Open(const char *name, size_t max_size) {
  Close();
  int slot = ClaimEntry(g_mappings, name);
  if (slot < 0) return false;
  void *base = MapRegularFile(name, max_size, &size_, &mapped_);
  if (!base) {
    ReleaseEntry(g_mappings, &slot);
    size_ = mapped_ = 0;
    return false;
  }
  data_ = static_cast<const char *>(base);
  slot_ = slot;
  g_mappings[slot].begin = reinterpret_cast<uintptr_t>(base);
  g_mappings[slot].end = g_mappings[slot].begin + mapped_;
  CountMapping(1);
  g_mappings[slot].state.store(kLive);
  return true;
}

void MappedFile::Close() {
  if (!data_) return;
  munmap(const_cast<char *>(data_), mapped_);
  ReleaseEntry(g_mappings, &slot_);
  CountMapping(-1);
  data_ = nullptr;
  size_ = mapped_ = 0;
}

void MappedFile::Release(const char *p) const {
  if (!data_ || p <= data_) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data_);
  uintptr_t end = reinterpret_cast<uintptr_t>(std::min(p, data_ + size_));
  end &= ~(page - 1);
  if (end > begin) {
    madvise(const_cast<char *>(data_), end - begin, MADV_DONTNEED);
  }
}

std::string StripExtension(const std::string &filepath) {
  size_t i = filepath.find_last_of('.');
  return i != std::string::npos ? filepath.substr(0, i) : filepath;
}

std::string GetExtension(const std::string &filepath) {
  size_t i = filepath.find_last_of('.');
  return i != std::string::npos ? filepath.substr(i + 1) : "";
}

std::string StripPath(const std::string &filepath) {
  size_t i = filepath.find_last_of(PathSeparatorSet);
  return i != std::string::npos ? filepath.substr(i + 1) : filepath;
}

std::string StripFileName(const std::string &filepath) {
  size_t i = filepath.find_last_of(PathSeparatorSet);
  return i != std::string::npos ? filepath.substr(0, i) : "";
}

std::string ConCatPathFileName(const std::string &path,
                               const std::string &filename) {
  std::string filepath = path;
  if (!filepath.empty() && filepath.back() != kPathSeparator) {
    filepath += kPathSeparator;
  }
  filepath += filename;
  return filepath;
}

std::string AbsolutePath(const std::string &filepath) {
  char abs_path[PATH_MAX];
  return realpath(filepath.c_str(), abs_path) ? std::string(abs_path)
                                              : filepath;
}

void EnsureDirExists(const std::string &filepath) {
  auto parent = StripFileName(filepath);
  if (!parent.empty()) EnsureDirExists(parent);
  mkdir(filepath.c_str(), 0750);
}

}  // namespace quarvel
