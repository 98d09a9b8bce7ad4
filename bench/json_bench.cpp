// Benchmarks of both JSON directions on the two data sets of
// json_bench_data.h (the current one and the realistic one): JSON text to a
// finished buffer (the -b path), buffer to JSON text (the -t path) and the
// verifier on that buffer, against baselines measured in the same run on
// the same bytes: memcpy, RapidJSON's DOM parse and PrettyWriter at indent
// 2, simdjson's DOM parse. Then the whole quarvelc process on files (time,
// kernel time, peak memory, page faults) beside `cat` of the same file as a
// process, the start-up of one on a single record, and
// the time for a tenth of the records (scaling). Last, the runtime jobs:
// the realistic records built from plain C++ values through the C++ that
// quarvelc generates for the schema, and that buffer verified by the
// generated Verify, for 1 and 10 times QUARVEL_BENCH_RUNTIME_RECORDS records,
// each against memcpy of the same bytes in the same rounds.
//
// Every figure is also given as a ratio xN = baseline time / this time
// (>= 1 is faster than the baseline). simdjson parses from its padded copy
// of the text, made once, with one parser reused, as it is meant to be used.
//
//   json_bench                      300 000 records (about 100 MB)
//   QUARVEL_BENCH_RECORDS=20000 json_bench     a quick run
//   QUARVEL_BENCH_REPEAT=9 ...      best of 9 rounds instead of 5
//   QUARVELC=path ...               the quarvelc to run (default: next to
//                                   this program)
//   QUARVEL_BENCH_DIR=path ...      where the processes' files go (default:
//                                   the current directory, where a user's
//                                   outputs would go; /tmp may be in memory)
//   QUARVEL_BENCH_RUNTIME_RECORDS=N the runtime jobs' smaller count
//                                   (default 1 000 000; 0 skips them)
//   QUARVEL_BENCH_ONLY=runtime      the runtime jobs alone

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_generated.h"
#include "generators.h"
#include "json_bench_data.h"
#include "quarvel/idl.h"
#include "quarvel/util.h"
#if QUARVEL_HAVE_RAPIDJSON
#include "rapidjson/document.h"
#include "rapidjson/prettywriter.h"
#include "rapidjson/stringbuffer.h"
#endif
#if QUARVEL_HAVE_SIMDJSON
#include <simdjson.h>
#endif
#include <fcntl.h>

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

long MinorFaults() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_minflt + ru.ru_majflt;
}

struct Figures {
  double memcpy_s, rj_parse_s, rj_write_s, q_parse_s, q_print_s;
  double simd_parse_s, verify_s, bin_memcpy_s;
  // Page faults of the first parse (fresh parser) and of a repeated one.
  long first_parse_faults, again_parse_faults;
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
  f.simd_parse_s = 0;
  std::vector<char> copy(json.size());
  Quarvel q, q_small;
  long faults = MinorFaults();
  q.Parse(json);
  f.first_parse_faults = MinorFaults() - faults;
  faults = MinorFaults();
  q.Parse(json);
  f.again_parse_faults = MinorFaults() - faults;
  std::vector<uint8_t> bin(q.parser.builder_.GetBufferPointer(),
                           q.parser.builder_.GetBufferPointer() +
                               q.parser.builder_.GetSize());
  std::vector<uint8_t> bin_copy(bin.size());
  std::vector<Contender> parse = {
      {&f.memcpy_s, [&] { memcpy(copy.data(), json.data(), json.size()); }},
      {&f.q_parse_s, [&] { q.Parse(json); }}};
  std::vector<Contender> print = {{&f.q_print_s, [&] { q.Print(); }}};
  std::vector<Contender> verify = {
      {&f.bin_memcpy_s,
       [&] { memcpy(bin_copy.data(), bin.data(), bin.size()); }},
      {&f.verify_s, [&] {
         std::string error;
         if (!quarvel::VerifyBufferWithSchema(q.parser, bin.data(), bin.size(),
                                              &error)) {
           fprintf(stderr, "verify: %s\n", error.c_str());
           exit(1);
         }
       }}};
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
#if QUARVEL_HAVE_SIMDJSON
  simdjson::padded_string padded(json);
  simdjson::dom::parser simd;
  parse.push_back({&f.simd_parse_s, [&] {
                     auto doc = simd.parse(padded);
                     if (doc.error()) exit(1);
                   }});
#endif
  BestOfRounds(repeat, parse);
  BestOfRounds(repeat, print);
  BestOfRounds(repeat, verify);
  return f;
}

