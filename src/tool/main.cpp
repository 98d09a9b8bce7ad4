// quarvel: the everyday tool around quarvelc (see tool.h and
// `quarvel --help`).

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tool.h"

int main(int argc, char **argv) {
  quarvel_tool::Io io;
  io.color = isatty(STDERR_FILENO) && isatty(STDOUT_FILENO) &&
             !getenv("NO_COLOR");
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = quarvel_tool::RunTool(args, &io);
  // Output that cannot be written (a full disk, a closed pipe) is a failure,
  // never a silent success.
  size_t written = fwrite(io.out.data(), 1, io.out.size(), stdout);
  int write_error = written == io.out.size() ? 0 : errno;
  if (fflush(stdout) != 0 && !write_error) write_error = errno;
  if (write_error || ferror(stdout)) {
    io.err += "quarvel: error: cannot write standard output: " +
              std::string(strerror(write_error ? write_error : EIO)) + "\n";
    status = quarvel_tool::kUsage;
  }
  fwrite(io.err.data(), 1, io.err.size(), stderr);
  return status;
}
