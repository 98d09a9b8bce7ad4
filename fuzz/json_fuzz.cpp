// Arbitrary bytes as JSON data for a schema with every field kind. Every
// input the parser accepts must print, and the printed text must read back:
// from the second print on the text no longer changes (the first round may
// drop values that print as their default and rounds floats). Texts with
// nan or inf are exempt, as they cannot be read back.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "generators.h"
#include "json_fuzz_schema.h"

namespace {

// Words of declarations, which change the model when they parse.
bool MayDeclare(const std::string &text) {
  static const char *const kWords[] = {
      "table", "struct", "enum", "union", "namespace", "root_type", "include",
      "attribute", "file_identifier", "file_extension", "rpc_service"};
  for (auto w : kWords) {
    if (text.find(w) != std::string::npos) return true;
  }
  return false;
}

// A parser of the fuzz schema. Inputs that may declare something get a
// fresh one, so that every run reproduces on its own; others share one
// per option set (reading the schema each time would slow the fuzzer).
quarvel::Parser *GetParser(bool strict, const std::string &text,
                           std::unique_ptr<quarvel::Parser> *fresh) {
  quarvel::IDLOptions opts;
  opts.strict_json = strict;
  opts.unknown_json = !strict;
  if (MayDeclare(text)) {
    fresh->reset(quarvel_fuzz::NewFuzzParser(opts));
    return fresh->get();
  }
  static quarvel::Parser *shared[2] = {nullptr, nullptr};
  if (!shared[strict]) shared[strict] = quarvel_fuzz::NewFuzzParser(opts);
  shared[strict]->opts = opts;
  return shared[strict];
}

// Parses text and prints the result; false when it does not parse.
bool ParseAndPrint(quarvel::Parser *parser, const std::string &text,
                   std::string *printed) {
  if (!parser->Parse(text.c_str(), nullptr, "fuzz.json")) return false;
  printed->clear();
  if (!parser->builder_.GetSize()) return true;  // no object in the text
  if (!quarvel::GenerateText(*parser, parser->builder_.GetBufferPointer(),
                             printed)) {
    abort();  // a buffer built from valid UTF-8 always prints
  }
  return true;
}

void CheckRoundTrip(quarvel::Parser *parser, const std::string &first) {
  std::string second, third;
  if (!ParseAndPrint(parser, first, &second)) {
    fprintf(stderr, "printed text does not read back: %s\n%s\n",
            parser->error_.c_str(), first.c_str());
    abort();
  }
  if (!ParseAndPrint(parser, second, &third) || second != third) {
    fprintf(stderr, "text not stable:\n%s\n---\n%s\n", second.c_str(),
            third.c_str());
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!size) return 0;
  bool strict = data[0] & 1;
  std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  if (text.find('\0') != std::string::npos) return 0;  // the driver refuses
  std::unique_ptr<quarvel::Parser> fresh;
  auto parser = GetParser(strict, text, &fresh);
  std::string first;
  if (!ParseAndPrint(parser, text, &first) || first.empty()) return 0;
  if (quarvel_fuzz::PrintsNonFinite(first)) return 0;
  // Printed text is never strict JSON; a lenient parser of the same model
  // (the input may have added to it) reads it back.
  parser->opts.strict_json = false;
  CheckRoundTrip(parser, first);
  return 0;
}
