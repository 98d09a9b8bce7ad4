// quarvel: the everyday tool around quarvelc (see tool.h and
// `quarvel --help`).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tool.h"

int main(int argc, char **argv) {
  quarvel_tool::Io io;
  io.color = isatty(STDERR_FILENO) && isatty(STDOUT_FILENO) &&
             !getenv("NO_COLOR");
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = quarvel_tool::RunTool(args, &io);
  fwrite(io.out.data(), 1, io.out.size(), stdout);
  fflush(stdout);
  fwrite(io.err.data(), 1, io.err.size(), stderr);
  return status;
}
