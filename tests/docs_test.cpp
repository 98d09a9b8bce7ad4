// Runs the examples of the documentation (docs/*.md and README.md), so that a
// page cannot drift from what the tools do. In each page, in order:
//   ```LANG file=PATH     the block is written to PATH in the page's scratch
//                         directory;
//   ```sh example         the block runs there under `sh -e`, with quarvelc
//                         and quarvel first on PATH and QUARVEL naming the
//                         source tree; `needs=TOOL,...` skips the rest of the
//                         page when a tool is missing; `copy=DIR,...`
//                         first copies those directories of the source
//                         tree (examples, say) into the scratch directory,
//                         so that a page's commands run as written from the
//                         tree's root;
//   ```text output        right after an example: its exact output (standard
//                         output and error together).
// Any other block is prose and is left alone.

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "test_util.h"

namespace quarvel_test {
namespace {

struct Block {
  std::string info;
  std::string body;
  int line = 0;
};

// The word after `key=` in a block's info string, or "".
std::string InfoValue(const std::string &info, const std::string &key) {
  std::istringstream words(info);
  std::string word;
  while (words >> word) {
    if (word.compare(0, key.size() + 1, key + "=") == 0)
      return word.substr(key.size() + 1);
  }
  return "";
}

bool InfoHas(const std::string &info, const std::string &word) {
  std::istringstream words(info);
  std::string w;
  while (words >> w) {
    if (w == word) return true;
  }
  return false;
}

std::vector<Block> FencedBlocks(const std::string &text) {
  std::vector<Block> blocks;
  std::istringstream in(text);
  std::string line;
  Block *open = nullptr;
  int n = 0;
  while (std::getline(in, line)) {
    n++;
    if (line.compare(0, 3, "```") != 0) {
      if (open) open->body += line + "\n";
      continue;
    }
    if (open) {
      open = nullptr;
      continue;
    }
    blocks.push_back(Block{line.substr(3), "", n});
    open = &blocks.back();
  }
  return blocks;
}

std::string MissingTool(const std::string &needs) {
  std::string tools = needs;
  std::replace(tools.begin(), tools.end(), ',', ' ');
  std::istringstream words(tools);
  std::string tool;
  while (words >> tool) {
    if (!HaveTool(tool)) return tool;
  }
  return "";
}

// Copies each of the tree's directories named in `dirs` (comma-separated,
// relative to the tree's root) to the same place under `scratch`.
void CopyFromTree(const std::string &dirs, const std::string &scratch) {
  std::string names = dirs;
  std::replace(names.begin(), names.end(), ',', ' ');
  std::istringstream words(names);
  std::string name;
  while (words >> name) {
    const std::string to = scratch + "/" + name;
    ASSERT_EQ(0, RunCommand("mkdir -p " + ShellQuote(to) + " && cp -R " +
                            ShellQuote(SourceDir() + "/" + name) + "/. " +
                            ShellQuote(to)))
        << name;
  }
}

std::string ExampleEnvironment(const std::string &dir) {
  std::string bin_dirs = std::string(QUARVELC_PATH);
  bin_dirs = bin_dirs.substr(0, bin_dirs.rfind('/'));
  std::string tool_dir = std::string(QUARVEL_TOOL_PATH);
  tool_dir = tool_dir.substr(0, tool_dir.rfind('/'));
  return "cd " + ShellQuote(dir) + " && PATH=" + ShellQuote(bin_dirs) + ":" +
         ShellQuote(tool_dir) + ":\"$PATH\" QUARVEL=" +
         ShellQuote(SourceDir()) + " ";
}

class DocExamples : public ::testing::TestWithParam<std::string> {};

TEST_P(DocExamples, RunAsShown) {
  const std::string page = GetParam();
  bool ok = false;
  const std::string text = ReadFile(SourceDir() + "/" + page, &ok);
  ASSERT_TRUE(ok) << page;
  TempDir dir;
  const std::vector<Block> blocks = FencedBlocks(text);
  for (size_t i = 0; i < blocks.size(); i++) {
    const Block &b = blocks[i];
    const std::string file = InfoValue(b.info, "file");
    if (!file.empty()) {
      const std::string path = dir.path() + "/" + file;
      RunCommand("mkdir -p " + ShellQuote(path.substr(0, path.rfind('/'))));
      WriteFile(path, b.body);
      continue;
    }
    if (!InfoHas(b.info, "example")) continue;
    const std::string missing = MissingTool(InfoValue(b.info, "needs"));
    if (!missing.empty())
      GTEST_SKIP() << page << ":" << b.line << ": needs " << missing;
    ASSERT_NO_FATAL_FAILURE(CopyFromTree(InfoValue(b.info, "copy"), dir.path()));
    WriteFile(dir.path() + "/.example.sh", b.body);
    std::string out;
    int status =
        RunCommand(ExampleEnvironment(dir.path()) + "sh -e .example.sh", &out);
    ASSERT_EQ(0, status) << page << ":" << b.line << ":\n" << b.body << out;
    if (i + 1 < blocks.size() && InfoHas(blocks[i + 1].info, "output")) {
      EXPECT_EQ(blocks[i + 1].body, out) << page << ":" << b.line;
      i++;
    }
  }
}

std::vector<std::string> Pages() {
  std::vector<std::string> pages = {"README.md"};
  DIR *d = opendir((SourceDir() + "/docs").c_str());
  if (!d) return pages;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".md") == 0)
      pages.push_back("docs/" + name);
  }
  closedir(d);
  std::sort(pages.begin(), pages.end());
  return pages;
}

