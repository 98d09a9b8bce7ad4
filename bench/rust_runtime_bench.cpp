// The Rust runtime against the C++ runtime, in one run, on the records of
// runtime_bench.cpp: the C++ runtime builds a buffer of N records, then
// verifies it and reads every field back; rust_bench.rs, built with the
// code quarvelc --rust generates for rust_records.qvs, does the same with
// that buffer and builds the records again. Each time is the best of
// several rounds in three turns of each side. Prints both sides, the ratios (Rust time / C++ time) with
// the targets (reading within 1.5x, verifying within 2x), and whether both
// built the same bytes.
//   rust_runtime_bench [RECORDS [ROUNDS]]
// Needs cargo (offline, no registry); without it the program says so and
// exits 0. Cargo's files go to rust_bench/ beside this program.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "quarvel/quarvel.h"
#include "record_types.h"

namespace bench {

// runtime_bench.cpp's MakeRecords and BuildBatch in one.
void BuildBatch(quarvel::QuarvelBuilder &b, size_t n,
                std::vector<quarvel::Offset<Record>> &offsets) {
  b.Clear();
  offsets.clear();
  quarvel::Offset<Item> items[2];
  for (size_t i = 0; i < n; i++) {
    const int32_t i32 = static_cast<int32_t>(i);
    auto name = b.CreateString("record-" + std::to_string(i));
    const int32_t values[] = {i32, 1, 2, 3};
    auto value_vec = b.CreateVector(values, 4);
    items[0] = CreateItem(b, i32, 0.25f);
    items[1] = CreateItem(b, i32 + 1, 0.75f);
    auto item_vec = b.CreateVector(items, 2);
    quarvel::uoffset_t start = b.StartTable();
    b.AddElement<double>(Record::VT_SCORE, static_cast<double>(i) * 0.5, 0.0);
    b.AddElement<int64_t>(Record::VT_ID, static_cast<int64_t>(i) * 7919, 0);
    b.AddOffset(Record::VT_ITEMS, item_vec);
    Vec3 pos(1.0f, 2.0f, static_cast<float>(i));
    b.AddStruct(Record::VT_POS, &pos);
    b.AddOffset(Record::VT_VALUES, value_vec);
    b.AddOffset(Record::VT_NAME, name);
    b.AddElement<int32_t>(Record::VT_COUNT, static_cast<int32_t>(i % 1000), 0);
    b.AddElement<int16_t>(Record::VT_LEVEL, static_cast<int16_t>(i % 100 + 1),
                          0);
    b.AddElement<uint8_t>(Record::VT_ACTIVE, i % 2 == 0, 0);
    offsets.push_back(quarvel::Offset<Record>(b.EndTable(start, 9)));
  }
  auto records = b.CreateVector(offsets);
  quarvel::uoffset_t start = b.StartTable();
  b.AddOffset(Batch::VT_RECORDS, records);
  b.Finish(quarvel::Offset<Batch>(b.EndTable(start, 1)));
}

volatile double g_sink;

const int kTurns = 3;

// The best times seen, in nanoseconds.
struct Times {
  double verify = 0, read = 0, build = 0;
  void Keep(double v, double r, double b) {
    verify = verify > 0 && verify < v ? verify : v;
    read = read > 0 && read < r ? read : r;
    build = build > 0 && build < b ? build : b;
  }
};

template <typename F>
double BestOf(int rounds, F f) {
  double best = 0;
  for (int i = 0; i < rounds; i++) {
    auto start = std::chrono::steady_clock::now();
    f();
    std::chrono::duration<double, std::nano> t =
        std::chrono::steady_clock::now() - start;
    if (i == 0 || t.count() < best) best = t.count();
  }
  return best;
}

std::string ShellQuote(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string ProgramDir() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return ".";
  std::string p(path, static_cast<size_t>(n));
  return p.substr(0, p.rfind('/'));
}

// Runs cmd; returns its output, or false when it fails.
bool Run(const std::string &cmd, std::string *out) {
  FILE *p = popen(("(" + cmd + ") 2>&1").c_str(), "r");
  if (!p) return false;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out->append(buf, n);
  return pclose(p) == 0;
}

bool WriteFile(const std::string &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  return f.good();
}

std::string ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Sets up the Rust program's crate in dir and builds it; returns the
// program's path, or "" with the reason printed.
std::string BuildRustBench(const std::string &dir) {
  const std::string src = QUARVEL_SOURCE_DIR;
  const std::string cargo = "CARGO_HOME=" + ShellQuote(dir + "/cargo-home") +
                            " CARGO_TARGET_DIR=" + ShellQuote(dir + "/target") +
                            " cargo";
  std::string out;
  if (!Run("mkdir -p " + ShellQuote(dir + "/src"), &out) ||
      !WriteFile(dir + "/Cargo.toml",
                 "[package]\nname = \"rust_bench\"\nversion = \"0.1.0\"\n"
                 "edition = \"2021\"\n\n[dependencies]\nquarvel = { path = \"" +
                     src + "/rust\" }\n\n[profile.release]\n"
                     "codegen-units = 1\nlto = true\n") ||
      !WriteFile(dir + "/src/main.rs", ReadFile(src + "/bench/rust_bench.rs")) ||
      !Run(ShellQuote(QUARVELC_PATH) + " --rust -o " +
               ShellQuote(dir + "/src/") + " " +
               ShellQuote(src + "/bench/rust_records.qvs"),
           &out) ||
      !Run("cd " + ShellQuote(dir) + " && " + cargo +
               " build --release --offline -q",
           &out)) {
    printf("the Rust program was not built:\n%s\n", out.c_str());
    return "";
  }
  return dir + "/target/release/rust_bench";
}

// "name value" lines.
std::map<std::string, std::string> ParseLines(const std::string &text) {
  std::map<std::string, std::string> values;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    size_t sp = line.find(' ');
    if (sp != std::string::npos) values[line.substr(0, sp)] = line.substr(sp + 1);
    pos = nl + 1;
  }
  return values;
}

