// File and path utilities and number formatting shared by the parser and
// every generator. The parser reads files only through the replaceable hooks
// here, so an embedding program can serve schemas from memory.

#ifndef QUARVEL_UTIL_H_
#define QUARVEL_UTIL_H_

#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <sstream>
#include <string>
#include <type_traits>

namespace quarvel {

// Characters that separate path components.
static const char kPathSeparator = '/';
static const char *const PathSeparatorSet = "/";

// Integers by stream output; 8-bit values print as numbers, not characters.
template <typename T> std::string NumToString(T t) {
  std::stringstream ss;
  ss << t;
  return ss.str();
}
template <> inline std::string NumToString<signed char>(signed char t) {
  return NumToString(static_cast<int>(t));
}
template <> inline std::string NumToString<unsigned char>(unsigned char t) {
  return NumToString(static_cast<int>(t));
}
template <> inline std::string NumToString<char>(char t) {
  return NumToString(static_cast<int>(t));
}
template <> inline std::string NumToString<bool>(bool b) { return b ? "1" : "0"; }

// Fixed notation with six decimals, trailing zeros and a trailing point
// removed: 3.0 gives "3", 1e-7 gives "0".
template <> std::string NumToString<double>(double t);
template <> inline std::string NumToString<float>(float t) {
  return NumToString(static_cast<double>(t));
}

// Upper-case hexadecimal, zero-padded to at least xdigits digits.
std::string IntToStringHex(int i, int xdigits);

inline int64_t StringToInt(const char *s, char **endptr = nullptr,
                           int base = 10) {
  return strtoll(s, endptr, base);
}
inline uint64_t StringToUInt(const char *s, char **endptr = nullptr,
                             int base = 10) {
  return strtoull(s, endptr, base);
}

typedef bool (*LoadFileFunction)(const char *filename, bool binary,
                                 std::string *dest);
typedef bool (*FileExistsFunction)(const char *filename);

LoadFileFunction SetLoadFileFunction(LoadFileFunction load_file_function);
FileExistsFunction SetFileExistsFunction(
    FileExistsFunction file_exists_function);

bool FileExistsRaw(const char *name);
bool DirExists(const char *name);
bool LoadFileRaw(const char *name, bool binary, std::string *buf);

// Through the installed hooks.
bool FileExists(const char *name);
bool LoadFile(const char *name, bool binary, std::string *buf);

// Writes the whole buffer or nothing: the bytes go to a temporary file in the
// same directory, which then replaces `name` (or the file a symbolic link
// `name` points to). Returns false on any failure, leaving an existing
// `name` untouched.
bool SaveFile(const char *name, const char *buf, size_t len, bool binary);
inline bool SaveFile(const char *name, const std::string &buf, bool binary) {
  return SaveFile(name, buf.c_str(), buf.size(), binary);
}

// Writes a file in pieces with SaveFile's guarantees, for output too large
// to gather in memory first: the pieces go to a temporary file in the same
// directory, which replaces `name` (or the file a symbolic link `name`
// points to) only when Commit succeeds. Destroyed without a successful
// Commit, it removes the temporary file and leaves `name` untouched.
class FileWriter {
 public:
  explicit FileWriter(const char *name);
  ~FileWriter();
  FileWriter(const FileWriter &) = delete;
  FileWriter &operator=(const FileWriter &) = delete;

  // False once opening or any write has failed.
  bool ok() const { return fd_ >= 0 && !failed_; }
  void Write(const char *buf, size_t len);
  bool Commit();

 private:
  std::string target_, temp_;
  int fd_;
  bool failed_;
};

// A hint that the len bytes at p, not yet touched, are about to be filled:
// where the system has huge pages they are asked for, which takes far fewer
// page faults. Small ranges are left alone.
void AdviseLargeBuffer(void *p, size_t len);

std::string StripExtension(const std::string &filepath);
std::string GetExtension(const std::string &filepath);
std::string StripPath(const std::string &filepath);
std::string StripFileName(const std::string &filepath);
std::string ConCatPathFileName(const std::string &path,
                               const std::string &filename);
// Canonical absolute path, or filepath unchanged when it cannot be resolved.
std::string AbsolutePath(const std::string &filepath);
// Creates the directory and its parents (mode 0750); failures are ignored.
void EnsureDirExists(const std::string &filepath);

}  // namespace quarvel

#endif  // QUARVEL_UTIL_H_
