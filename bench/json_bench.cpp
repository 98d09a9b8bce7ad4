// Benchmarks of both JSON directions on the data set of json_bench_data.h:
// JSON text to a finished buffer (the -b path) and buffer to JSON text
// (the -t path), against baselines measured in the same run on the same
// text: memcpy of the text, and RapidJSON's DOM parse and PrettyWriter at
// indent 2. Then the whole quarvelc process on files (time and peak
// memory), and the time for a tenth of the records (scaling).
//
//   json_bench                      300 000 records (about 100 MB)
//   QUARVEL_BENCH_RECORDS=20000 json_bench     a quick run
//   QUARVEL_BENCH_REPEAT=9 ...      best of 9 rounds instead of 5
//   QUARVELC=path ...               the quarvelc to run (default: next to
//                                   this program)

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "generators.h"
#include "json_bench_data.h"
#include "quarvel/idl.h"
#include "quarvel/util.h"
#if QUARVEL_HAVE_RAPIDJSON
#include "rapidjson/document.h"
#include "rapidjson/prettywriter.h"
#include "rapidjson/stringbuffer.h"
#endif

namespace {

size_t EnvSize(const char *name, size_t def) {
  const char *v = getenv(name);
  return v && *v ? static_cast<size_t>(strtoull(v, nullptr, 10)) : def;
}

double Seconds(const std::function<void()> &f) {
  auto start = std::chrono::steady_clock::now();
  f();
  std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
  return d.count();
}

struct Quarvel {
  quarvel::Parser parser;
  std::string text;

