// The runtime benchmark's records (bench/records) in every language present:
// each runtime's builder writes exactly the bytes quarvelc -b writes for
// them, and its reader sees what the JSON holds. Python runs twice, on the
// C extension and on the pure runtime. Languages whose toolchain is absent
// are skipped by the script.

#include "gopy_gen_harness.h"

namespace {

using namespace quarvel_test;

TEST(BenchRecordsTest, EveryRuntimeBuildsTheBytesOfQuarvelc) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  TempDir dir;
  TempDir ext;
  std::string why;
  std::string env;
  if (BuildSpeedups(ext, &why)) env = "QUARVEL_PYTHON_EXT=" + ShellQuote(ext.path()) + " ";
  std::string output;
  int status = RunCommand(
      env + "sh " + ShellQuote(SourceDir() + "/bench/records/run.sh") + " " +
          ShellQuote(QuarvelcPath()) + " " + ShellQuote(dir.File("work")) +
          " --check",
      &output);
  EXPECT_EQ(0, status) << output;
  EXPECT_EQ(std::string::npos, output.find("differ")) << output;
  EXPECT_NE(std::string::npos, output.find("ok python records (pure runtime)"))
      << output;
  if (HaveTool("node") && HaveTool("tsc")) {
    EXPECT_NE(std::string::npos, output.find("ok ts records")) << output;
  }
  if (!env.empty()) {
    EXPECT_NE(std::string::npos, output.find("ok python records (c runtime)"))
        << output;
  }
}

}  // namespace
