// What hard inputs cost quarvelc, each run as a process of its own:
//
// - the peak resident memory of -b per input shape (a JSON vector of
//   ubytes, ints, longs, strings or tables), beside the input's and the
//   output's size. Target: peak at most 2x the input, and at most input
//   plus output wherever the output is not larger than the input;
// - the time of a schema include chain (each file includes the next) and
//   fan (one file includes all) of 1,000 and 10,000 files. Target: the
//   10,000 run takes at most 12x the 1,000 one.
//
// Usage: limits_bench [MB]   (JSON input size per shape, default 64; 0 runs
// only the includes)

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string g_dir;

std::string Path(const std::string &name) { return g_dir + "/" + name; }

void Write(const std::string &name, const std::string &text) {
  std::ofstream(Path(name), std::ios::binary) << text;
}

long FileSize(const std::string &name) {
  std::ifstream in(Path(name), std::ios::binary | std::ios::ate);
  return in ? static_cast<long>(in.tellg()) : -1;
}

struct RunResult {
  int status;
  double seconds;
  double peak_mb;
};

// Runs quarvelc in the work directory with its output discarded.
RunResult RunQuarvelc(const std::vector<std::string> &args) {
  std::vector<std::string> words = {"quarvelc"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  fflush(stdout);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (chdir(g_dir.c_str()) != 0 || null < 0 || dup2(null, 1) < 0) {
      _exit(120);
    }
    execv(QUARVELC_PATH, argv.data());
    _exit(121);
  }
  int status = 0;
  struct rusage usage = {};
  wait4(pid, &status, 0, &usage);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, took.count(),
          usage.ru_maxrss / 1024.0};
}

struct Shape {
  const char *name;
  const char *field_type;  // of the vector field v
  std::string element;     // the text of one element
};

// A JSON of about mb megabytes: {v: [element, element, ...]}.
std::string VectorJson(const Shape &shape, size_t mb) {
  const size_t target = mb << 20;
  std::string json = "{v: [";
  json.reserve(target + 64);
  while (json.size() < target) {
    json += shape.element;
    json += ',';
  }
  json.back() = ']';
  return json + "}\n";
}

void MemoryRuns(size_t mb) {
  const Shape shapes[] = {
      {"ubytes", "[ubyte]", "200"},
      {"ints", "[int]", "1000000"},
      {"longs", "[long]", "12345678912"},
      {"strings", "[string]", "\"abcdefgh\""},
      {"tables", "[E]", "{x: 7}"},
  };
  printf("-b peak memory per input shape (JSON of %zu MB)\n", mb);
  printf("%-8s %9s %9s %9s %8s %10s\n", "shape", "input MB", "output MB",
         "peak MB", "peak/in", "peak/(in+out)");
  for (const auto &shape : shapes) {
    Write("s.qvs", "table E { x:int; }\ntable T { v:" +
                       std::string(shape.field_type) + "; }\nroot_type T;\n");
    Write("d.json", VectorJson(shape, mb));
    RunResult r = RunQuarvelc({"-b", "s.qvs", "d.json"});
    double in = FileSize("d.json") / 1048576.0;
    double out = FileSize("d.bin") / 1048576.0;
    printf("%-8s %9.1f %9.1f %9.1f %8.2f %10.2f%s\n", shape.name, in, out,
           r.peak_mb, r.peak_mb / in, r.peak_mb / (in + out),
           r.status ? "  (failed)" : "");
    unlink(Path("d.bin").c_str());
  }
}

// n schemas of one table each; with chain, file i includes file i + 1,
// else the first file includes all others.
void WriteIncludes(int n, bool chain) {
  for (int i = 1; i < n; i++) {
    std::string text;
    if (chain && i + 1 < n) {
      text = "include \"f" + std::to_string(i + 1) + ".qvs\";\n";
    }
    Write("f" + std::to_string(i) + ".qvs",
          text + "table T" + std::to_string(i) + " { a:int; }\n");
  }
  std::string top;
  for (int i = 1; i < (chain ? 2 : n); i++) {
    top += "include \"f" + std::to_string(i) + ".qvs\";\n";
  }
  Write("top.qvs", top + "table T0 { a:int; }\nroot_type T0;\n");
}

double IncludeRun(int n, bool chain) {
  WriteIncludes(n, chain);
  RunResult r = RunQuarvelc({"-b", "top.qvs"});
  if (r.status) printf("  (%s of %d failed with status %d)\n",
                       chain ? "chain" : "fan", n, r.status);
  return r.seconds;
}

void IncludeRuns() {
  printf("\nschema includes: seconds for 1,000 and 10,000 files\n");
  for (bool chain : {true, false}) {
    double small = IncludeRun(1000, chain);
    double large = IncludeRun(10000, chain);
    printf("%-6s 1,000: %7.3f s  10,000: %7.3f s  ratio %5.1f (target <= 12)\n",
           chain ? "chain" : "fan", small, large, large / small);
  }
}

}  // namespace

int main(int argc, char **argv) {
  size_t mb = argc > 1 ? strtoul(argv[1], nullptr, 10) : 64;
  char tmpl[] = "/tmp/quarvel_limits_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  if (mb) MemoryRuns(mb);
  IncludeRuns();
  std::string rm = "rm -rf '" + g_dir + "'";
  return system(rm.c_str()) == 0 ? 0 : 1;
}