  Quarvel() {
    if (!parser.Parse(quarvel_bench::BenchSchema())) {
      fprintf(stderr, "schema: %s\n", parser.error_.c_str());
      exit(1);
    }
  }
  void Parse(const std::string &json) {
    if (!parser.Parse(json.c_str(), nullptr, "bench.json")) {
      fprintf(stderr, "json: %s\n", parser.error_.c_str());
      exit(1);
    }
  }
  void Print() {
    text.clear();
    if (!quarvel::GenerateText(parser, parser.builder_.GetBufferPointer(),
                               &text)) {
      fprintf(stderr, "text generation failed\n");
      exit(1);
    }
  }
};

struct Figures {
  double memcpy_s, rj_parse_s, rj_write_s, q_parse_s, q_print_s;
  // The same for a tenth of the records (0: not measured).
  double q_parse_small_s, q_print_small_s;
};

// The best of `repeat` rounds; each round runs every contender once, one
// after the other, so that a change in the machine's load between rounds
// touches all of them alike.
struct Contender {
  double *best;
  std::function<void()> run;
};

void BestOfRounds(size_t repeat, const std::vector<Contender> &contenders) {
  for (auto &c : contenders) *c.best = 1e300;
  for (size_t r = 0; r < repeat; r++) {
    for (auto &c : contenders) *c.best = std::min(*c.best, Seconds(c.run));
  }
}

// Everything on the data set, and quarvel on a tenth of it (small, when
// not empty) in the same rounds, for the scaling.
Figures Measure(const std::string &json, const std::string &small,
                size_t repeat) {
  Figures f;
  f.rj_parse_s = f.rj_write_s = f.q_parse_small_s = f.q_print_small_s = 0;
  std::vector<char> copy(json.size());
  Quarvel q, q_small;
  q.Parse(json);
  std::vector<Contender> parse = {
      {&f.memcpy_s, [&] { memcpy(copy.data(), json.data(), json.size()); }},
      {&f.q_parse_s, [&] { q.Parse(json); }}};
  std::vector<Contender> print = {{&f.q_print_s, [&] { q.Print(); }}};
  if (!small.empty()) {
    q_small.Parse(small);
    parse.push_back({&f.q_parse_small_s, [&] { q_small.Parse(small); }});
    print.push_back({&f.q_print_small_s, [&] { q_small.Print(); }});
  }
#if QUARVEL_HAVE_RAPIDJSON
  parse.push_back({&f.rj_parse_s, [&] {
                     rapidjson::Document d;
                     d.Parse(json.c_str());
                     if (d.HasParseError()) exit(1);
                   }});
  rapidjson::Document doc;
  doc.Parse(json.c_str());
  rapidjson::StringBuffer sb;
  print.push_back({&f.rj_write_s, [&] {
                     sb.Clear();
                     rapidjson::PrettyWriter<rapidjson::StringBuffer> w(sb);
                     w.SetIndent(' ', 2);
                     doc.Accept(w);
                   }});
#endif
  BestOfRounds(repeat, parse);
  BestOfRounds(repeat, print);
  return f;
}

struct Process {
  double seconds;
  long max_rss_kb;
  int status;
};

// Runs argv in dir and reports wall time, peak memory and exit status.
Process Run(const std::string &dir, const std::vector<std::string> &args) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage ru;
  wait4(pid, &status, 0, &ru);
  std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
  return {d.count(), ru.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string QuarvelcPath() {
  if (const char *env = getenv("QUARVELC")) return env;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return "quarvelc";
  self[n] = 0;
  return quarvel::StripFileName(self) + "/quarvelc";
}

double MB(size_t bytes) { return static_cast<double>(bytes) / 1e6; }

void Report(const char *what, double seconds, size_t records, size_t bytes,
            double baseline) {
  printf("  %-34s %8.3f s %12.0f records/s %8.1f MB/s",
         what, seconds, static_cast<double>(records) / seconds,
         MB(bytes) / seconds);
  if (baseline > 0) printf("   x%.2f", baseline / seconds);
  printf("\n");
}

struct Whole {
  Process b, t;
  size_t json_size, bin_size, text_size;
};

// The fastest of `repeat` runs with the highest peak memory; each run
// writes a new file, as a first run would, rather than replace one.
Process BestRun(const std::string &dir, const std::vector<std::string> &args,
                const std::string &output, size_t repeat) {
  Process best = {1e300, 0, 0};
  for (size_t i = 0; i < repeat; i++) {
    unlink((dir + "/" + output).c_str());
    Process p = Run(dir, args);
    if (p.status != 0) return p;
    best.seconds = std::min(best.seconds, p.seconds);
    best.max_rss_kb = std::max(best.max_rss_kb, p.max_rss_kb);
  }
  return best;
}

size_t FileSize(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// Runs quarvelc -b on the data set and -t on the binary it wrote. Called
// while this process is still small: a child's peak memory counts what it
// shared with its parent at fork.
Whole WholeProcess(size_t records, size_t repeat) {
  char tmpl[] = "/tmp/quarvel_bench_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  Whole w;
  {
    std::string json = quarvel_bench::MakeBenchJson(records);
    w.json_size = json.size();
    quarvel::SaveFile((dir + "/bench.json").c_str(), json, false);
  }
  quarvel::SaveFile((dir + "/bench.qvs").c_str(), quarvel_bench::BenchSchema(),
                    strlen(quarvel_bench::BenchSchema()), false);
  std::string qc = QuarvelcPath();
  w.b = BestRun(dir, {qc, "-b", "bench.qvs", "bench.json"}, "bench.bin",
                repeat);
  w.bin_size = FileSize(dir + "/bench.bin");
  w.t = BestRun(dir, {qc, "-t", "-o", "out", "bench.qvs", "--", "bench.bin"},
                "out/bench.json", repeat);
  w.text_size = FileSize(dir + "/out/bench.json");
  std::system(("rm -rf " + dir).c_str());
  return w;
}

void ReportWhole(const Whole &w, size_t records, const Figures &f) {
  printf("whole process (%s), best run, highest peak:\n",
         QuarvelcPath().c_str());
  printf("  quarvelc -b: exit %d, %.3f s, %.0f records/s (x%.2f of "
         "in-process), peak %.1f MB = %.2f x input %.1f MB\n",
         w.b.status, w.b.seconds, records / w.b.seconds,
         w.b.seconds / f.q_parse_s, w.b.max_rss_kb / 1e3,
         w.b.max_rss_kb * 1e3 / static_cast<double>(w.json_size),
         MB(w.json_size));
  printf("  quarvelc -t: exit %d, %.3f s, %.0f records/s (x%.2f of "
         "in-process), peak %.1f MB = %.2f x output %.1f MB (input %.1f MB)\n",
         w.t.status, w.t.seconds, records / w.t.seconds,
         w.t.seconds / f.q_print_s, w.t.max_rss_kb / 1e3,
         w.text_size ? w.t.max_rss_kb * 1e3 / static_cast<double>(w.text_size)
                     : 0.0,
         MB(w.text_size), MB(w.bin_size));
}

}  // namespace

int main() {
  size_t records = EnvSize("QUARVEL_BENCH_RECORDS", 300000);
  size_t repeat = EnvSize("QUARVEL_BENCH_REPEAT", 5);
  Whole whole = WholeProcess(records, repeat);
  std::string json = quarvel_bench::MakeBenchJson(records);
  printf("data set: %zu records, %.1f MB of JSON, best of %zu runs\n", records,
         MB(json.size()), repeat);
  size_t small = records / 10;
  Figures f = Measure(
      json, small ? quarvel_bench::MakeBenchJson(small) : std::string(),
      repeat);
  Quarvel q;
  q.Parse(json);
  q.Print();
  size_t bin = q.parser.builder_.GetSize(), text = q.text.size();
  printf("in process (ratio xN: baseline time / this time, >= 1 is faster):\n");
  Report("memcpy of the JSON text", f.memcpy_s, records, json.size(), 0);
  if (f.rj_parse_s > 0) {
    Report("RapidJSON DOM parse", f.rj_parse_s, records, json.size(), 0);
  } else {
    printf("  RapidJSON baselines skipped: RapidJSON was not found when this "
           "was built (Debian: rapidjson-dev)\n");
  }
  Report("quarvel JSON -> buffer", f.q_parse_s, records, json.size(), f.rj_parse_s);
  if (f.rj_write_s > 0) {
    Report("RapidJSON PrettyWriter (indent 2)", f.rj_write_s, records,
           json.size(), 0);
  }
  Report("quarvel buffer -> JSON", f.q_print_s, records, text, f.rj_write_s);
  printf("  buffer %.1f MB, printed text %.1f MB\n", MB(bin), MB(text));

  if (small) {
    printf("scaling (time for %zu records / time for %zu): parse x%.2f, "
           "print x%.2f (at most 11 wanted)\n",
           records, small, f.q_parse_s / f.q_parse_small_s,
           f.q_print_s / f.q_print_small_s);
  }
  ReportWhole(whole, records, f);
  return 0;
}
