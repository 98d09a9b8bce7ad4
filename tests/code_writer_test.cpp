// Tests of CodeWriter, the template printer every generator emits through
// (include/quarvel/code_generators.h): substitution, indentation scopes,
// verbatim text, and the faults it keeps for the generator to report.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "quarvel/code_generators.h"

namespace {

using quarvel::CodeWriter;

// Feeds small templates to a CodeWriter and compares the printed text, the kept error and the ok
// state with what a table row expects. Each row gets a writer of its own, so values, indentation
// and faults cannot leak from one row to the next. A second test puts a template into a tiny
// generator and checks how a writer's fault travels up through GenerateFiles, and that a failed
// run leaves the caller's file list as it was.
struct WriterCase {
  const char *name;
  const char *indent_unit;
  std::function<void(CodeWriter &)> write;
  const char *text;   // what ToString() gives
  const char *error;  // "" when the writer must stay ok
};

// In the expected texts, a template added with += ends in a newline, while Write and WriteVerbatim
// add none.
TEST(CodeWriterTest, Table) {
  const WriterCase cases[] = {
      {"substitutes every occurrence", "  ",
       [](CodeWriter &w) {
         w.SetValue("A", "x");
         w.SetValue("LONG_NAME", "yy");
         w += "{{A}}+{{LONG_NAME}}={{A}}{{A}}";
       },
       "x+yy=xx\n", ""},
      {"a value is not substituted again", "  ",
       [](CodeWriter &w) {
         // B is never set, so a second pass over the inserted value would change the text and also
         // record an error.
         w.SetValue("A", "{{B}}");
         w += "[{{A}}]";
       },
       "[{{B}}]\n", ""},
      {"the last value set counts", "  ",
       [](CodeWriter &w) {
         w.SetValue("A", "1");
         w.SetValue("A", "2");
         w.Write("{{A}}");
       },
       "2", ""},
      {"lone braces are text", "  ",
       [](CodeWriter &w) { w += "f() { return {1, 2}; } }}"; },
       "f() { return {1, 2}; } }}\n", ""},
      {"indentation per line, none on empty lines", "  ",
       [](CodeWriter &w) {
         w += "a {";
         {
           // The scope objects end with this block, so the closing brace after it is printed at
           // column zero again.
           quarvel::IndentScope scope(w);
           // One template may hold several lines: each is indented on its own, and the empty one
           // between b and c gets no trailing blanks.
           w += "b;\n\nc;";
           // An empty template still ends a line, which gives the blank line before d.
           w += "";
           quarvel::IndentScope inner(w);
           w += "d;";
         }
         w += "}";
       },
       "a {\n  b;\n\n  c;\n\n    d;\n}\n", ""},
      {"a line continued by Write keeps one indentation", "  ",
       [](CodeWriter &w) {
         w.Indent();
         w.Write("x");
         w.Write(" = 1");
         w += ";";
         w.Outdent();
       },
       "  x = 1;\n", ""},
      {"indent unit of the writer", "\t",
       [](CodeWriter &w) {
         quarvel::IndentScope scope(w);
         w += "x";
       },
       "\tx\n", ""},
      {"verbatim text: braces and placeholders stay, lines are indented", "\t",
       [](CodeWriter &w) {
         w.SetValue("A", "no");
         quarvel::IndentScope scope(w);
         // The unclosed braces would be a fault in a template, but must pass here without one. The
         // text ends in a newline, so the template that follows starts a fresh, indented line.
         w.WriteVerbatim("/// {{A}} {{unset}} {{\n/// }\n");
         w += "{{A}}";
       },
       "\t/// {{A}} {{unset}} {{\n\t/// }\n\tno\n", ""},
      {"verbatim text without newline continues the line", "  ",
       [](CodeWriter &w) {
         w.WriteVerbatim("a{");
         w.WriteVerbatim("}b");
       },
       "a{}b", ""},
      {"unknown placeholder: kept in the text, and an error", "  ",
       [](CodeWriter &w) {
         w.SetValue("A", "a");
         w += "{{A}} {{NOPE}} {{A}}";
       },
       "a {{NOPE}} a\n",
       "internal error: template variable \"NOPE\" has no value"},
      {"the first fault is the one kept", "  ",
       [](CodeWriter &w) {
         w += "{{FIRST}}";
         w += "{{SECOND}}";
       },
       "{{FIRST}}\n{{SECOND}}\n",
       "internal error: template variable \"FIRST\" has no value"},
      {"unclosed placeholder", "  ",
       [](CodeWriter &w) {
         w.SetValue("A", "a");
         // The closed placeholder is still replaced. From the unclosed braces on, the text stays
         // as written, and the error quotes the whole template.
         w += "{{A}} {{A";
       },
       "a {{A\n",
       "internal error: template \"{{A}} {{A\" has a \"{{\" without \"}}\""},
      {"Outdent without Indent", "  ",
       [](CodeWriter &w) {
         // The depth stays at zero after the fault, so x is printed without indentation.
         w.Outdent();
         w += "x";
       },
       "x\n", "internal error: Outdent without Indent"},
      {"Clear empties the text", "  ",
       [](CodeWriter &w) {
         w.Write("old");
         w.Clear();
         w += "new";
       },
       "new\n", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CodeWriter w(c.indent_unit);
    c.write(w);
    EXPECT_EQ(c.text, w.ToString());
    EXPECT_EQ(c.error, w.error());
    // Checks both directions: a row without an error needs ok() to be true, a row with one needs
    // it to be false.
    EXPECT_EQ(*c.error == '\0', w.ok());
  }
}

// A generator whose writer faults fails as a whole: none of its files
// reach the list, and the reason is the writer's.
class OneTemplateGenerator : public quarvel::BaseGenerator {
 public:
  OneTemplateGenerator(const quarvel::Parser &parser, const char *tmpl)
      : BaseGenerator(parser, name_, "", "."), tmpl_(tmpl) {}
  bool generate() override {
    // Added before the fault happens, to show that files already produced are dropped too.
    AddFile("first.txt", "fine");
    CodeWriter w;
    w.SetValue("A", "a");
    w += tmpl_;
    AddFile("dir/second.txt", TextOf(w));
    // Reports success even after a fault, so a false from GenerateFiles has to come from the
    // writer's error and not from this result.
    return true;
  }

 private:
  const std::string name_ = "x";
  const char *tmpl_;
};

TEST(CodeWriterTest, FaultFailsTheGenerator) {
  quarvel::Parser parser;
  // One earlier entry makes it visible whether a failed run adds to the list or clears it.
  quarvel::GeneratedFiles files = {{"earlier.txt", ""}};
  std::string error;
  OneTemplateGenerator bad(parser, "{{A}}{{B}}");
  EXPECT_FALSE(bad.GenerateFiles(&files, &error));
  EXPECT_EQ("internal error: template variable \"B\" has no value", error);
  ASSERT_EQ(1u, files.size());
  OneTemplateGenerator good(parser, "{{A}}");
  EXPECT_TRUE(good.GenerateFiles(&files, &error));
  // One earlier file plus two from the good generator. New files go to the end in the order they
  // were added, so index 2 is the second one.
  ASSERT_EQ(3u, files.size());
  EXPECT_EQ("dir/second.txt", files[2].path);
  EXPECT_EQ("a\n", files[2].contents);
}

}  // namespace
