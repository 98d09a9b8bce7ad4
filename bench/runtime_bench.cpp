// Runtime benchmarks: building a buffer of N small records from plain C++
// structs, reading every field of every record back, and verifying the
// whole buffer, each against memcpy of the same byte count in the same run.
// Prints the ratios (memcpy time / benchmark time) and the build and verify
// scaling from 1M to 10M records at the end. The records' types are in
// record_types.h.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quarvel/quarvel.h"
#include "record_types.h"

namespace bench {

// The plain C++ input.
struct PlainItem {
  int32_t id;
  float weight;
};
// Holds the same values as a Record, but in host types with its own heap storage for name and
// values, so BM_Build also pays for walking ordinary C++ data.
struct PlainRecord {
  int64_t id;
  double score;
  int32_t count;
  int16_t level;
  bool active;
  std::string name;
  std::vector<int32_t> values;
  float pos[3];
  PlainItem items[2];
};

// Every value is derived from the index, so each run builds the same bytes. Record 1234 gets id
// 9772046, score 617, count 234, level 35, active true and the name "record-1234".
std::vector<PlainRecord> MakeRecords(size_t n) {
  std::vector<PlainRecord> records(n);
  for (size_t i = 0; i < n; i++) {
    PlainRecord &r = records[i];
    r.id = static_cast<int64_t>(i) * 7919;
    r.score = static_cast<double>(i) * 0.5;
    r.count = static_cast<int32_t>(i % 1000);
    // The + 1 keeps level in 1 to 100, so it never equals the default 0 that BuildBatch passes.
    // count does reach 0, once every 1000 records.
    r.level = static_cast<int16_t>(i % 100 + 1);
    r.active = i % 2 == 0;
    r.name = "record-" + std::to_string(i);
    r.values = {static_cast<int32_t>(i), 1, 2, 3};
    r.pos[0] = 1.0f;
    r.pos[1] = 2.0f;
    // Exact for the sizes run here: a float holds every integer up to 16777216, and the largest
    // index is 9999999.
    r.pos[2] = static_cast<float>(i);
    r.items[0] = {static_cast<int32_t>(i), 0.25f};
    r.items[1] = {static_cast<int32_t>(i + 1), 0.75f};
  }
  return records;
}

// Works from the leaves up: a record's string, vectors and items are finished before its table is
// started, all records before their vector, and that vector before the Batch. The caller owns
// offsets so that its capacity is reused from one build to the next.
void BuildBatch(quarvel::QuarvelBuilder &b, const std::vector<PlainRecord> &in,
                std::vector<quarvel::Offset<Record>> &offsets) {
  b.Clear();
  offsets.clear();
  quarvel::Offset<Item> items[2];
  for (const PlainRecord &r : in) {
    auto name = b.CreateString(r.name);
    auto values = b.CreateVector(r.values);
    items[0] = CreateItem(b, r.items[0].id, r.items[0].weight);
    items[1] = CreateItem(b, r.items[1].id, r.items[1].weight);
    auto item_vec = b.CreateVector(items, 2);
    // From here to EndTable only inline values and offsets already known are added.
    quarvel::uoffset_t start = b.StartTable();
    // Fields go in by falling alignment, 8 bytes down to 1, to keep padding low, rather than by
    // field number; the VT_ constant says which field each one is.
    b.AddElement<double>(Record::VT_SCORE, r.score, 0.0);
    b.AddElement<int64_t>(Record::VT_ID, r.id, 0);
    b.AddOffset(Record::VT_ITEMS, item_vec);
    Vec3 pos(r.pos[0], r.pos[1], r.pos[2]);
    b.AddStruct(Record::VT_POS, &pos);
    b.AddOffset(Record::VT_VALUES, values);
    b.AddOffset(Record::VT_NAME, name);
    b.AddElement<int32_t>(Record::VT_COUNT, r.count, 0);
    b.AddElement<int16_t>(Record::VT_LEVEL, r.level, 0);
    b.AddElement<uint8_t>(Record::VT_ACTIVE, r.active, 0);
    // 9 is Record's field count, as 1 below is Batch's.
    offsets.push_back(quarvel::Offset<Record>(b.EndTable(start, 9)));
  }
  auto records = b.CreateVector(offsets);
  quarvel::uoffset_t start = b.StartTable();
  b.AddOffset(Batch::VT_RECORDS, records);
  b.Finish(quarvel::Offset<Batch>(b.EndTable(start, 1)));
}

// Inputs and built buffers, made once per record count.
struct Data {
  std::vector<PlainRecord> records;
  quarvel::QuarvelBuilder builder;
  std::vector<quarvel::Offset<Record>> offsets;
  // copy_src is a snapshot of the first build, which the copy, read and verify benchmarks use;
  // BM_Build is then free to overwrite the builder.
  std::vector<uint8_t> copy_src, copy_dst;
};

// The first call for a given n makes the data, later ones reuse it. Benchmarks call it before
// their timed loop, so this setup is not measured. The entries live until the program exits.
Data &GetData(size_t n) {
  static std::map<size_t, std::unique_ptr<Data>> cache;
  // operator[] inserts a null pointer for a new n, which the test below takes as not built yet.
  std::unique_ptr<Data> &d = cache[n];
  if (!d) {
    d.reset(new Data());
    d->records = MakeRecords(n);
    d->offsets.reserve(n);
    BuildBatch(d->builder, d->records, d->offsets);  // sizes the store
    d->copy_src.assign(d->builder.GetBufferPointer(),
                       d->builder.GetBufferPointer() + d->builder.GetSize());
    // Writing the zeros touches the destination's memory now, so the first timed memcpy does not
    // pay for it.
    d->copy_dst.assign(d->copy_src.size(), 0);
  }
  return *d;
}

// Every benchmark reports the same byte count per iteration, the size of the built buffer, so
// their throughputs compare directly.
void SetCounters(benchmark::State &state, const Data &d) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(d.copy_src.size()));
  state.counters["records/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * d.records.size(),
      benchmark::Counter::kIsRate);
}

