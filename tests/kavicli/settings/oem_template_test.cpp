// OEM templates: the tag's type, the types each chip family takes for one
// port or all, the template's place, and the overlay on an 8 Gb port that
// takes only the listed parameters.
#include "nvram_hosts.h"
#include "core/prefs.h"

namespace {

using namespace settingstest;

class OemTemplate : public NvramHost {
 protected:
  std::string template_path(const std::string& name) const { return install() + "/nvramdefs/templates/" + name; }
  static std::string shown(const std::string& name) { return "nvramdefs/templates/" + name; }
};

TEST(OemType, TagsAnyCaseAndEverythingElseIsType6) {
  const struct {
    const char* tag;
    int type;
  } cases[] = {{"EMC", 0}, {"hp", 1}, {"Ibm", 2}, {"zlvr", 3}, {"SUN", 4}, {"HPQ", 5}, {"NETAPPS", 6}, {"HPX", 6}, {"", 6}, {nullptr, 6}};
  for (const auto& c : cases) EXPECT_EQ(FindOEMType(c.tag), c.type) << (c.tag != nullptr ? c.tag : "null");
}

TEST_F(OemTemplate, EachFamilyTakesItsTypesForOnePortOrAll) {
  three();
  // Type 6 on the 8 Gb family: refused for one port, taken for all (which
  // then finds no template); the 4 Gb port refuses it either way.
  {
    Capture out;
    const int one = LoadHBAParametersFromTemplateFile(port_, 6);
    const std::string printed = out.take();
    EXPECT_EQ(one, 86);
    EXPECT_THAT(printed, HasSubstr("Incorrect OEM type. Option is unsupported with this HBA (Instance " +
                                   std::to_string(port_->DeviceNumber) + " - ZV2562-S)\n"));
  }
  {
    Capture out;
    const int all = LoadHBAParametersFromTemplateFileAllHBAs(6);
    const std::string printed = out.take();
    EXPECT_EQ(all, 86) << "the last failing port's code";
    EXPECT_THAT(printed, HasSubstr(shown("KXC2532/NETAPPS2532.DAT") + ")!\nUnable to open NVRAM template file ("));
    EXPECT_THAT(printed, HasSubstr("Incorrect OEM type. Option is unsupported with this HBA (Instance"));
  }
  // Type 0 waits for its preference; a 2312 port then looks for its file.
  SDMDevice older = *port_;
  older.DeviceChipProperty.DeviceID = 0x2312;
  struct Case {
    SDMDevice* device;
    int type, rc;
  } const before[] = {{&older, 0, 86}, {&older, 5, 84}, {port_, 5, 86}, {port_, 4, 84}};
  const auto load = [](SDMDevice* d, int type) {
    Capture out;
    const int rc = LoadHBAParametersFromTemplateFile(d, type);
    out.take();
    return rc;
  };
  for (const Case& c : before) EXPECT_EQ(load(c.device, c.type), c.rc) << c.device->DeviceChipProperty.DeviceID << " " << c.type;
  const std::string prefs = dir_.file("oem.properties");
  zvtest::write_file(prefs, "");
  char saved[sizeof g_TCLIConfigFileName];
  std::memcpy(saved, g_TCLIConfigFileName, sizeof saved);
  std::snprintf(g_TCLIConfigFileName, sizeof g_TCLIConfigFileName, "%s", prefs.c_str());
  ASSERT_EQ(TCLIPreferenceSetKeyValue("node.config.oem69.template.enable", 1), 0);
  EXPECT_EQ(load(&older, 0), 84);
  std::memcpy(g_TCLIConfigFileName, saved, sizeof saved);
  SDMDevice other = *port_;
  other.DeviceChipProperty.DeviceID = 0x2031;
  EXPECT_EQ(load(&other, 1), 61);
  EXPECT_EQ(load(nullptr, 1), 8);
}

TEST_F(OemTemplate, TheTemplateIsFoundByEitherExtension) {
  three();
  char path[256] = "";
  EXPECT_EQ(GetNVRamTemplatesDir(port_, path, 1), 1);
  zvtest::make_dirs(template_path("KXC2532"));
  zvtest::write_file(template_path("KXC2532/HP2532.DAT"), "; upper case\n");
  EXPECT_EQ(GetNVRamTemplatesDir(port_, path, 1), 0);
  EXPECT_THAT(std::string(path), HasSubstr(shown("KXC2532/HP2532.DAT")));
  zvtest::write_file(template_path("KXC2532/HP2532.dat"), "; lower case\n");
  EXPECT_EQ(GetNVRamTemplatesDir(port_, path, 1), 0);
  EXPECT_THAT(std::string(path), HasSubstr(shown("KXC2532/HP2532.dat")));
  EXPECT_EQ(GetNVRamTemplatesDir(port_, path, 99), 1) << "another type is ZLVR";
  EXPECT_THAT(std::string(path), HasSubstr("KXC2532/ZLVR2532.DAT"));
}

TEST_F(OemTemplate, TheOverlayTakesOnlyTheListedParameters) {
  three();
  ASSERT_EQ(PostVerifyHBAParameter(port_), 0);
  const Bytes current(port_->DeviceCurrentNVRAM, port_->DeviceCurrentNVRAM + 512);
  NvramLayout l = layout();
  l.bits_at = 44;  // byte 45 is completed by a bit field
  Bytes values = current;
  values[14] = static_cast<std::uint8_t>(current[14] ^ 0x21);   // execution throttle: taken
  values[45] = static_cast<std::uint8_t>(current[45] ^ 0x05);   // bit 2 taken, bit 0 kept
  values[100] = static_cast<std::uint8_t>(current[100] ^ 0xFF);  // no parameter: kept
  values[336] = static_cast<std::uint8_t>(current[336] ^ 0x10);  // maximum LUNs: taken
  zvtest::make_dirs(template_path("KXC2532"));
  zvtest::write_file(template_path("KXC2532/HP2532.dat"), dat_text(nvram_rows(l, values.data())));
  {
    Capture out;
    const int rc = LoadHBAParametersFromTemplateFile(port_, 1);
    const std::string printed = out.take();
    ASSERT_EQ(rc, 0) << printed;
    EXPECT_THAT(printed, HasSubstr("HBA Parameters update complete."));
  }
  Bytes after(512);
  ASSERT_EQ(SDGetNVRam(static_cast<int>(port_->DeviceHandle), 0, 1, after.data(), 512), SDMGT_NONE);
  EXPECT_EQ(after[14], values[14]);
  EXPECT_EQ(after[45], current[45] ^ 0x04);
  EXPECT_EQ(after[100], current[100]);
  EXPECT_EQ(after[336], values[336]);
  EXPECT_EQ(text(after.data() + 20), text(current.data() + 20)) << "the port keeps its name";
  EXPECT_EQ(word_sum(after.data(), 512), 0u);
}

// What the report says follows what the write did: a port that boots from
// the SAN is written without a reset and takes the template at its next
// reboot (said in the text and by the XML reboot element); a write whose
// read-back failed was saved, not refused.
TEST_F(OemTemplate, TheReportSaysWhatTheWriteDid) {
  constexpr std::uint64_t kReadNvram = 23;
  three();
  ASSERT_EQ(PostVerifyHBAParameter(port_), 0);
  zvtest::make_dirs(template_path("KXC2532"));
  zvtest::write_file(template_path("KXC2532/HP2532.dat"), dat_text(nvram_rows(layout(), port_->DeviceCurrentNVRAM)));
  const std::string instance = std::to_string(port_->DeviceNumber);
  const auto load = [&](int xml, std::string* printed) {
    bXmlOutPut = xml;
    Capture out;
    const int rc = LoadHBAParametersFromTemplateFile(port_, 1);
    bXmlOutPut = 0;
    *printed = out.take();
    return rc;
  };
  // The reads of a load that works; its last one is the read-back.
  std::string printed;
  const std::uint64_t before = Faults::calls(Channel::fc, kReadNvram);
  ASSERT_EQ(load(0, &printed), 0) << printed;
  const auto reads = static_cast<std::uint32_t>(Faults::calls(Channel::fc, kReadNvram) - before);
  ASSERT_GE(reads, 2u);
  Faults::set(Channel::fc, kReadNvram, {.status = 0x4, .after = reads - 1});
  EXPECT_EQ(load(0, &printed), 81);
  Faults::reset();
  EXPECT_THAT(printed, HasSubstr("Changes have been saved to HBA instance " + instance +
                                 ", but reading them back failed!"));

  // A boot port name: the adapter boots from the SAN.
  Bytes image(port_->DeviceCurrentNVRAM, port_->DeviceCurrentNVRAM + 512);
  for (int i = 0; i < 8; ++i)
    SDSetVariableValue(static_cast<int>(port_->DeviceHandle), image.data(),
                       static_cast<EnumNVRAMVar>(NVRAMVarBootNodeName0 + i), 0x21u + static_cast<std::uint32_t>(i));
  ASSERT_EQ(updateNVRam(port_, image.data(), 512, 1, 1), 0);
  EXPECT_EQ(load(0, &printed), 0);
  EXPECT_THAT(printed, HasSubstr("Changes have been saved to HBA instance " + instance + " and a reboot is required."));
  EXPECT_EQ(load(1, &printed), 0);
  EXPECT_THAT(printed, HasSubstr("<Status> 0 </Status>\n    <Reboot> 1 </Reboot>")) << printed;
}

}  // namespace
