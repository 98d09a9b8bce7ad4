// File and path utilities and number formatting shared by the parser and
// every generator. The parser reads files only through the replaceable hooks
// here, so an embedding program can serve schemas from memory.

#ifndef QUARVEL_UTIL_H_
#define QUARVEL_UTIL_H_

#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <memory>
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

// How an output reaches the file system. A new file, or a regular file with
// no other name, is written whole or not at all: the bytes go to a temporary
// file in the same directory, which then replaces it. Anything else that
// exists at the name (a device, FIFO or socket, a file with several hard
// links) is opened and truncated in place, as a plain open would, so the
// device stays a device and every name of the file sees the new bytes. A
// symbolic link is followed to its target, whose own kind decides. Where no
// temporary can be created but the existing target is writable (a writable
// file in a read-only directory), it is written in place too.

// Writes the buffer by the rule above. Returns false on any failure; an
// existing file written through a temporary is then left untouched.
bool SaveFile(const char *name, const char *buf, size_t len, bool binary);
inline bool SaveFile(const char *name, const std::string &buf, bool binary) {
  return SaveFile(name, buf.c_str(), buf.size(), binary);
}

// Writes a file in pieces by the rule above, for output too large to gather
// in memory first. Through a temporary, the target is replaced only when
// Commit succeeds; destroyed without a successful Commit, the writer removes
// the temporary and leaves the target untouched. In place, what was written
// stays.
class FileWriter {
 public:
  explicit FileWriter(const char *name);
  ~FileWriter();
  FileWriter(const FileWriter &) = delete;
  FileWriter &operator=(const FileWriter &) = delete;

  // False once opening or any write has failed. After a failed open, errno
  // tells why; after a failed Commit too.
  bool ok() const;
  void Write(const char *buf, size_t len);
  // From now on the pieces go to a thread of this writer's own, which
  // writes them while the caller goes on producing the next; Commit waits
  // for it. For long outputs, whose writing would otherwise add its time
  // to the time spent producing them.
  void WriteInBackground();
  bool Commit();

 private:
  class Background;
  void OpenTemporary();
  void OpenInPlace();
  int Replace(int error);
  std::string target_, temp_;  // temp_ is empty when writing in place
  int fd_;
  int error_;  // errno of the first failed write, 0 while there is none
  int temp_slot_;  // where the signal handlers find temp_
  std::unique_ptr<Background> background_;
};

// For a command-line program: SIGINT, SIGTERM and SIGHUP (unless ignored,
// as under nohup) remove the temporary files of every open FileWriter and
// then end the process as the signal would have; SIGXFSZ is ignored, so
// that passing the file size limit fails the write, which reports it.
void RemoveTemporaryFilesOnSignals();

// A file's bytes mapped read-only in place: for a file already in the page
// cache this costs almost nothing, where reading it costs a page fault per
// page of fresh memory to copy into. The bytes are always followed by at
// least one zero byte (an extra page of zeros is mapped after them), so a
// mapped text can be parsed as a zero-terminated string, whatever its size
// and even if the file grows meanwhile.
//
// If another process truncates the file while it is mapped, touching the
// lost pages raises SIGBUS. While any MappedFile is open, a handler turns
// that into the message "<prefix>error: input file changed while it was
// being read: <name>" on standard output, removes the temporary files of
// every open FileWriter and ends the process with status 1. A SIGBUS at
// any other address goes to the handler that was there before.
class MappedFile {
 public:
  MappedFile() : data_(nullptr), size_(0), mapped_(0), slot_(-1) {}
  ~MappedFile() { Close(); }
  MappedFile(const MappedFile &) = delete;
  MappedFile &operator=(const MappedFile &) = delete;

  // Maps a regular file that is not empty and holds at most max_size bytes.
  // Returns false, with nothing mapped, for anything else (a missing file, a
  // directory, a pipe, an empty or larger file, too many open mappings, a
  // failed mmap): the caller then reads the file as it would have without
  // mapping.
  bool Open(const char *name, size_t max_size = SIZE_MAX / 2);
  void Close();
  // Lets the whole pages before p leave memory; touched again, they are
  // read from the file as they were. For a long text read once from the
  // start, whose memory would otherwise add up to the file's size.
  void Release(const char *p) const;

  bool is_open() const { return data_ != nullptr; }
  const char *data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const char *data_;
  size_t size_;
  size_t mapped_;  // the whole mapping, trailing zero page included
  int slot_;       // the entry naming this mapping for the SIGBUS handler
};

// What the SIGBUS message of MappedFile starts with, e.g. "quarvelc: "
// (empty by default); at most 255 bytes are kept.
void SetMappedFileErrorPrefix(const char *prefix);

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
