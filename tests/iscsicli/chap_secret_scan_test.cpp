// The CHAP commands through the outside program on the demo host with every
// trace at its highest level, to the console and to files: no secret given
// on the line or typed in reaches any trace or log file the run leaves, nor
// the trace lines on the console. The simulated adapter's own store, which
// keeps the secrets as the adapter's flash would, is the one place skipped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tempdir.h"
#include "zvitcli_run.h"

namespace {

namespace fs = std::filesystem;

// Every regular file below root, less the folders given, that holds needle.
std::vector<std::string> files_holding(const fs::path& root, const std::string& needle,
                                       const std::vector<fs::path>& skipped, int* searched) {
  std::vector<std::string> found;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    bool skip = false;
    for (const fs::path& s : skipped) skip = skip || it->path() == s;
    if (skip) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || it->is_symlink()) continue;
    ++*searched;
    if (zvtest::read_file(it->path().string()).find(needle) != std::string::npos) found.push_back(it->path().string());
  }
  return found;
}

class ChapSecretScan : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("ZV_SYSROOT");
    ASSERT_NE(root, nullptr);
    root_ = root;
    // The highest levels of the command line's trace and of the device
    // library's, to the console and to files.
    // The program reads itcli.cfg in the default installation directory.
    const std::string install = root_ + "/opt/Zelvor_Corporation/MeridaneCLI";
    zvtest::make_dirs(install);
    const std::string cfg = install + "/itcli.cfg";
    zvtest::write_file(cfg,
                       "iscsi.cli.trace.level = 1000\n"
                       "iscsi.cli.trace.output.console = 1\n"
                       "iscsi.cli.trace.output.file = 1\n"
                       "iscsi.cli.trace.output.src.line.and.file = 1\n"
                       "iscsi.sdm.trace.level = 1000\n"
                       "iscsi.sdm.trace.output.file = 1\n"
                       "iscsi.sdm.trace.output.console = 1\n");
    ASSERT_EQ(chmod(cfg.c_str(), 0644), 0);
    // The device library's trace files are named relative to the working
    // folder: one inside the run's root, so the search sees them.
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(work_.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(cwd_), 0); }

  std::string root_;
  char cwd_[4096] = {};
  zvtest::TempDir work_{"chapscan"};
};

TEST_F(ChapSecretScan, NoSecretReachesATraceOrLogFile) {
  const std::string worded = "Wrd7secretA1";
  const std::string typed = "Typ7secretB2";
  const std::string bidi = "Bid7secretD4";
  // Each write goes all the way: parsed, staged, traced and saved through
  // the device library into the port's flash.
  struct Step {
    std::vector<std::string> words;
    std::string input;  // typed on standard input
    int result;
  };
  const Step steps[] = {
      {{"-addchap", "0", "scan-worded", worded}, "", 0},
      {{"-addchap", "0", "scan-typed", "-"}, typed + "\n", 0},
      {{"-defbidi", "0", "-"}, bidi + "\n", 0},
      {{"-dspchap", "0"}, "", 0},
  };
  std::string console;
  for (const Step& s : steps) {
    std::string out;
    const int rc = zvitcli::run_typed(s.words, s.input, &out);
    std::string line;
    for (const std::string& w : s.words) line += w + " ";
    EXPECT_EQ(rc, s.result) << line;
    console += out;
  }
  EXPECT_THAT(console, ::testing::HasSubstr("Debug:")) << "the trace ran at its highest level";

  const char* state = std::getenv("ZV_SIM_STATE");
  const std::vector<fs::path> skipped = {
      state != nullptr && *state != '\0' ? fs::path(state) : fs::path(root_) / "var/tmp/zvsim"};
  int searched = 0;
  for (const std::string& secret : {worded, typed, bidi}) {
    SCOPED_TRACE(secret);
    EXPECT_EQ(console.find(secret), std::string::npos);
    EXPECT_THAT(files_holding(root_, secret, skipped, &searched), ::testing::IsEmpty());
  }
  EXPECT_GT(searched, 0);
  // The device library's trace file is among what was searched.
  bool traced = false;
  for (const auto& e : fs::directory_iterator(work_.path()))
    traced = traced || (e.path().extension() == ".trace" && e.file_size() > 0);
  EXPECT_TRUE(traced);
}

}  // namespace