void PrintRow(const char *what, double cpp_ns, double rust_ns, double target) {
  double ratio = rust_ns / cpp_ns;
  printf("  %-7s C++ %9.2f ms   Rust %9.2f ms   Rust/C++ %.2fx", what,
         cpp_ns / 1e6, rust_ns / 1e6, ratio);
  if (target > 0) {
    printf("   (target %.1fx: %s)", target, ratio <= target ? "met" : "MISSED");
  }
  printf("\n");
}

int Main(int argc, char **argv) {
  const size_t n = argc > 1 ? strtoul(argv[1], nullptr, 10) : 1000000;
  const int rounds = argc > 2 ? atoi(argv[2]) : 10;
  if (system("command -v cargo >/dev/null 2>&1") != 0) {
    printf("skipped: cargo is not installed\n");
    return 0;
  }
  const std::string dir = ProgramDir() + "/rust_bench";
  const std::string program = BuildRustBench(dir);
  if (program.empty()) return 1;

  quarvel::QuarvelBuilder b;
  std::vector<quarvel::Offset<Record>> offsets;
  offsets.reserve(n);
  BuildBatch(b, n, offsets);  // sizes the store
  const std::string buf(reinterpret_cast<const char *>(b.GetBufferPointer()),
                        b.GetSize());
  const std::string buf_path = dir + "/records.bin";
  if (!WriteFile(buf_path, buf)) return 1;
  const uint8_t *data = reinterpret_cast<const uint8_t *>(buf.data());
  // Both sides take turns, so that a busy machine slows both alike.
  Times cpp, rust;
  double sum = 0;
  std::map<std::string, std::string> rust_out;
  for (int turn = 0; turn < kTurns; turn++) {
    cpp.Keep(BestOf(rounds, [&] {
      quarvel::Verifier v(data, buf.size(), 64,
                          static_cast<quarvel::uoffset_t>(4 * n + 1));
      g_sink = v.VerifyBuffer<Batch>(nullptr);
    }), BestOf(rounds, [&] { g_sink = sum = ReadAll(data); }),
             BestOf(rounds, [&] { BuildBatch(b, n, offsets); }));
    std::string out;
    if (!Run(ShellQuote(program) + " " + ShellQuote(buf_path) + " " +
                 std::to_string(rounds),
             &out)) {
      printf("the Rust program failed:\n%s\n", out.c_str());
      return 1;
    }
    rust_out = ParseLines(out);
    rust.Keep(atof(rust_out["verify_ns"].c_str()),
              atof(rust_out["read_ns"].c_str()),
              atof(rust_out["build_ns"].c_str()));
  }
  printf("%zu records, %zu bytes, best of %d rounds in %d turns each:\n", n,
         buf.size(), rounds, kTurns);
  PrintRow("read", cpp.read, rust.read, 1.5);
  PrintRow("verify", cpp.verify, rust.verify, 2.0);
  PrintRow("build", cpp.build, rust.build, 0);
  const bool same_sum = atof(rust_out["sum"].c_str()) == sum;
  printf("  same sum read: %s; same bytes built: %s\n", same_sum ? "yes" : "NO",
         rust_out["same_bytes"] == "1" ? "yes" : "NO");
  return 0;
}

}  // namespace bench

int main(int argc, char **argv) { return bench::Main(argc, argv); }