struct Process {
  double seconds;
  long max_rss_kb;
  int status;
  long faults;  // minor and major page faults
  double kernel_seconds;
};

double TimevalSeconds(const struct timeval &t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs argv in dir (its standard output to /dev/null when quiet) and
// reports wall time, peak memory, page faults and exit status.
Process Run(const std::string &dir, const std::vector<std::string> &args,
            bool quiet = false) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (quiet) {
      int null = open("/dev/null", O_WRONLY);
      if (null < 0 || dup2(null, 1) < 0) _exit(127);
    }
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
  return {d.count(), ru.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          ru.ru_minflt + ru.ru_majflt, TimevalSeconds(ru.ru_stime)};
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
  Process b, b_replace, t, cat, start;
  size_t json_size, bin_size, text_size;
  double b_worst, b_replace_worst, t_worst, cat_worst, start_worst;
  double b_kernel_most, b_replace_kernel_most, t_kernel_most;
  std::string dir_kind;  // the file system the files were on
};

// The fastest of `repeat` runs (and its slowest, in worst) with its kernel
// time (the most of any run in kernel_most), the highest peak memory and
// page faults. Each run writes a new file, as a first run would, unless
// replace: then it replaces the output of the run before, as a second
// run would.
Process BestRun(const std::string &dir, const std::vector<std::string> &args,
                const std::string &output, size_t repeat, double *worst,
                double *kernel_most = nullptr, bool quiet = false,
                bool replace = false) {
  Process best = {1e300, 0, 0, 0, 0};
  *worst = 0;
  double most = 0;
  for (size_t i = 0; i < repeat; i++) {
    if (!output.empty() && !replace) unlink((dir + "/" + output).c_str());
    Process p = Run(dir, args, quiet);
    if (p.status != 0) return p;
    if (p.seconds < best.seconds) {
      best.seconds = p.seconds;
      best.kernel_seconds = p.kernel_seconds;
    }
    *worst = std::max(*worst, p.seconds);
    most = std::max(most, p.kernel_seconds);
    best.max_rss_kb = std::max(best.max_rss_kb, p.max_rss_kb);
    best.faults = std::max(best.faults, p.faults);
  }
  if (kernel_most) *kernel_most = most;
  return best;
}

// The name of the file system dir is on, for the common ones.
std::string FileSystemKind(const std::string &dir) {
  struct statfs fs;
  if (statfs(dir.c_str(), &fs) != 0) return "unknown file system";
  const struct {
    unsigned long magic;
    const char *name;
  } kinds[] = {{0xEF53, "ext2/3/4"},     {0x01021994, "tmpfs (memory)"},
               {0x58465342, "xfs"},      {0x9123683E, "btrfs"},
               {0x794C7630, "overlayfs"}, {0x6969, "nfs"},
               {0x2FC12FC1, "zfs"},      {0xF2F52010, "f2fs"}};
  const unsigned long magic = static_cast<unsigned long>(fs.f_type);
  for (const auto &k : kinds) {
    if (k.magic == magic) return k.name;
  }
  char hex[32];
  snprintf(hex, sizeof(hex), "file system 0x%lx", magic);
  return hex;
}

std::string BenchDirectory() {
  const char *env = getenv("QUARVEL_BENCH_DIR");
  std::string parent = env && *env ? env : ".";
  std::string tmpl = parent + "/quarvel_bench_XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back(0);
  if (!mkdtemp(name.data())) {
    fprintf(stderr, "cannot make a directory in %s\n", parent.c_str());
    exit(1);
  }
  return quarvel::AbsolutePath(name.data());
}

