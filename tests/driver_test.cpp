// Tests of the driver's pieces (src/driver.h): make-rule wrapping, the
// directories made for generated files and the builder's memory.

#include "driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_util.h"

namespace {

TEST(DriverWordWrapTest, Table) {
  const struct {
    const char *in;
    size_t max_length;
    const char *wrapped;
  } cases[] = {
      {"", 80, ""},
      {"   \n ", 80, ""},
      {"a.h: a.qvs", 80, "a.h: a.qvs"},
      // Runs of blanks and newlines separate words and vanish.
      {"  a.h:\n\n  a.qvs  b.qvs ", 80, "a.h: a.qvs b.qvs"},
      // "aaaa bbbb" + " \\" is 11 characters: must stay below 12.
      {"aaaa bbbb", 12, "aaaa bbbb"},
      {"aaaa bbbbb", 12, "aaaa \\\n bbbbb"},
      {"a b c d e f", 7, "a b \\\n c d \\\n e f"},
      // A word longer than a line is never split.
      {"x yyyyyyyyyyyy z", 6, "x \\\n yyyyyyyyyyyy \\\n z"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.wrapped, quarvel::WordWrap(c.in, c.max_length, " ", " \\"));
  }
}

TEST(DriverWordWrapTest, MakeRuleWidth) {
  std::string rule = "out/schema_generated.h:";
  for (int i = 0; i < 10; i++) {
    rule += " include/dir/file" + std::to_string(i) + ".qvs";
  }
  auto wrapped = quarvel::WordWrap(rule, 80, " ", " \\");
  size_t start = 0, lines = 0;
  while (start < wrapped.size()) {
    auto end = wrapped.find('\n', start);
    if (end == std::string::npos) end = wrapped.size();
    EXPECT_LT(end - start, 80u);
    if (lines > 0) {
      EXPECT_EQ(' ', wrapped[start]);
    }
    start = end + 1;
    lines++;
  }
  EXPECT_EQ(4u, lines);
}

// Paths with blanks, '#' and '$' come out of make as they went in.
TEST(DriverMakeRuleTest, MakeReadsOddPathsBack) {
  const std::vector<std::string> outputs = {"out/a b_generated.h"};
  const std::vector<std::string> deps = {"a b.qvs", "x#1.qvs", "p$q.qvs",
                                         "plain.qvs"};
  const std::string rule = quarvel::MakeRule(outputs, deps);
  EXPECT_EQ("out/a\\ b_generated.h: a\\ b.qvs x\\#1.qvs p$$q.qvs plain.qvs",
            rule);
  if (!quarvel_test::HaveTool("make")) GTEST_SKIP() << "make is not installed";
  quarvel_test::TempDir dir;
  for (const auto &d : deps) quarvel_test::WriteFile(dir.File(d), "");
  quarvel_test::WriteFile(dir.File("rule.mk"), rule + "\n\t@printf '<%s>' '$@'\n");
  const std::string make = "cd " + quarvel_test::ShellQuote(dir.path()) +
                           " && make -s -f rule.mk 'out/a b_generated.h'";
  std::string out;
  EXPECT_EQ(0, quarvel_test::RunCommand(make, &out));
  EXPECT_EQ("<out/a b_generated.h>", out);
  // Each dependency is one name: without it, make names the whole path.
  for (const auto &d : deps) {
    SCOPED_TRACE(d);
    quarvel_test::RunCommand("mv " + quarvel_test::ShellQuote(dir.File(d)) + " " +
                             quarvel_test::ShellQuote(dir.File("gone")));
    EXPECT_NE(0, quarvel_test::RunCommand(make, &out));
    EXPECT_NE(std::string::npos, out.find("'" + d + "'")) << out;
    quarvel_test::RunCommand("mv " + quarvel_test::ShellQuote(dir.File("gone")) +
                             " " + quarvel_test::ShellQuote(dir.File(d)));
  }
}

TEST(DriverCaseCollisionTest, Table) {
  const struct {
    std::vector<std::string> paths;
    const char *collision;
  } cases[] = {
      {{}, ""},
      {{"n/Foo.go", "n/Bar.go"}, ""},
      {{"n/Foo.go", "n/Bar.go", "n/foo.go"}, "out/n/Foo.go and out/n/foo.go"},
      {{"N/A.java", "n/a.java"}, "out/N/A.java and out/n/a.java"},
      {{"n/A.java", "N/B.java"}, ""},
  };
  for (const auto &c : cases) {
    quarvel::GeneratedFiles files;
    for (const auto &p : c.paths) files.push_back({p, ""});
    EXPECT_EQ(c.collision, quarvel::CaseCollision("out/", files))
        << testing::PrintToString(c.paths);
  }
}

TEST(DriverFoldedNamesTest, Table) {
  const struct {
    const char *schema;
    std::vector<std::string> clashes;
  } cases[] = {
      {"namespace n; table T { a:int; b_c:int; o:int; _o:int; o_:int; }", {}},
      {"namespace n; table T { a_b:int; aB:int; }", {"n.T: fields a_b and aB"}},
      {"table T { id:int; ID:int; }", {"T: fields id and ID"}},
      {"namespace n; table T { class:int; class_:int; }",
       {"n.T: fields class and class_"}},
      {"namespace n.m; table Foo {} table foo {} enum E:byte { A, a }",
       {"n.m.E: values A and a", "n.m: definitions Foo and foo"}},
      {"table Foo {} namespace x; table foo {}", {}},
  };
  for (const auto &c : cases) {
    quarvel::Parser parser;
    ASSERT_TRUE(parser.Parse(c.schema)) << parser.error_;
    EXPECT_EQ(c.clashes, quarvel::FoldedNameClashes(parser)) << c.schema;
  }
}

// Paths relative to a fresh directory that holds the file "f".
TEST(DriverDirectoriesTest, Table) {
  const struct {
    const char *file;
    bool ok;
    const char *error;  // after "cannot create directory " + the directory
    const char *made;   // a directory that must exist afterwards
  } cases[] = {
      {"x.h", true, "", ""},
      {"a/b/c/x.h", true, "", "a/b/c"},
      {"a//b/x.h", true, "", "a/b"},
      {"./a/x.h", true, "", "a"},
      {"f/x.h", false, "f: Not a directory", ""},
      {"a/f/../x.h", true, "", "a/f"},
      {"d/f/x.h", false, "d/f: Not a directory", "d"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    quarvel_test::TempDir dir;
    quarvel_test::WriteFile(dir.File("f"), "");
    quarvel_test::RunCommand("mkdir " + quarvel_test::ShellQuote(dir.File("d")) +
                             " && : > " +
                             quarvel_test::ShellQuote(dir.File("d/f")));
    std::string error;
    EXPECT_EQ(c.ok, quarvel::CreateParentDirectories(dir.File(c.file), &error));
    EXPECT_EQ(c.ok ? "" : "cannot create directory " + dir.File(c.error),
              error);
    if (*c.made) {
      EXPECT_TRUE(quarvel_test::PathExists(dir.File(c.made)));
    }
  }
}

// A builder on the prefaulting memory, asked ahead after every piece,
// writes the same bytes as one on plain memory while it grows through
// several large blocks (each freed while the thread may be at work in it),
// and again when a second document reuses the last block.
TEST(DriverPrefaultingAllocatorTest, BuilderBytesMatchPlainMemory) {
  quarvel::PrefaultingAllocator memory;
  quarvel::QuarvelBuilder plain, prefaulted(1024, &memory);
  for (int document = 0; document < 2; document++) {
    plain.Clear();
    prefaulted.Clear();
    for (uint32_t i = 0; i < 3000; i++) {
      const size_t len = 1 + (i * 7919u) % 20000;
      for (auto *builder : {&plain, &prefaulted}) {
        uint8_t *p = builder->PushQuarvelSpace(len);
        ASSERT_NE(nullptr, p);
        for (size_t k = 0; k < len; k++) {
          p[k] = static_cast<uint8_t>(i + k * 31 + document);
        }
      }
      memory.Ahead(prefaulted.GetCurrentBufferPointer());
    }
    memory.Stop();
    ASSERT_GT(prefaulted.GetCapacity(),
              quarvel::PrefaultingAllocator::kLargeBlock);
    ASSERT_EQ(plain.GetSize(), prefaulted.GetSize());
    EXPECT_EQ(0, memcmp(plain.GetBufferPointer(), prefaulted.GetBufferPointer(),
                        plain.GetSize()));
  }
}

}  // namespace
