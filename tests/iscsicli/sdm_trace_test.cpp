// The device API's trace set-up from itcli.cfg and the feature masks the
// configuration hands the device API: the strict mask parser first.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "osd.h"
#include "peers.h"
#include "port_ops.h"
#include "tempdir.h"

namespace {

TEST(SdmMaskParser, ExactlyEightHexDigitsAfterThePrefix) {
  struct Case {
    const char* text;
    std::uint32_t value;
    int error;  // -1: left unchanged
  } cases[] = {
      // The length is tested on the raw text first: a blank counts.
      {" 0X0000ffff", 0, 13},
      {"0x80000000", 0x80000000u, -1}, {"0X0000ffff", 0xFFFFu, -1},  {" 0X000ffff", 0, 14},
      {"0X0000ffff ", 0, 13},          {"0xFFFF", 0, 15},            {"0x0000000G", 0, 16},
      {"", 0, 0},                      {"0x", 0, 12},                {"x", 0, 12},
      {"1x00000001", 0, 14},           {"0x 0000001", 0, 15},        {"0x0000000F", 0xF, -1},
      {"0x12345678901", 0, 13},
  };
  for (const Case& c : cases) {
    int error = -1;
    EXPECT_EQ(hba_get_value_from_hex_str(c.text, &error), c.value) << '"' << c.text << '"';
    EXPECT_EQ(error, c.error) << '"' << c.text << '"';
  }
  int error = -1;
  EXPECT_EQ(hba_get_value_from_hex_str(nullptr, &error), 0u);
  EXPECT_EQ(error, 10);
  EXPECT_EQ(hba_get_value_from_hex_str("0x00000001", nullptr), 0u);

  EXPECT_EQ(hba_str_contains_only_hex_char("09afAF"), 1);
  EXPECT_EQ(hba_str_contains_only_hex_char(""), 0);
  EXPECT_EQ(hba_str_contains_only_hex_char("0x1"), 0);
  EXPECT_EQ(hba_str_contains_only_hex_char(nullptr), 0);
}

class SdmSetup : public testing::Test {
 protected:
  void SetUp() override {
    tcixtest::reset_trace();
    g_ISDApiFeatures = {0xDEAD, 0xBEEF};
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    SDEnableDebugTraceiSCSI(nullptr, nullptr, 0, 0);
    EXPECT_EQ(chdir(cwd_), 0);
    tcixtest::reset_trace();
    g_ISDApiFeatures = {0, 0};
  }
  static tcix_trace_cfg_t& cfg() { return *cfg_get_trace_cfg_values(); }
  static void text(tcix_cfg_text_t& t, const char* value) {
    std::snprintf(t.value, sizeof t.value, "%s", value);
    t.is_set = 1;
  }
  zvtest::TempDir dir_;
  char cwd_[1024] = {};
};

TEST_F(SdmSetup, MasksArePassedOnlyWhenInitIsNonZero) {
  text(cfg().raradad_mask_1, "0x00000210");
  text(cfg().raradad_mask_2, "0xFFFF");  // malformed: taken as 0
  EXPECT_EQ(hba_get_raradad_bit_mask_1(), 0x210u);
  EXPECT_EQ(hba_get_raradad_bit_mask_2(), 0u);

  EXPECT_EQ(hba_get_sdm_init_flag(), 0);  // absent
  HBA_initFeatures();
  EXPECT_EQ(g_ISDApiFeatures.FeatureMask1, 0xDEADu);
  text(cfg().raradad_init, "0");
  HBA_initFeatures();
  EXPECT_EQ(g_ISDApiFeatures.FeatureMask1, 0xDEADu);

  text(cfg().raradad_init, "1");
  HBA_initFeatures();
  EXPECT_EQ(g_ISDApiFeatures.FeatureMask1, 0x210u);
  EXPECT_EQ(g_ISDApiFeatures.FeatureMask2, 0u);
  // The install directory went to the device API first.
  EXPECT_STREQ(g_ISDMInstallDirectory, iutils__get_install_dir());
}

TEST_F(SdmSetup, TraceFileNamesPerDeviceOrForAllPorts) {
  // Nothing read from a file: the device API's trace is left alone.
  EXPECT_EQ(HBA_init_sdm_trace(3, 3), 0);
  EXPECT_EQ(g_DebugTraceFd, nullptr);

  cfg().cfg_present = 1;
  EXPECT_EQ(HBA_init_sdm_trace(3, 3), 0);
  EXPECT_EQ(g_DebugTraceFd, nullptr);  // neither console nor file wanted

  struct Case {
    int file, console, one_file, index;
    const char* name;
  } cases[] = {
      {1, 0, 0, 0, "sdm.0.trace"},
      {1, 0, 0, 7, "sdm.7.trace"},
      {1, 0, 1, 5, "sdm.allports.trace"},
      {1, 0, 0, -1, "sdm.allports.trace"},
  };
  for (const Case& c : cases) {
    cfg().sdm_file_output.value = c.file;
    cfg().sdm_console.value = c.console;
    cfg().sdm_to_one_file.value = c.one_file;
    EXPECT_EQ(HBA_init_sdm_trace(c.index, c.index), 0);
    EXPECT_STREQ(g_TraceFileName, c.name) << c.index;
  }
  // Console only: still set up with the names; the flag word tells the
  // device API where to write.
  cfg().sdm_file_output.value = 0;
  cfg().sdm_console.value = 1;
  cfg().trace_level.value = 400;
  cfg().buffered.value = 1;
  auto o = tcixtest::capture([] { EXPECT_EQ(HBA_init_sdm_trace(2, 2), 0); });
  EXPECT_NE(o.out.find("inst 2 trace_file_buffer=sdm.2.trace"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("inst 2 trace_file_archive_buffer=sdm-2.trace.archive"), std::string::npos) << o.out;
  cfg().trace_level.value = 0;
  cfg().sdm_console.value = 0;
  text(cfg().sdm_file_name, "dev");
  text(cfg().sdm_file_extension, "log");
  cfg().sdm_to_one_file.value = 0;
  cfg().sdm_file_output.value = 1;
  EXPECT_EQ(HBA_init_sdm_trace(4, 4), 0);
  EXPECT_STREQ(g_TraceFileName, "dev.4.log");
  EXPECT_EQ(access(dir_.file("dev.4.log").c_str(), F_OK), 0);  // in the working directory

  // A trace that cannot be opened is only traced.
  text(cfg().sdm_file_name, "no/such/dir/sdm");
  EXPECT_EQ(HBA_init_sdm_trace(1, 1), 0);
}

// A trace file or archive name longer than the device API takes (63
// characters) starts no trace, with the error shown: a cut name would be
// another file.
TEST_F(SdmSetup, ANameThatDoesNotFitStartsNoTrace) {
  cfg().cfg_present = 1;
  cfg().sdm_file_output.value = 1;
  cfg().buffered.value = 1;
  const std::string base(50, 'd');
  text(cfg().sdm_file_name, base.c_str());
  auto o = tcixtest::capture([] { EXPECT_EQ(HBA_init_sdm_trace(3, 3), 0); });
  EXPECT_EQ(g_DebugTraceFd, nullptr);
  EXPECT_STREQ(g_TraceFileName, "");
  EXPECT_NE(o.out.find("Error: inst 3 The device library trace file name is longer than 63 characters"),
            std::string::npos)
      << o.out;
  // The longest that fits: "<base>.3.trace" of 63 characters, and its archive
  // name "<base>-3.trace.archive" too.
  const std::string fits(63 - std::strlen("-3.trace.archive"), 'f');
  text(cfg().sdm_file_name, fits.c_str());
  EXPECT_EQ(HBA_init_sdm_trace(3, 3), 0);
  EXPECT_EQ(std::string(g_TraceFileName), fits + ".3.trace");
}

}  // namespace
