// File hooks, atomic file writing, path helpers and number formatting.

#include "quarvel/util.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>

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
  AdviseLargeBuffer(&(*buf)[0], size);
  buf->resize(size);
  size_t got = 0;
  if (!ReadAll(fd, &(*buf)[0], size, &got)) return false;
  buf->resize(got);
  return true;
}

// Streams (pipes) that cannot tell their size are read piece by piece.
static bool ReadStream(int fd, std::string *buf) {
  buf->clear();
  char piece[1 << 16];
  for (;;) {
    size_t got = 0;
    if (!ReadAll(fd, piece, sizeof(piece), &got)) return false;
    buf->append(piece, got);
    if (got < sizeof(piece)) return true;
  }
}

static bool ReadOpenFile(int fd, bool binary, std::string *buf) {
  off_t end = lseek(fd, 0, SEEK_END);
  if (end < 0) return !binary && ReadStream(fd, buf);
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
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
// being replaced by a file.
static std::string SaveTarget(const char *name) {
  struct stat st;
  if (lstat(name, &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  return AbsolutePath(name);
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

// A writer opened while others are open takes a numbered name.
static int g_open_writers = 0;
static int g_numbered_writers = 0;

FileWriter::FileWriter(const char *name)
    : target_(SaveTarget(name)), fd_(-1), failed_(false) {
  temp_ = TemporaryName(target_, g_open_writers ? ++g_numbered_writers : 0);
  fd_ = open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ >= 0) g_open_writers++;
}

FileWriter::~FileWriter() {
  if (fd_ < 0) return;
  close(fd_);
  unlink(temp_.c_str());
  g_open_writers--;
}

void FileWriter::Write(const char *buf, size_t len) {
  while (len && ok()) {
    ssize_t n = write(fd_, buf, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      break;
    }
    buf += n;
    len -= static_cast<size_t>(n);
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
  bool ok = !failed_;
  ok = close(fd_) == 0 && ok;
  fd_ = -1;
  g_open_writers--;
  if (ok) {
    CopyTargetMode(target_, temp_);
    ok = std::rename(temp_.c_str(), target_.c_str()) == 0;
  }
  if (!ok) unlink(temp_.c_str());
  return ok;
}

bool SaveFile(const char *name, const char *buf, size_t len,
              bool /*binary*/) {
  // Text and binary modes are the same on POSIX.
  FileWriter file(name);
  file.Write(buf, len);
  return file.Commit();
}

// Only Linux has huge pages to ask for; 2 MB is their size on the common
// processors, and a hint for a range that holds no whole one is no use.
void AdviseLargeBuffer(void *p, size_t len) {
#if defined(MADV_HUGEPAGE)
  const uintptr_t kHuge = uintptr_t(1) << 21;
  if (len < 4 * kHuge) return;
  uintptr_t start = reinterpret_cast<uintptr_t>(p);
  uintptr_t begin = (start + kHuge - 1) & ~(kHuge - 1);
  uintptr_t end = (start + len) & ~(kHuge - 1);
  if (end > begin) {
    madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
  }
#else
  (void)p;
  (void)len;
#endif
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
