// Each runtime installed the way its ecosystem installs things, then used
// by code generated from the bundled example (examples/inventory.qvs), as
// README.md's "Runtimes" section shows it: one test per ecosystem, skipped
// when its tool is not installed. Nothing needs the network, and nothing is
// written into the source tree (each build works on a copy).

#include <string>

#include "test_util.h"

namespace {

using namespace quarvel_test;

std::string ExampleInputs() {
  return ShellQuote(SourceDir() + "/examples/inventory.qvs") + " " +
         ShellQuote(SourceDir() + "/examples/inventory.json");
}

// Copies the runtime directory `name` of the tree into dir.
void CopyRuntime(const TempDir &dir, const std::string &name) {
  ASSERT_EQ(0, RunCommand("cp -R " + ShellQuote(SourceDir() + "/" + name) +
                          " " + ShellQuote(dir.path())));
}

// Runs command in dir; expects it to succeed; returns its output.
std::string RunIn(const TempDir &dir, const std::string &command) {
  std::string out;
  EXPECT_EQ(0, RunCommand("cd " + ShellQuote(dir.path()) + " && " + command,
                          &out))
      << command << "\n" << out;
  return out;
}

// ---- Python: a fresh venv, pip install --no-build-isolation ./python ----

const char kPythonUse[] = R"(from warehouse.inventory.Inventory import Inventory

buf = open("inventory.inv", "rb").read()
inventory = Inventory.GetRootAsInventory(buf, 0)
print(inventory.Warehouse().decode(), inventory.ItemsLength())
)";

// Offline, setuptools builds the wheel with the venv's own setuptools and
// the wheel package, which Debian ships as a wheel (python3-wheel-whl).
const char kDebianWheels[] = "/usr/share/python-wheels";

TEST(PackageTest, PythonInstallsIntoAFreshVenv) {
  if (!HaveTool("python3") || RunCommand("python3 -m venv --help") != 0) {
    GTEST_SKIP() << "python3 with venv is not installed";
  }
  TempDir dir;
  CopyRuntime(dir, "python");
  RunIn(dir, "python3 -m venv env");
  if (RunCommand("cd " + ShellQuote(dir.path()) +
                 " && env/bin/python -c 'import setuptools, wheel' ||"
                 " env/bin/pip install -q --no-index --find-links " +
                 kDebianWheels + " wheel") != 0) {
    GTEST_SKIP() << "no wheel package offline (Debian: python3-wheel-whl)";
  }
  RunIn(dir, "env/bin/pip install -q --no-build-isolation ./python");
  RunIn(dir, "rm -r python");  // only the installed package is left
  ASSERT_EQ("", RunIn(dir, ShellQuote(QuarvelcPath()) +
                               " -p -b -o out/ " + ExampleInputs()));
  dir.Write("out/use.py", kPythonUse);
  // Generated packages first on sys.path (the script's directory), then last.
  EXPECT_EQ("North Dock 2\n", RunIn(dir, "cd out && ../env/bin/python use.py"));
  EXPECT_EQ("North Dock 2\n",
            RunIn(dir, "cd out && ../env/bin/python -c 'import sys; "
                       "sys.path[0:1] = []; sys.path.append(\".\"); "
                       "exec(open(\"use.py\").read())'"));
  EXPECT_EQ("ok stubs\n",
            RunIn(dir, "env/bin/python " +
                           ShellQuote(SourceDir() +
                                      "/tests/packages/python_stubs_check.py")));
}

}  // namespace
