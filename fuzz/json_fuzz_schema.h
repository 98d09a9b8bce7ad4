// The schema both JSON fuzz targets read data against: every field kind
// (each scalar type, enums and bit flags, strings, structs with padding,
// vectors of each element kind, unions, a hashed field, a deprecated field,
// nested tables and an original_order table).

#ifndef QUARVEL_FUZZ_JSON_FUZZ_SCHEMA_H_
#define QUARVEL_FUZZ_JSON_FUZZ_SCHEMA_H_

#include <cstdio>
#include <cstdlib>

#include "quarvel/idl.h"

namespace quarvel_fuzz {

inline const char *JsonFuzzSchema() {
  return R"(namespace fuzz;
enum Color : ubyte { Red, Green = 4, Blue }
enum Flags : ushort (bit_flags) { A, B, C }
struct Inner { a:byte; b:double; }
struct Outer { c:bool; inner:Inner; d:short; e:float; }
table Leaf { n:int = 7; s:string; }
table Plain (original_order) { x:byte; y:long; z:short; w:string; }
union Choice { Leaf, Plain }
table Root {
  b:bool; i8:byte = -3; u8:ubyte; i16:short; u16:ushort = 9;
  i32:int; u32:uint; i64:long; u64:ulong; f32:float = 1.5; f64:double;
  color:Color = Green; flags:Flags; name:string; outer:Outer;
  ints:[int]; bools:[bool]; doubles:[double]; names:[string];
  colors:[Color]; outers:[Outer]; leaves:[Leaf]; raw:[ubyte];
  choice:Choice; other:Choice; hashed:uint (hash: "fnv1a_32");
  old:int (deprecated); child:Root; plain:Plain;
}
root_type Root;
file_identifier "FUZZ";
)";
}

// A parser that has read the schema, with the given options.
inline quarvel::Parser *NewFuzzParser(const quarvel::IDLOptions &opts) {
  auto parser = new quarvel::Parser(opts);
  if (!parser->Parse(JsonFuzzSchema())) {
    fprintf(stderr, "fuzz schema: %s\n", parser->error_.c_str());
    abort();
  }
  return parser;
}

// Texts that cannot be read back: nan and inf print as such.
inline bool PrintsNonFinite(const std::string &text) {
  return text.find("nan") != std::string::npos ||
         text.find("inf") != std::string::npos;
}

}  // namespace quarvel_fuzz

#endif  // QUARVEL_FUZZ_JSON_FUZZ_SCHEMA_H_
