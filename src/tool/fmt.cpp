// quarvel fmt: rewrites schemas in the canonical layout of format.cpp, or
// with --check lists those that would change. A file is only rewritten when
// its formatted text reads back as the same binary schema.

#include <cerrno>
#include <cstring>

#include "format.h"
#include "tool.h"

namespace quarvel_tool {

namespace {

// The binary schema of text, read with includes beside path; false when the
// text does not parse (the error is then in parser.error_).
bool BinarySchema(const std::string &path, const std::string &text,
                  quarvel::Parser *parser, std::string *bytes) {
  std::string dir = quarvel::StripFileName(path);
  const char *dirs[] = {dir.c_str(), nullptr};
  if (!parser->Parse(text.c_str(), dirs, path.c_str())) return false;
  quarvel::WriteBinarySchema(parser);
  bytes->assign(reinterpret_cast<const char *>(parser->builder_.GetBufferPointer()),
                parser->builder_.GetSize());
  return true;
}

}  // namespace

int Format(const std::vector<std::string> &args, Io *io) {
  Arguments a;
  int status = kOk;
  if (!SplitArguments(args, {"--check", "--stdout"}, {}, "fmt", io, &a,
                      &status)) {
    return status;
  }
  if (a.files.empty()) return UsageError(io, "fmt", "expects a FILE.qvs or more");
  const bool check = a.Has("--check");
  for (const std::string &path : a.files) {
    std::string text, formatted, error, before, after;
    if (!ReadWholeFile(path, &text, false)) {
      PlainError(io, "fmt", "unable to read " + path + ": " + WhyUnreadable(path));
      status = kUsage;
      continue;
    }
    quarvel::Parser original;
    if (text.find('\0') != std::string::npos ||
        !BinarySchema(path, text, &original, &before)) {
      if (text.find('\0') != std::string::npos) {
        Diagnostic(io, path, 1, 1, "the file holds a zero byte: not a schema");
      } else {
        io->err += ErrorWithColumn(original) + "\n";
      }
      status = kUsage;
      continue;
    }
    if (!FormatSchemaText(text, &formatted, &error)) {
      io->err += error + "\n";
      status = kUsage;
      continue;
    }
    quarvel::Parser reread;
    if (!BinarySchema(path, formatted, &reread, &after) || after != before) {
      PlainError(io, "fmt", path + ": the formatted text would not mean the same; "
                 "left unchanged (please report this)");
      status = kUsage;
      continue;
    }
    if (a.Has("--stdout")) {
      io->out += formatted;
      continue;
    }
    if (formatted == text) continue;
    if (check) {
      io->out += path + "\n";
      if (status == kOk) status = kFinding;
      continue;
    }
    if (!quarvel::SaveFile(path.c_str(), formatted, true)) {
      PlainError(io, "fmt", "unable to write " + path + ": " + strerror(errno));
      status = kUsage;
    }
  }
  return status;
}

}  // namespace quarvel_tool
