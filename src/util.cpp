// File hooks, atomic file writing, path helpers and number formatting.

#include "quarvel/util.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cassert>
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

// Reads by the file's size in one call; streams (pipes) that cannot tell
// their size are copied through the stream buffer instead.
static bool ReadSized(std::ifstream &ifs, std::string *buf) {
  ifs.seekg(0, std::ios::end);
  auto size = ifs.tellg();
  if (size < 0) return false;
  buf->resize(static_cast<size_t>(size));
  ifs.seekg(0, std::ios::beg);
  ifs.read(&(*buf)[0], static_cast<std::streamsize>(buf->size()));
  buf->resize(static_cast<size_t>(ifs.gcount()));
  return true;
}

bool LoadFileRaw(const char *name, bool binary, std::string *buf) {
  if (DirExists(name)) return false;
  // Text and binary mode read the same bytes on POSIX systems.
  std::ifstream ifs(name, binary ? std::ifstream::binary : std::ifstream::in);
  if (!ifs.is_open()) return false;
  if (!ReadSized(ifs, buf)) {
    if (binary) return false;
    ifs.clear();
    std::ostringstream oss;
    oss << ifs.rdbuf();
    *buf = oss.str();
  }
  return !ifs.bad();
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

static bool WriteAll(FILE *f, const char *buf, size_t len) {
  return std::fwrite(buf, 1, len, f) == len && std::fflush(f) == 0;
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
static std::string TemporaryName(const std::string &target) {
  auto slash = target.find_last_of(PathSeparatorSet);
  auto dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  return dir + ".quarvel-" + NumToString(getpid()) + ".tmp";
}

bool SaveFile(const char *target, const char *buf, size_t len,
              bool /*binary*/) {
  // Text and binary modes are the same on POSIX.
  std::string saved = SaveTarget(target);
  const char *name = saved.c_str();
  std::string tmp = TemporaryName(saved);
  FILE *f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = WriteAll(f, buf, len);
  ok = std::fclose(f) == 0 && ok;
  if (ok) {
    struct stat st;
    // Keep the permissions a plain open-for-writing would have given.
    mode_t mask = umask(0);
    umask(mask);
    mode_t mode = (stat(name, &st) == 0) ? (st.st_mode & 07777)
                                         : (0666 & ~mask);
    chmod(tmp.c_str(), mode);
    ok = std::rename(tmp.c_str(), name) == 0;
  }
  if (!ok) std::remove(tmp.c_str());
  return ok;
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
