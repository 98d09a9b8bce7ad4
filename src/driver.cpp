// Testable helpers of the command-line driver (see driver.h).

#include "driver.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "quarvel/util.h"

namespace quarvel {

// The lines of words, each shorter than max_length with the suffix.
static std::string WrapWords(const std::vector<std::string> &words,
                             size_t max_length,
                             const std::string &wrapped_line_prefix,
                             const std::string &wrapped_line_suffix) {
  std::string wrapped, line;
  for (const auto &word : words) {
    if (&word == &words.front()) {
      line = word;
    } else if (line.length() + 1 + word.length() +
                   wrapped_line_suffix.length() <
               max_length) {
      line += " " + word;
    } else {
      wrapped += line + wrapped_line_suffix + "\n";
      line = wrapped_line_prefix + word;
    }
  }
  return wrapped + line;
}

std::string WordWrap(const std::string &in, size_t max_length,
                     const std::string &wrapped_line_prefix,
                     const std::string &wrapped_line_suffix) {
  std::istringstream in_stream(in);
  std::vector<std::string> words;
  for (std::string word; in_stream >> word;) words.push_back(word);
  return WrapWords(words, max_length, wrapped_line_prefix,
                   wrapped_line_suffix);
}

// A path as make reads it in a rule, quoted as compilers quote their
// dependency files: a blank would split it, '#' start a comment and '$' a
// variable.
static std::string MakeWord(const std::string &path) {
  std::string word;
  for (char c : path) {
    if (c == ' ' || c == '\t' || c == '#') word += '\\';
    if (c == '$') word += '$';
    word += c;
  }
  return word;
}

std::string MakeRule(const std::vector<std::string> &outputs,
                     const std::vector<std::string> &dependencies) {
  if (outputs.empty()) return "";
  std::vector<std::string> words;
  for (const auto &output : outputs) words.push_back(MakeWord(output));
  words.back() += ":";
  for (const auto &dependency : dependencies) {
    words.push_back(MakeWord(dependency));
  }
  return WrapWords(words, 80, " ", " \\");
}

static std::string Reason(int error_number) {
  return strerror(error_number ? error_number : EIO);
}

// mkdir's own error for a file in the way (EEXIST) would say that the
// directory exists.
static bool CreateDirectory(const std::string &dir, std::string *error) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  int error_number = 0;
  if (mkdir(dir.c_str(), 0750) != 0) {
    error_number = errno;
    if (error_number == EEXIST) {
      bool is_dir = stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      if (is_dir) return true;
      error_number = ENOTDIR;
    }
  }
  if (!error_number) return true;
  *error = "cannot create directory " + dir + ": " + Reason(error_number);
  return false;
}

bool CreateParentDirectories(const std::string &file, std::string *error) {
  for (size_t slash = file.find('/', 1); slash != std::string::npos;
       slash = file.find('/', slash + 1)) {
    if (file[slash - 1] == '/') continue;  // "a//b"
    if (!CreateDirectory(file.substr(0, slash), error)) return false;
  }
  return true;
}

bool WriteGeneratedFiles(const std::string &output_path,
                         const GeneratedFiles &files, std::string *error) {
  std::string last_dir;
  for (const auto &file : files) {
    const std::string path = output_path + file.path;
    const std::string dir = path.substr(0, path.rfind('/') + 1);
    if (dir == last_dir) continue;
    if (!CreateParentDirectories(path, error)) return false;
    last_dir = dir;
  }
  for (const auto &file : files) {
    const std::string path = output_path + file.path;
    errno = 0;
    if (!SaveFile(path.c_str(), file.contents, false)) {
      *error = "cannot write " + path + ": " + Reason(errno);
      return false;
    }
  }
  return true;
}

std::string CaseCollision(const std::string &output_path,
                          const GeneratedFiles &files) {
  std::map<std::string, std::string> seen;  // lower-cased path -> path
  for (const auto &file : files) {
    std::string folded = file.path;
    for (auto &c : folded) {
      c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    auto it = seen.emplace(folded, file.path).first;
    if (it->second != file.path) {
      return output_path + it->second + " and " + output_path + file.path;
    }
  }
  return "";
}

}  // namespace quarvel