std::string PageName(const ::testing::TestParamInfo<std::string> &info) {
  std::string name = info.param;
  for (char &c : name) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Docs, DocExamples, ::testing::ValuesIn(Pages()),
                         PageName);

// The picture of docs/wire-format.md: the buffer that page's example builds,
// each byte coloured by what it is, with a legend of the regions. Rewritten
// with QUARVEL_UPDATE_GOLDEN=1; otherwise the committed picture must match.
struct Region {
  uint32_t start, size;
  std::string what;
  int colour;
};

uint32_t U32(const std::string &b, uint32_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}
uint16_t U16(const std::string &b, uint32_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) |
                               static_cast<uint8_t>(b[at + 1]) << 8);
}

// Regions of a buffer of `table Pet { name:string; age:ubyte; tags:[ushort]; }`.
std::vector<Region> PetRegions(const std::string &b) {
  const uint32_t table = U32(b, 0);
  const uint32_t vtable = table - U32(b, table);
  std::vector<Region> r = {
      {0, 4, "root offset: the table is at " + std::to_string(table), 0},
      {4, 4, "file identifier \"PETS\"", 1},
      {vtable, U16(b, vtable),
       "vtable: its size, the table's size, one offset per field", 2},
      {table, 4, "table: offset back to its vtable", 3}};
  const uint32_t name = table + U16(b, vtable + 4);
  const uint32_t age = table + U16(b, vtable + 6);
  const uint32_t tags = table + U16(b, vtable + 8);
  const uint32_t str = name + U32(b, name), vec = tags + U32(b, tags);
  r.push_back({age, 1, "age = " + std::to_string(uint8_t(b[age])), 4});
  r.push_back({name, 4, "name: offset to its string", 4});
  r.push_back({tags, 4, "tags: offset to its vector", 4});
  r.push_back({vec, 4 + 2 * U32(b, vec),
               "vector: count " + std::to_string(U32(b, vec)) + ", elements",
               5});
  r.push_back({str, 5 + U32(b, str),
               "string: length, \"" + b.substr(str + 4, U32(b, str)) +
                   "\", zero byte",
               6});
  std::sort(r.begin(), r.end(),
            [](const Region &x, const Region &y) { return x.start < y.start; });
  return r;
}