size_t FileSize(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// Runs quarvelc -b on the data set and -t on the binary it wrote. Called
// while this process is still small: a child's peak memory counts what it
// shared with its parent at fork.
Whole WholeProcess(std::string (*make)(size_t, uint64_t), size_t records,
                   size_t repeat) {
  std::string dir = BenchDirectory();
  Whole w;
  w.dir_kind = dir + ", " + FileSystemKind(dir);
  {
    std::string json = make(records, 1);
    w.json_size = json.size();
    quarvel::SaveFile((dir + "/bench.json").c_str(), json, false);
    json = make(1, 1);
    quarvel::SaveFile((dir + "/one.json").c_str(), json, false);
  }
  quarvel::SaveFile((dir + "/bench.qvs").c_str(), quarvel_bench::BenchSchema(),
                    strlen(quarvel_bench::BenchSchema()), false);
  std::string qc = QuarvelcPath();
  w.cat = BestRun(dir, {"/bin/cat", "bench.json"}, "", repeat, &w.cat_worst,
                  nullptr, true);
  w.start = BestRun(dir, {qc, "-b", "bench.qvs", "one.json"}, "one.bin",
                    repeat, &w.start_worst);
  w.b = BestRun(dir, {qc, "-b", "bench.qvs", "bench.json"}, "bench.bin",
                repeat, &w.b_worst, &w.b_kernel_most);
  w.b_replace = BestRun(dir, {qc, "-b", "bench.qvs", "bench.json"},
                        "bench.bin", repeat, &w.b_replace_worst,
                        &w.b_replace_kernel_most, false, true);
  w.bin_size = FileSize(dir + "/bench.bin");
  w.t = BestRun(dir, {qc, "-t", "-o", "out", "bench.qvs", "--", "bench.bin"},
                "out/bench.json", repeat, &w.t_worst, &w.t_kernel_most);
  w.text_size = FileSize(dir + "/out/bench.json");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return w;
}

double Ratio(double baseline, double seconds) {
  return baseline > 0 && seconds > 0 ? baseline / seconds : 0;
}

void ReportWhole(const Whole &w, size_t records, const Figures &f) {
  printf("whole process (%s), files in %s; best run (slowest), its kernel "
         "time (most of any run), highest peak and faults:\n",
         QuarvelcPath().c_str(), w.dir_kind.c_str());
  printf("  cat FILE >/dev/null: exit %d, %.3f s (%.3f), %.1f MB/s, %ld "
         "faults\n",
         w.cat.status, w.cat.seconds, w.cat_worst, MB(w.json_size) /
         w.cat.seconds, w.cat.faults);
  printf("  quarvelc -b on one record (start-up): exit %d, %.4f s (%.4f), "
         "%ld faults\n",
         w.start.status, w.start.seconds, w.start_worst, w.start.faults);
  printf("  quarvelc -b: exit %d, %.3f s (%.3f), %.0f records/s, x%.2f of "
         "RapidJSON parse in process, x%.2f of cat, %.2f x in-process time, "
         "kernel %.3f s (%.3f), peak %.1f MB = %.2f x input %.1f MB, %ld "
         "faults\n",
         w.b.status, w.b.seconds, w.b_worst, records / w.b.seconds,
         Ratio(f.rj_parse_s, w.b.seconds), Ratio(w.cat.seconds, w.b.seconds),
         w.b.seconds / f.q_parse_s, w.b.kernel_seconds, w.b_kernel_most,
         w.b.max_rss_kb / 1e3,
         w.b.max_rss_kb * 1e3 / static_cast<double>(w.json_size),
         MB(w.json_size), w.b.faults);
  printf("  quarvelc -b replacing its output: exit %d, %.3f s (%.3f), x%.2f "
         "of RapidJSON parse in process, %.2f x in-process time, kernel "
         "%.3f s (%.3f), %ld faults\n",
         w.b_replace.status, w.b_replace.seconds, w.b_replace_worst,
         Ratio(f.rj_parse_s, w.b_replace.seconds),
         w.b_replace.seconds / f.q_parse_s, w.b_replace.kernel_seconds,
         w.b_replace_kernel_most, w.b_replace.faults);
  printf("  quarvelc -t: exit %d, %.3f s (%.3f), %.0f records/s, x%.2f of "
         "PrettyWriter in process, %.2f x in-process time, kernel %.3f s "
         "(%.3f), peak %.1f MB = %.2f x output %.1f MB (input %.1f MB), %ld "
         "faults\n",
         w.t.status, w.t.seconds, w.t_worst, records / w.t.seconds,
         Ratio(f.rj_write_s, w.t.seconds), w.t.seconds / f.q_print_s,
         w.t.kernel_seconds, w.t_kernel_most, w.t.max_rss_kb / 1e3,
         w.text_size ? w.t.max_rss_kb * 1e3 / static_cast<double>(w.text_size)
                     : 0.0,
         MB(w.text_size), MB(w.bin_size), w.t.faults);
}

struct DataSet {
  const char *name;
  std::string (*make)(size_t, uint64_t);
};

void ReportInProcess(const DataSet &set, size_t records, size_t repeat,
                     const Whole &whole) {
  std::string json = set.make(records, 1);
  printf("\n== %s data set: %zu records, %.1f MB of JSON, best of %zu "
         "rounds\n", set.name, records, MB(json.size()), repeat);
  size_t small = records / 10;
  Figures f = Measure(json, small ? set.make(small, 1) : std::string(),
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
  if (f.simd_parse_s > 0) {
    Report("simdjson DOM parse", f.simd_parse_s, records, json.size(), 0);
  } else {
    printf("  simdjson baseline skipped: simdjson was not found when this "
           "was built (Debian: libsimdjson-dev)\n");
  }
  Report("quarvel JSON -> buffer", f.q_parse_s, records, json.size(),
         f.rj_parse_s);
  printf("    x%.2f of simdjson, x%.2f of memcpy; page faults: %ld on a "
         "fresh parser, %ld on a reused one\n",
         Ratio(f.simd_parse_s, f.q_parse_s), Ratio(f.memcpy_s, f.q_parse_s),
         f.first_parse_faults, f.again_parse_faults);
  if (f.rj_write_s > 0) {
    Report("RapidJSON PrettyWriter (indent 2)", f.rj_write_s, records,
           json.size(), 0);
  }
  Report("quarvel buffer -> JSON", f.q_print_s, records, text, f.rj_write_s);
  Report("memcpy of the buffer", f.bin_memcpy_s, records, bin, 0);
  Report("quarvel verify (schema)", f.verify_s, records, bin, f.bin_memcpy_s);
  printf("  buffer %.1f MB, printed text %.1f MB\n", MB(bin), MB(text));
  if (small) {
    printf("scaling (time for %zu records / time for %zu): parse x%.2f, "
           "print x%.2f (at most 11 wanted)\n",
           records, small, f.q_parse_s / f.q_parse_small_s,
           f.q_print_s / f.q_print_small_s);
  }
  ReportWhole(whole, records, f);
}

// The runtime jobs. The realistic records as plain C++ values, the build's
// input: flat arrays with the text in one pool, so that ten million records
// stay compact and reading the input costs what it would in an application.
struct PlainTag {
  int32_t code;
  uint32_t label, label_len;  // in PlainData::text
};
struct PlainRecord {
  int64_t id;
  uint64_t timestamp;
  double precise;
  uint32_t count;
  int32_t delta;
  float ratio;
  float pos[3];
  int16_t level;
  uint16_t port;
  uint8_t flags;
  bool active;
  int8_t color;
  uint32_t name, name_len;  // in PlainData::text
  uint32_t samples, num_samples;
  uint32_t tags, num_tags;
};
struct PlainData {
  std::vector<PlainRecord> records;
  std::string text;
  std::vector<int32_t> samples;
  std::vector<PlainTag> tags;
};

const size_t kMaxTags = 4;

// The values of MakeRealisticBenchJson's records (not the same draws): full
// 64-bit ids and timestamps, full-precision floats and doubles, about 12%
// non-ASCII names, up to 8 samples and up to 4 tags.
PlainData MakePlainRecords(size_t n) {
  static const char *const kAscii[] = {"alpha", "bravo", "cargo", "delta",
                                       "ember", "fjord", "gamma", "harbor"};
  static const char *const kOther[] = {
      "caf\xC3\xA9", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
      "\xE6\x9D\xB1\xE4\xBA\xAC", "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1",
      "\xF0\x9F\x9A\x80 \"go\"\n"};
  quarvel_bench::BenchRandom rnd(7);
  PlainData d;
  d.records.resize(n);
  d.text.reserve(n * 40);
  d.samples.reserve(n * 4);
  d.tags.reserve(n * 2);
  auto unit = [&rnd] {
    return static_cast<double>(rnd.Next() >> 11) / 9007199254740992.0;
  };
  auto add_text = [&d](const std::string &t, uint32_t *at, uint32_t *len) {
    *at = static_cast<uint32_t>(d.text.size());
    *len = static_cast<uint32_t>(t.size());
    d.text += t;
  };
  for (PlainRecord &r : d.records) {
    r.id = static_cast<int64_t>(rnd.Next() >> 1);
    r.level = rnd.Percent(30) ? 100
                              : static_cast<int16_t>(
                                    static_cast<int>(rnd.Below(60000)) - 30000);
    r.port = static_cast<uint16_t>(rnd.Below(65536));
    r.flags = static_cast<uint8_t>(rnd.Below(256));
    r.count = static_cast<uint32_t>(rnd.Below(1ull << 32));
    r.delta = static_cast<int32_t>(static_cast<int64_t>(rnd.Below(1ull << 32)) -
                                   (1ll << 31));
    r.timestamp = rnd.Next();
    r.active = rnd.Percent(50);
    r.ratio = static_cast<float>(unit() * 100.0);
    r.precise = unit() * 1000.0;
    r.color = static_cast<int8_t>(rnd.Below(3));
    std::string name = kAscii[rnd.Below(8)];
    name += "-" + std::to_string(rnd.Below(100000));
    if (rnd.Percent(12)) name += std::string(" ") + kOther[rnd.Below(5)];
    add_text(name, &r.name, &r.name_len);
    for (float &p : r.pos) p = static_cast<float>(unit() * 2000.0 - 1000.0);
    r.samples = static_cast<uint32_t>(d.samples.size());
    r.num_samples = static_cast<uint32_t>(rnd.Below(9));
    for (uint32_t i = 0; i < r.num_samples; i++) {
      d.samples.push_back(static_cast<int32_t>(rnd.Below(2000000)) - 1000000);
    }
    r.tags = static_cast<uint32_t>(d.tags.size());
    r.num_tags = static_cast<uint32_t>(rnd.Below(kMaxTags + 1));
    for (uint32_t i = 0; i < r.num_tags; i++) {
      PlainTag t;
      t.code = static_cast<int32_t>(rnd.Below(5000));
      add_text(rnd.Percent(10) ? std::string("say \"hi\"")
                               : "label-" + std::to_string(rnd.Below(1000)),
               &t.label, &t.label_len);
      d.tags.push_back(t);
    }
  }
  return d;
}

// The build job: every record through the generated Create functions, as
// an application would write them.
void BuildDataset(quarvel::QuarvelBuilder &b, const PlainData &d,
                  std::vector<quarvel::Offset<bench::Record>> &records) {
  b.Clear();
  records.clear();
  quarvel::Offset<bench::Tag> tags[kMaxTags];
  const char *text = d.text.data();
  for (const PlainRecord &r : d.records) {
    auto name = b.CreateString(text + r.name, r.name_len);
    auto samples = b.CreateVector(d.samples.data() + r.samples, r.num_samples);
    for (uint32_t i = 0; i < r.num_tags; i++) {
      const PlainTag &t = d.tags[r.tags + i];
      tags[i] = bench::CreateTag(b, t.code,
                                 b.CreateString(text + t.label, t.label_len));
    }
    auto tag_vector = b.CreateVector(tags, r.num_tags);
    bench::Vec3 pos(r.pos[0], r.pos[1], r.pos[2]);
    records.push_back(bench::CreateRecord(
        b, r.id, r.level, r.port, r.flags, r.count, r.delta, r.timestamp,
        r.active, r.ratio, r.precise, static_cast<bench::Color>(r.color), name,
        &pos, samples, tag_vector));
  }
  bench::FinishDatasetBuffer(
      b, bench::CreateDataset(b, b.CreateVector(records)));
}

// The verify job: the generated Verify over the whole buffer, with a table
// limit that the records fit.
bool VerifyDataset(const uint8_t *buf, size_t size, size_t records) {
  quarvel::Verifier v(buf, size, 64,
                      static_cast<quarvel::uoffset_t>(records * (kMaxTags + 1) + 1));
  return bench::VerifyDatasetBuffer(v);
}

struct RuntimeFigures {
  size_t records, bytes;
  double memcpy_s, build_s, verify_s;
};

// One record count's input, builder (it has built the records once, so its
// store is sized as a reused builder's would be) and memcpy target.
struct RuntimeJob {
  PlainData data;
  quarvel::QuarvelBuilder builder;
  std::vector<quarvel::Offset<bench::Record>> records;
  std::vector<uint8_t> copy;
  RuntimeFigures f;

  explicit RuntimeJob(size_t n) : data(MakePlainRecords(n)) {
    f.records = n;
    records.reserve(n);
    BuildDataset(builder, data, records);
    if (builder.HasError()) {
      fprintf(stderr, "build: %s\n",
              quarvel::BuildErrorMessage(builder.GetError()));
      exit(1);
    }
    f.bytes = builder.GetSize();
    Quarvel q;  // the schema's own verifier agrees that the build is sound
    std::string error;
    if (!quarvel::VerifyBufferWithSchema(q.parser, builder.GetBufferPointer(),
                                         f.bytes, &error)) {
      fprintf(stderr, "built buffer: %s\n", error.c_str());
      exit(1);
    }
    copy.assign(f.bytes, 1);
  }
  void Add(std::vector<Contender> *jobs) {
    jobs->push_back({&f.memcpy_s, [this] {
                       memcpy(copy.data(), builder.GetBufferPointer(),
                              builder.GetSize());
                     }});
    jobs->push_back({&f.build_s, [this] {
                       BuildDataset(builder, data, records);
                       if (builder.GetSize() != f.bytes) {
                         fprintf(stderr, "a rebuild changed the size\n");
                         exit(1);
                       }
                     }});
    jobs->push_back({&f.verify_s, [this] {
                       if (!VerifyDataset(builder.GetBufferPointer(),
                                          builder.GetSize(), f.records)) {
                         fprintf(stderr, "verify failed\n");
                         exit(1);
                       }
                     }});
  }
};

// Both record counts run in the same rounds, so that a change in the
// machine's load touches the scaling figures alike.
void ReportRuntimeJobs(size_t n, size_t repeat) {
  printf("\n== runtime jobs on realistic records: generated C++, reused "
         "builder, best of %zu rounds\n", repeat);
  RuntimeJob small(n), large(n * 10);
  std::vector<Contender> jobs;
  small.Add(&jobs);
  large.Add(&jobs);
  BestOfRounds(repeat, jobs);
  for (const RuntimeFigures *f : {&small.f, &large.f}) {
    printf("%zu records, buffer %.1f MB (ratio xN: memcpy time / this "
           "time):\n", f->records, MB(f->bytes));
    Report("memcpy of the buffer", f->memcpy_s, f->records, f->bytes, 0);
    Report("build (runtime builder)", f->build_s, f->records, f->bytes,
           f->memcpy_s);
    Report("verify (runtime verifier)", f->verify_s, f->records, f->bytes,
           f->memcpy_s);
  }
  printf("scaling (time for %zu records / time for %zu): memcpy x%.2f, "
         "build x%.2f, verify x%.2f (at most 11 wanted)\n",
         large.f.records, small.f.records,
         large.f.memcpy_s / small.f.memcpy_s, large.f.build_s / small.f.build_s,
         large.f.verify_s / small.f.verify_s);
}

}  // namespace

int main() {
  size_t records = EnvSize("QUARVEL_BENCH_RECORDS", 300000);
  size_t repeat = EnvSize("QUARVEL_BENCH_REPEAT", 5);
  size_t runtime_records = EnvSize("QUARVEL_BENCH_RUNTIME_RECORDS", 1000000);
  const char *only = getenv("QUARVEL_BENCH_ONLY");
  bool runtime_only = only && strcmp(only, "runtime") == 0;
  const DataSet sets[] = {{"current", quarvel_bench::MakeBenchJson},
                          {"realistic", quarvel_bench::MakeRealisticBenchJson}};
  if (!runtime_only) {
    // The processes first, while this one is still small.
    std::vector<Whole> wholes;
    for (auto &set : sets) {
      wholes.push_back(WholeProcess(set.make, records, repeat));
    }
    for (size_t i = 0; i < 2; i++) {
      ReportInProcess(sets[i], records, repeat, wholes[i]);
    }
  }
  if (runtime_records) ReportRuntimeJobs(runtime_records, repeat);
  return 0;
}