void BM_Memcpy(benchmark::State &state) {
  Data &d = GetData(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    memcpy(d.copy_dst.data(), d.copy_src.data(), d.copy_src.size());
    benchmark::DoNotOptimize(d.copy_dst.data());
    // Makes the compiler treat the copied bytes as observed, so the copy cannot be dropped.
    benchmark::ClobberMemory();
  }
  SetCounters(state, d);
}

void BM_Build(benchmark::State &state) {
  Data &d = GetData(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    BuildBatch(d.builder, d.records, d.offsets);
    benchmark::DoNotOptimize(d.builder.GetBufferPointer());
  }
  // A rebuild from the same records must come out as large as the snapshot; only the size is
  // compared, after timing.
  if (d.builder.GetSize() != d.copy_src.size()) state.SkipWithError("size");
  SetCounters(state, d);
}

void BM_Read(benchmark::State &state) {
  Data &d = GetData(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ReadAll(d.copy_src.data()));
  SetCounters(state, d);
}

void BM_Verify(benchmark::State &state) {
  Data &d = GetData(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // A new Verifier for each pass. The batch holds 3n + 1 tables (n Records, 2n Items, one
    // Batch), and the last argument grows with n to stay above that: 4000001 against 3000001 for a
    // million records.
    quarvel::Verifier v(d.copy_src.data(), d.copy_src.size(), 64,
                        static_cast<quarvel::uoffset_t>(4 * d.records.size() + 1));
    bool ok = v.VerifyBuffer<Batch>(nullptr);
    if (!ok) state.SkipWithError("verification failed");
    benchmark::DoNotOptimize(ok);
  }
  SetCounters(state, d);
}

// The argument becomes part of the run's name, as in "BM_Build/1000000", which PrintSummary looks
// up; change both together. BM_Read has no 10M run, so it gets no scaling line.
BENCHMARK(BM_Memcpy)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Verify)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // Stores the times under the run's name, a later run replacing an earlier one of the same name,
  // then hands on to the base class for the usual console table.
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs)
      times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintSummary() const {
    double copy = Time("BM_Memcpy/1000000");
    printf("\nratios to memcpy of the same bytes (higher is faster):\n");
    for (const char *name : {"BM_Build", "BM_Read", "BM_Verify"}) {
      double t = Time(std::string(name) + "/1000000");
      // name + 3 skips "BM_". With memcpy at 20 ms and a build at 100 ms this prints 0.200; 1.000
      // would be as fast as memcpy.
      if (t > 0) printf("  %-10s %.3f\n", name + 3, copy / t);
    }
    for (const char *name : {"BM_Build", "BM_Verify"}) {
      double t1 = Time(std::string(name) + "/1000000");
      double t10 = Time(std::string(name) + "/10000000");
      // 10.00x means time grows linearly with the record count.
      if (t1 > 0 && t10 > 0)
        printf("%s time for 10x the records: %.2fx\n", name + 3, t10 / t1);
    }
  }

 private:
  // Returns 0 for a benchmark that did not run, for instance when filtered out on the command
  // line; the callers skip such lines.
  double Time(const std::string &name) const {
    auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }
  std::map<std::string, double> times_;
};

}  // namespace bench

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  bench::SummaryReporter reporter;
  // The summary needs the times gathered by this same reporter, so it is printed only after the
  // runs.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  return 0;
}
