// The JSON benchmark's data set: a schema of records with every common
// field kind and a generator of strict JSON documents of any number of
// records (about 330 bytes each). Shared by bench/json_bench.cpp and the
// round-trip tests, so both read the same kind of data. The realistic set
// (MakeRealisticBenchJson) is the same schema as data from the field tends
// to be: ids and timestamps of 64 bits in full, every float and double at
// full precision, and about 12% non-ASCII names of which half are written
// with \u escapes, with the odd control escape.

#ifndef QUARVEL_BENCH_JSON_BENCH_DATA_H_
#define QUARVEL_BENCH_JSON_BENCH_DATA_H_

#include <cstdint>
#include <cstdio>
#include <string>

namespace quarvel_bench {

inline const char *BenchSchema() {
  return R"(namespace bench;

enum Color : byte { Red, Green, Blue }

struct Vec3 {
  x:float;
  y:float;
  z:float;
}

table Tag {
  code:int;
  label:string;
}

table Record {
  id:long;
  level:short = 100;
  port:ushort;
  flags:ubyte;
  count:uint;
  delta:int;
  timestamp:ulong;
  active:bool;
  ratio:float;
  precise:double;
  color:Color;
  name:string;
  pos:Vec3;
  samples:[int];
  tags:[Tag];
}

table Dataset {
  records:[Record];
}

root_type Dataset;
file_identifier "BNCH";
)";
}

// A small deterministic generator (splitmix64), so every run and every
// machine gets the same text.
class BenchRandom {
 public:
  explicit BenchRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t Below(uint64_t n) { return Next() % n; }
  bool Percent(int p) { return Below(100) < static_cast<uint64_t>(p); }

 private:
  uint64_t state_;
};

// Writes strict JSON of the data set, one record per line.
class BenchJsonWriter {
 public:
  BenchJsonWriter(size_t records, uint64_t seed, bool realistic = false)
      : rnd_(seed), n_(records), realistic_(realistic) {}

  std::string Make() {
    out_.reserve(n_ * 360 + 64);
    out_ += "{\n  \"records\": [";
    for (size_t i = 0; i < n_; i++) {
      out_ += i ? ",\n    " : "\n    ";
      Record(i);
    }
    out_ += n_ ? "\n  ]\n}\n" : "]\n}\n";
    return out_;
  }

 private:
  // "name": value, with a separator before every member but the first.
  template <typename T>
  void Field(const char *name, const char *fmt, T v, bool first = false) {
    char buf[96];
    snprintf(buf, sizeof(buf), fmt, v);
    if (!first) out_ += ", ";
    out_ += "\"";
    out_ += name;
    out_ += "\": ";
    out_ += buf;
  }

  std::string Name() {
    static const char *const kAscii[] = {"alpha", "bravo", "cargo", "delta",
                                         "ember", "fjord", "gamma", "harbor"};
    static const char *const kEscaped[] = {
        "caf\\u00e9", "\\u041c\\u043e\\u0441\\u043a\\u0432\\u0430",
        "\\u6771\\u4eac", "\\u0391\\u03b8\\u03ae\\u03bd\\u03b1",
        "\\ud83d\\ude80 \\\"go\\\"\\n"};
    static const char *const kOther[] = {
        "caf\xC3\xA9",                                       // accented Latin
        "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",  // Cyrillic
        "\xE6\x9D\xB1\xE4\xBA\xAC",                          // CJK
        "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1",          // Greek
        "\xF0\x9F\x9A\x80"};                                 // an emoji
    std::string name = kAscii[rnd_.Below(8)];
    name += "-" + std::to_string(rnd_.Below(100000));
    if (rnd_.Percent(12)) {
      size_t k = rnd_.Below(5);
      name += " ";
      name += realistic_ && rnd_.Percent(50) ? kEscaped[k] : kOther[k];
    }
    return name;
  }

