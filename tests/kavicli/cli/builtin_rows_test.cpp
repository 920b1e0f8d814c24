// The built-in engine and manufacturing tables of the command line hold the
// real routines: each row that reaches another subsystem's work, called for
// a port the library does not know and a file that is not there, answers by
// saying why it cannot do the work. A row that answers "not served" (136)
// without a word is a stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cli/engineroutines.h"
#include "cli/request.h"
#include "cli_fixture.h"
#include "fcmodel/devicedb.h"
#include "sysv_sets.h"
#include "tempdir.h"

namespace clitest {
namespace {

struct Row {
  const char* name;
  std::function<int()> call;
};

class BuiltinRows : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rows that write flash take their adapter's host-wide write lock.
    zvtest::remove_fc_semaphores_at_exit();
    port_.DeviceNumber = 57;
    port_.DeviceHandle = 0x7F57;
    bXmlOutPut = bMenu = bAllHBA = 0;
  }
  // Runs the row with standard output captured; the row's result and what
  // it printed.
  static std::pair<int, std::string> answer(const Row& row) {
    StdoutCapture capture;
    const int rc = row.call();
    return {rc, capture.text()};
  }

  zvtest::TempDir dir_{"builtin-rows"};
  const std::string file_ = dir_.file("absent.bin");
  SDMDevice port_{};
};

TEST_F(BuiltinRows, EveryEngineRowAnswersWithItsOwnWords) {
  const zvcli::EngineRoutines& r = zvcli::builtin_engine_routines();
  SDMDevice* d = &port_;
  const char* f = file_.c_str();
  const Row rows[] = {
      {"set_all_nvram", [&] { return r.set_all_nvram(1); }},
      {"set_nvram", [&] { return r.set_nvram(d, 1); }},
      {"restore_all_nvram_defaults", [&] { return r.restore_all_nvram_defaults(); }},
      {"restore_nvram_default", [&] { return r.restore_nvram_default(d); }},
      {"load_all_nvram_templates", [&] { return r.load_all_nvram_templates(0); }},
      {"load_nvram_template", [&] { return r.load_nvram_template(d, 0); }},
      {"raw_nvram_update_all", [&] { return r.raw_nvram_update_all(f); }},
      {"nvram_update_from_file", [&] { return r.nvram_update_from_file(d, f); }},
      {"global_nvram_update_all", [&] { return r.global_nvram_update_all(f); }},
      {"global_nvram_update", [&] { return r.global_nvram_update(d, f); }},
      {"save_all_nvram", [&] { return r.save_all_nvram(f); }},
      {"save_nvram", [&] { return r.save_nvram(d, f); }},
      {"program_novram", [&] { return r.program_novram(d, 0); }},
      {"flash_update_all", [&] { return r.flash_update_all(f, 0, 0, 0); }},
      {"flash_update", [&] { return r.flash_update(d, f, 0, 0, 0, 1, 1); }},
      {"flash_wizard_all", [&] { return r.flash_wizard_all(); }},
      {"flash_wizard", [&] { return r.flash_wizard(d); }},
      {"save_flash", [&] { return r.save_flash(d, f); }},
      {"fw_table_update_all", [&] { return r.fw_table_update_all(19, f); }},
      {"fw_table_update", [&] { return r.fw_table_update(d, f); }},
      {"fw_table_save", [&] { return r.fw_table_save(d, f); }},
      {"fw_table_version", [&] { return r.fw_table_version(d); }},
      {"serdes_table_update_all", [&] { return r.serdes_table_update_all(f); }},
      {"serdes_region_update", [&] { return r.serdes_region_update(d, f); }},
      {"serdes_region_save", [&] { return r.serdes_region_save(d, f); }},
      {"serdes_table_version", [&] { return r.serdes_table_version(d); }},
      {"memo_block", [&] { return r.memo_block(d, 2); }},
      {"mbi_version", [&] { return r.mbi_version(d); }},
      {"mbi_file_version", [&] { return r.mbi_file_version(f); }},
      {"crbinit_version", [&] { return r.crbinit_version(d); }},
      {"flash_status_info", [&] { return r.flash_status_info(d); }},
      {"pep_update_all", [&] { return r.pep_update_all(f, 7); }},
      {"pep_update", [&] { return r.pep_update(d, f, 0, 7); }},
      {"pep_version", [&] { return r.pep_version(d); }},
      {"mfg_flash_update_all", [&] { return r.mfg_flash_update_all(f, 3); }},
      {"mfg_flash_update", [&] { return r.mfg_flash_update(d, f, 3); }},
      {"fix_all_boot_code", [&] { return r.fix_all_boot_code(); }},
      {"fix_boot_code", [&] { return r.fix_boot_code(d); }},
      {"save_all_flash_region", [&] { return r.save_all_flash_region(0x07, f); }},
      {"save_flash_region", [&] { return r.save_flash_region(d, 0x07, f); }},
      {"update_all_flash_region", [&] { return r.update_all_flash_region(0x07, f, 3); }},
      {"update_flash_region", [&] { return r.update_flash_region(d, 0x07, f); }},
  };
  for (const Row& row : rows) {
    const auto [rc, out] = answer(row);
    EXPECT_FALSE(rc == 136 && out.empty()) << row.name << " answers as a stand-in";
  }
  // The region of the queued request, none queued and one queued.
  EXPECT_EQ(r.queued_flash_region(), -1);
  ASSERT_EQ(r.add_option_rom_request("region", "0xBA"), 0);
  EXPECT_EQ(r.queued_flash_region(), 0xBA);
  r.free_option_rom_requests();
  EXPECT_EQ(r.queued_flash_region(), -1);
}

TEST_F(BuiltinRows, EveryManufacturingRowAnswersWithItsOwnWords) {
  const zvcli::MfgOperation* rows = zvcli::builtin_mfg_operations();
  for (int i = 0; i < zvcli::kMfgOperations; ++i) {
    const zvcli::MfgOperation& op = rows[i];
    // Each family the rows serve: Birch, K7X and none.
    for (int family : {3, 2, 0}) {
      const std::string name = std::string(op.sub_option) + " family " + std::to_string(family);
      const auto [all_rc, all_out] = answer({op.sub_option, [&] { return op.all(file_.c_str(), family); }});
      EXPECT_FALSE(all_rc == 136 && all_out.empty()) << name << " for all adapters answers as a stand-in";
      const auto [one_rc, one_out] = answer({op.sub_option, [&] { return op.one(&port_, file_.c_str(), family); }});
      EXPECT_FALSE(one_rc == 136 && one_out.empty()) << name << " for one port answers as a stand-in";
      EXPECT_NE(one_rc, 0) << name << " did work for a port nobody has\n" << one_out;
    }
  }
}

}  // namespace
}  // namespace clitest
