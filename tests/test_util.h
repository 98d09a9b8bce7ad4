// Helpers shared by the test files: temporary directories, running commands,
// whole-file reading and writing, and golden-file comparison.

#ifndef QUARVEL_TESTS_TEST_UTIL_H_
#define QUARVEL_TESTS_TEST_UTIL_H_

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quarvel_test {

inline std::string SourceDir() { return QUARVEL_SOURCE_DIR; }
inline std::string QuarvelcPath() { return QUARVELC_PATH; }

inline std::string ReadFile(const std::string &path, bool *ok = nullptr) {
  std::ifstream in(path, std::ios::binary);
  if (ok) *ok = in.good();
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::string &path, const std::string &contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

inline bool PathExists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Quotes a string for /bin/sh.
inline std::string ShellQuote(const std::string &s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// Runs a shell command; returns its exit status and stores stdout+stderr.
inline int RunCommand(const std::string &cmd, std::string *output = nullptr) {
  std::string full = "(" + cmd + ") 2>&1";
  FILE *p = popen(full.c_str(), "r");
  if (!p) return -1;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  int status = pclose(p);
  if (output) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool HaveTool(const std::string &tool) {
  return RunCommand("command -v " + tool + " >/dev/null") == 0;
}

// A fresh directory, removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/quarvel_test_XXXXXX";
    const char *dir = mkdtemp(tmpl);
    path_ = dir ? dir : "";
  }
  ~TempDir() {
    if (!path_.empty() && !getenv("QUARVEL_KEEP_TEMP")) {
      RunCommand("rm -rf " + ShellQuote(path_));
    }
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  std::string File(const std::string &name) const { return path_ + "/" + name; }
  void Write(const std::string &name, const std::string &contents) const {
    auto full = File(name);
    auto slash = full.find_last_of('/');
    RunCommand("mkdir -p " + ShellQuote(full.substr(0, slash)));
    WriteFile(full, contents);
  }
  std::string Read(const std::string &name) const { return ReadFile(File(name)); }

 private:
  std::string path_;
};

// Runs quarvelc with the given arguments (already shell-quoted as needed) in
// dir; returns the exit status and stores its output.
inline int RunQuarvelc(const std::string &dir, const std::string &args,
                       std::string *output = nullptr) {
  // Found through PATH, so messages always name the program "quarvelc".
  std::string bin_dir = QuarvelcPath().substr(0, QuarvelcPath().rfind('/'));
  return RunCommand("cd " + ShellQuote(dir) + " && PATH=" + ShellQuote(bin_dir) +
                        ":\"$PATH\" quarvelc " + args,
                    output);
}

// A schema of tests/schemas/, shell-quoted for a command line.
inline std::string Schema(const std::string &name) {
  return ShellQuote(SourceDir() + "/tests/schemas/" + name);
}

// Runs command in dir; expects it to succeed and print just "ok".
inline void ExpectPrintsOk(const std::string &dir, const std::string &command) {
  std::string out;
  ASSERT_EQ(0, RunCommand("cd " + ShellQuote(dir) + " && " + command, &out))
      << out;
  EXPECT_EQ("ok\n", out);
}

// Compiles with g++ and clang++ (those installed) as C++11, 14, 17 and 20,
// all at once, with -Wall -Wextra -Werror followed by args; expects every
// run to pass silently. The logs are written into dir.
inline void ExpectCompilesInEveryStandard(const TempDir &dir,
                                          const std::string &args) {
  std::vector<std::string> runs;
  std::string script;
  for (const char *cxx : {"g++", "clang++"}) {
    if (!HaveTool(cxx)) continue;
    for (const char *std : {"c++11", "c++14", "c++17", "c++20"}) {
      const std::string log = dir.File(std::to_string(runs.size()) + ".log");
      runs.push_back(std::string(cxx) + " " + std);
      script += "(" + std::string(cxx) + " -std=" + std +
                " -Wall -Wextra -Werror " + args + " > " + ShellQuote(log) +
                " 2>&1 && echo ok >> " + ShellQuote(log) + ") & ";
    }
  }
  RunCommand(script + "wait");
  for (size_t i = 0; i < runs.size(); i++) {
    EXPECT_EQ("ok\n", dir.Read(std::to_string(i) + ".log")) << runs[i];
  }
}

// Compares text with the committed file tests/golden/<relpath>. With
// QUARVEL_UPDATE_GOLDEN=1 in the environment the file is rewritten instead,
// so the diff can be reviewed with the generator change.
inline void ExpectGolden(const std::string &actual, const std::string &relpath) {
  std::string path = SourceDir() + "/tests/golden/" + relpath;
  if (getenv("QUARVEL_UPDATE_GOLDEN")) {
    RunCommand("mkdir -p " + ShellQuote(path.substr(0, path.find_last_of('/'))));
    WriteFile(path, actual);
    return;
  }
  bool ok = false;
  std::string expected = ReadFile(path, &ok);
  ASSERT_TRUE(ok) << "missing golden file " << path;
  EXPECT_EQ(expected, actual) << "generated text differs from " << path;
}

}  // namespace quarvel_test

#endif  // QUARVEL_TESTS_TEST_UTIL_H_
