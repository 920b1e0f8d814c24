// The manufacturing save of a converged board's NVRAM region, laid out by
// the default template. One test per process: the board's flash is composed
// in the state directory of the first host the process uses.
#include "nvram_hosts.h"

namespace {

using namespace settingstest;

class MfgSave : public NvramHost {};

TEST_F(MfgSave, TheBirchNvramRegionIsSavedByTheDefaultTemplate) {
  Adapter a("SN83B0001", "ZV8362");
  a.device(0x8031).subsystem(kSubsystem).pci("0000:45:00").set("profile", "birch").add(
      Function::fc("c0", "20:00:02:5a:1e:83:00:00", "21:00:02:5a:1e:83:00:00"));
  HostDescription d;
  d.add(a).fc_port("c0", 20);
  use(d);
  rebuild();
  SDMDevice* birch = listed("21:00:02:5a:1e:83:00:00");
  ASSERT_NE(birch, nullptr);
  places_ = id_places(static_cast<int>(birch->DeviceHandle));
  write_template("default/nvram83fe.dat", nvram_rows(layout()));

  const std::string saved = dir_.file("birch.dat");
  {
    Capture out;
    EXPECT_EQ(ZMFGSaveAdapterNVRAMToFile(birch, saved.c_str(), 1, 3), 0);
  }
  const std::string text = zvtest::read_file(saved);
  EXPECT_THAT(text, HasSubstr("PCI subsystem vendor ID [0-65535] = " + std::to_string(kMaker) + "\r\n"));
  EXPECT_THAT(text, HasSubstr("PCI subsystem device ID [0-65535] = " + std::to_string(kSubsystem) + "\r\n"));
  EXPECT_THAT(text, HasSubstr("Identifier [\"4\"] = \"KXC \"\r\n"));

  // The board lays out no Fibre Channel NVRAM region: nothing to read.
  Capture out;
  EXPECT_EQ(ZMFGSaveAdapterNVRAMToFile(birch, dir_.file("fc.dat").c_str(), 0, 3), 36);
  EXPECT_THAT(out.take(), HasSubstr("Unable to get option rom flash layout of HBA instance"));
  EXPECT_EQ(ZMFGSaveAllAdapterNVRAMToFiles(dir_.file("fc.dat").c_str(), 0, 3), 82);
}

}  // namespace