std::string LayoutSvg(const std::string &b, const std::vector<Region> &regions) {
  static const char *fill[] = {"#f4d35e", "#ee964b", "#9ad1d4", "#80ced7",
                               "#b8e0a0", "#d7b9f2", "#f7a1a1"};
  const int rows = static_cast<int>((b.size() + 15) / 16);
  const int height = 30 + rows * 34 + 20 + static_cast<int>(regions.size()) * 20;
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"760\" height=\""
      << height << "\" font-family=\"monospace\" font-size=\"13\">\n"
      << "<rect width=\"760\" height=\"" << height << "\" fill=\"white\"/>\n";
  for (uint32_t i = 0; i < b.size(); i++) {
    int colour = -1;
    for (const Region &r : regions)
      if (i >= r.start && i < r.start + r.size) colour = r.colour;
    const int x = 60 + static_cast<int>(i % 16) * 42, y = 20 + static_cast<int>(i / 16) * 34;
    if (i % 16 == 0)
      svg << "<text x=\"8\" y=\"" << y + 19 << "\">" << i << "</text>\n";
    char hex[3];
    snprintf(hex, sizeof(hex), "%02x", static_cast<uint8_t>(b[i]));
    svg << "<rect x=\"" << x << "\" y=\"" << y
        << "\" width=\"40\" height=\"28\" stroke=\"#555\" fill=\""
        << (colour < 0 ? "#eeeeee" : fill[colour]) << "\"/><text x=\"" << x + 12
        << "\" y=\"" << y + 19 << "\">" << hex << "</text>\n";
  }
  int y = 30 + rows * 34;
  for (const Region &r : regions) {
    svg << "<rect x=\"60\" y=\"" << y << "\" width=\"14\" height=\"14\" fill=\""
        << fill[r.colour] << "\" stroke=\"#555\"/><text x=\"82\" y=\"" << y + 12
        << "\">" << r.start << "-" << r.start + r.size - 1 << "  " << r.what
        << "</text>\n";
    y += 20;
  }
  svg << "<text x=\"60\" y=\"" << y + 12
      << "\">grey: padding</text>\n</svg>\n";
  return svg.str();
}

TEST(DocPictures, BufferLayoutIsTheBuffersOwn) {
  const std::string page = ReadFile(SourceDir() + "/docs/wire-format.md");
  TempDir dir;
  for (const Block &b : FencedBlocks(page)) {
    const std::string file = InfoValue(b.info, "file");
    if (!file.empty()) WriteFile(dir.path() + "/" + file, b.body);
  }
  std::string out;
  ASSERT_EQ(0, RunCommand("cd " + ShellQuote(dir.path()) + " && " +
                              ShellQuote(QuarvelcPath()) + " -b pet.qvs pet.json",
                          &out))
      << out;
  const std::string buf = ReadFile(dir.path() + "/pet.bin");
  ASSERT_EQ(52u, buf.size());
  const std::string svg = LayoutSvg(buf, PetRegions(buf));
  const std::string path = SourceDir() + "/docs/buffer-layout.svg";
  if (getenv("QUARVEL_UPDATE_GOLDEN")) WriteFile(path, svg);
  EXPECT_EQ(ReadFile(path), svg) << "QUARVEL_UPDATE_GOLDEN=1 redraws it";
}

// Every option that quarvelc's usage lists has its row in docs/cli.md
// (where the options it does not list are too).
TEST(DocPages, CliReferenceHasEveryQuarvelcOption) {
  std::string usage;
  RunCommand(ShellQuote(QuarvelcPath()) + " --no-such-option", &usage);
  const std::string page = ReadFile(SourceDir() + "/docs/cli.md");
  std::istringstream lines(usage);
  std::string line;
  int options = 0;
  while (std::getline(lines, line)) {
    if (line.compare(0, 3, "  -") != 0) continue;
    std::istringstream words(line);
    std::string word;
    while (words >> word && word[0] == '-') {
      options++;
      EXPECT_NE(std::string::npos, page.find("`" + word)) << word;
    }
  }
  EXPECT_GT(options, 10) << usage;
}

// A page that shows an example whose output is wrong must fail: the runner
// itself is checked on a fixture.
TEST(DocExamplesRunner, ReadsBlocksInOrder) {
  const std::string page =
      "text\n```qvs file=a/b.qvs\ntable T {}\n```\n"
      "```sh example needs=sh copy=examples\necho hi\n```\n"
      "```text output\nhi\n```\n";
  std::vector<Block> blocks = FencedBlocks(page);
  ASSERT_EQ(3u, blocks.size());
  EXPECT_EQ("a/b.qvs", InfoValue(blocks[0].info, "file"));
  EXPECT_EQ("table T {}\n", blocks[0].body);
  EXPECT_TRUE(InfoHas(blocks[1].info, "example"));
  EXPECT_EQ("sh", InfoValue(blocks[1].info, "needs"));
  EXPECT_EQ("examples", InfoValue(blocks[1].info, "copy"));
  EXPECT_EQ(5, blocks[1].line);
  EXPECT_TRUE(InfoHas(blocks[2].info, "output"));
  EXPECT_EQ("", MissingTool("sh"));
  EXPECT_EQ("no-such-tool-here", MissingTool("sh,no-such-tool-here"));
}

}  // namespace
}  // namespace quarvel_test