  double Coordinate() {
    if (realistic_) {
      return static_cast<double>(static_cast<float>(
          static_cast<double>(rnd_.Next() >> 11) / 9007199254740992.0 *
              2000.0 - 1000.0));
    }
    return static_cast<double>(rnd_.Below(200000)) / 64.0 - 1000.0;
  }

  void Pos() {
    out_ += ", \"pos\": {";
    const char *fmt = realistic_ ? "%.9g" : "%.6g";
    Field("x", fmt, Coordinate(), true);
    Field("y", fmt, Coordinate());
    Field("z", fmt, Coordinate());
    out_ += "}";
  }

  void Samples() {
    out_ += ", \"samples\": [";
    size_t n = rnd_.Below(9);
    for (size_t i = 0; i < n; i++) {
      if (i) out_ += ", ";
      out_ += std::to_string(static_cast<int64_t>(rnd_.Below(2000000)) -
                             1000000);
    }
    out_ += "]";
  }

  void Tags() {
    out_ += ", \"tags\": [";
    size_t n = rnd_.Below(5);
    for (size_t i = 0; i < n; i++) {
      out_ += i ? ", {" : "{";
      Field("code", "%d", static_cast<int>(rnd_.Below(5000)), true);
      if (rnd_.Percent(10)) {
        out_ += ", \"label\": \"say \\\"hi\\\"\"";  // an escaped quote
      } else {
        Field("label", "\"label-%d\"", static_cast<int>(rnd_.Below(1000)));
      }
      out_ += "}";
    }
    out_ += "]";
  }

  void Record(size_t i) {
    static const char *const kColors[] = {"\"Red\"", "\"Green\"", "\"Blue\""};
    out_ += "{";
    if (realistic_) {
      Field("id", "%lld", static_cast<long long>(rnd_.Next() >> 1), true);
    } else {
      Field("id", "%llu", static_cast<unsigned long long>(
                              (1ull << 33) + i * 7919 + rnd_.Below(7919)), true);
    }
    Field("level", "%d", rnd_.Percent(30)
                             ? 100
                             : static_cast<int>(rnd_.Below(60000)) - 30000);
    Field("port", "%u", static_cast<unsigned>(rnd_.Below(65536)));
    Field("flags", "%u", static_cast<unsigned>(rnd_.Below(256)));
    Field("count", "%llu",
          static_cast<unsigned long long>(rnd_.Below(1ull << 32)));
    Field("delta", "%lld",
          static_cast<long long>(rnd_.Below(1ull << 32)) - (1ll << 31));
    Field("timestamp", "%llu", static_cast<unsigned long long>(
                                   realistic_ ? rnd_.Next()
                                              : 1500000000000ull +
                                                    rnd_.Below(1ull << 36)));
    Field("active", "%s", rnd_.Percent(50) ? "true" : "false");
    if (realistic_) {
      Field("ratio", "%.9g", static_cast<double>(static_cast<float>(
                                 static_cast<double>(rnd_.Next() >> 40) /
                                 8388608.0 * 100.0)));
    } else {
      Field("ratio", "%.4f", static_cast<double>(rnd_.Below(100000)) / 1000.0);
    }
    Field("precise", "%.17g",
          static_cast<double>(rnd_.Next() >> 11) / 9007199254740992.0 * 1000.0);
    Field("color", "%s", kColors[rnd_.Below(3)]);
    Field("name", "\"%s\"", Name().c_str());
    Pos();
    Samples();
    Tags();
    out_ += "}";
  }

  BenchRandom rnd_;
  size_t n_;
  bool realistic_;
  std::string out_;
};

inline std::string MakeBenchJson(size_t records, uint64_t seed = 1) {
  return BenchJsonWriter(records, seed).Make();
}

inline std::string MakeRealisticBenchJson(size_t records, uint64_t seed = 1) {
  return BenchJsonWriter(records, seed, true).Make();
}

}  // namespace quarvel_bench

#endif  // QUARVEL_BENCH_JSON_BENCH_DATA_H_
