// Reads or edits one field of a buffer through its binary schema alone, with
// no generated code: the reflection runtime (quarvel/reflection.h) at work.
//
//   usage: reflect_tool SCHEMA.bqvs BUFFER [FIELD [VALUE OUTPUT]]
//
// Without FIELD it prints every present field of the root table; with FIELD
// (a path such as "leaf.name" through sub-tables) that field; with VALUE and
// OUTPUT it sets the field, a scalar or a string, and writes the edited
// buffer to OUTPUT. Make the schema with quarvelc --schema -b schema.qvs.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quarvel/reflection.h"

namespace {

typedef std::vector<uint8_t> Bytes;

bool Load(const char *path, Bytes *out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in),
              std::istreambuf_iterator<char>());
  return true;
}

bool Save(const char *path, const Bytes &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

int Fail(const std::string &message) {
  std::fprintf(stderr, "reflect_tool: %s\n", message.c_str());
  return 1;
}

// A field reached by a dotted path from the root table.
struct Target {
  quarvel::Table *table = nullptr;
  const reflection::Object *object = nullptr;
  const reflection::Field *field = nullptr;
};

// Walks the path; a step before the last must be a present sub-table.
std::string Resolve(const reflection::Schema &schema, Bytes *buf,
                    const std::string &path, Target *t) {
  t->table = quarvel::GetAnyRoot(buf->data());
  t->object = schema.root_table();
  for (size_t begin = 0;;) {
    size_t dot = path.find('.', begin);
    std::string name = path.substr(begin, dot - begin);
    t->field = t->object->fields()->LookupByKey(name.c_str());
    if (!t->field) return "no field \"" + name + "\" in " + t->object->name()->str();
    if (dot == std::string::npos) return "";
    const reflection::Field &f = *t->field;
    if (f.type()->base_type() != reflection::Obj)
      return "\"" + name + "\" is not a table";
    const reflection::Object *sub = schema.objects()->Get(
        static_cast<quarvel::uoffset_t>(f.type()->index()));
    if (sub->is_struct()) return "\"" + name + "\" is not a table";
    t->table = quarvel::GetFieldT(*t->table, f);
    if (!t->table) return "\"" + name + "\" is absent";
    t->object = sub;
    begin = dot + 1;
  }
}

void PrintRoot(const reflection::Schema &schema, const Bytes &buf) {
  const quarvel::Table &root = *quarvel::GetAnyRoot(buf.data());
  for (const reflection::Field *field : *schema.root_table()->fields()) {
    if (!root.CheckField(field->offset())) continue;
    std::printf("%s: %s\n", field->name()->c_str(),
                quarvel::GetAnyFieldS(root, *field, &schema).c_str());
  }
}

// Strings may change length (the buffer is resized); scalars are
// overwritten in place and must be present.
std::string Edit(const reflection::Schema &schema, Bytes *buf,
                 const Target &t, const char *value) {
  reflection::BaseType type = t.field->type()->base_type();
  if (type == reflection::String) {
    const quarvel::String *str = quarvel::GetFieldS(*t.table, *t.field);
    if (!str) return "the string is absent; only present ones can be set";
    if (!quarvel::SetString(schema, value, str, buf))
      return "the buffer would become too large";
    return "";
  }
  if (!quarvel::IsScalarBaseType(type)) return "only scalars and strings can be set";
  if (!quarvel::SetAnyFieldS(t.table, *t.field, value))
    return "the field is absent; only present scalars can be set in place";
  return "";
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3 && argc != 4 && argc != 6)
    return Fail("usage: reflect_tool SCHEMA.bqvs BUFFER [FIELD [VALUE OUTPUT]]");
  Bytes schema_bytes, buf;
  if (!Load(argv[1], &schema_bytes)) return Fail(std::string("cannot read ") + argv[1]);
  if (!Load(argv[2], &buf)) return Fail(std::string("cannot read ") + argv[2]);
  quarvel::Verifier schema_verifier(schema_bytes.data(), schema_bytes.size());
  if (!reflection::VerifySchemaBuffer(schema_verifier))
    return Fail(std::string(argv[1]) + " is not a binary schema");
  const reflection::Schema &schema = *reflection::GetSchema(schema_bytes.data());
  if (!schema.root_table()) return Fail("the schema has no root_type");
  if (!quarvel::Verify(schema, *schema.root_table(), buf.data(), buf.size()))
    return Fail(std::string(argv[2]) + " does not verify against the schema");
  if (argc == 3) {
    PrintRoot(schema, buf);
    return 0;
  }
  Target target;
  std::string error = Resolve(schema, &buf, argv[3], &target);
  if (!error.empty()) return Fail(error);
  if (argc == 4) {
    std::printf("%s\n", quarvel::GetAnyFieldS(*target.table, *target.field,
                                              &schema).c_str());
    return 0;
  }
  error = Edit(schema, &buf, target, argv[4]);
  if (!error.empty()) return Fail(error);
  if (!quarvel::Verify(schema, *schema.root_table(), buf.data(), buf.size()))
    return Fail("internal error: the edited buffer does not verify");
  if (!Save(argv[5], buf)) return Fail(std::string("cannot write ") + argv[5]);
  return 0;
}
