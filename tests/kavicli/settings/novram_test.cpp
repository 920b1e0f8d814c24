// NOVRAM programming: the serial number check and the programming options,
// a port programmed from its adapter's template, and the name edits.
#include "nvram_hosts.h"

namespace {

using namespace settingstest;

// Drives NOVRAM programming through global state. Checking a serial number stores its value in
// entry 0 of the option table and its date code in entry 2, while entry 1 holds the multi-port
// option. Programming a port takes no serial number as an argument, so a test has to validate one
// first. The fixture resets the serial text and entry 0 around each test because they outlive it.
class Novram : public NvramHost {
 protected:
  void SetUp() override {
    NvramHost::SetUp();
    serialNumber[0] = '\0';
    NOVRAMProgOptionTable[0].value = 12345;
  }
  void TearDown() override {
    NOVRAMProgOptionTable[0].value = 12345;
    serialNumber[0] = '\0';
    NvramHost::TearDown();
  }
};

// A letter of either case counts from 0 for a to 20 for u, and the value is that index times
// 100000 plus the five digits. B00042 gives 100042, and u97151 gives 2097151, the most that 21
// bits hold, so u97152 is refused. A date code that is no number, as in x600, is stored as 0 and
// not refused.
TEST_F(Novram, SerialNumbersAreCheckedAndTheirOptionsStored) {
  struct Case {
    const char* serial;
    int rc;
    std::int32_t value, dateCode;
    const char* text;
  } const cases[] = {
      {"ABC1234a0000", 1, 12345, 0, ""},
      {"ABC1234a000000", 2, 12345, 0, ""},
      {"ABC1234V00001", 3, 12345, 0, ""},
      {"ABC1234b0x001", 4, 12345, 0, ""},
      {"ABC1234u97152", 5, 12345, 0, ""},
      {"ABC1234u97151", 0, 0x1FFFFF, 1234, "u97151"},
      {"ABC0600B00042", 0, 100042, 600, "B00042"},
      {"ABCx600a00007", 0, 7, 0, "a00007"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    // 12345 marks the entry as untouched: the refused rows expect it back, so a value stored
    // before the refusal would show.
    NOVRAMProgOptionTable[0].value = 12345;
    NOVRAMProgOptionTable[2].value = 0;
    serialNumber[0] = '\0';
    // The check writes into its argument, so each literal is copied to a writable buffer first.
    char text[32];
    std::snprintf(text, sizeof text, "%s", c.serial);
    EXPECT_EQ(validateSerialNumber(text), c.rc);
    EXPECT_EQ(NOVRAMProgOptionTable[0].value, c.value);
    EXPECT_EQ(NOVRAMProgOptionTable[2].value, c.dateCode);
    if (c.rc == 0) {
      EXPECT_STREQ(serialNumber, c.text);
      EXPECT_LE(text[7], 20) << "the letter became its index";
    }
  }
  EXPECT_EQ(validateSerialNumber(nullptr), -1);

  // The options by name or alias, any case.
  EXPECT_EQ(addOptionForProgrammingNOVRAM("mp", 1), 0);
  EXPECT_EQ(NOVRAMProgOptionTable[1].value, 1);
  EXPECT_EQ(addOptionForProgrammingNOVRAM("MULTIPORT", 0), 0);
  EXPECT_EQ(NOVRAMProgOptionTable[1].value, 0);
  EXPECT_EQ(addOptionForProgrammingNOVRAM("Speed", 4), 60);
  // The unknown name changed nothing: 7 is still the value from the last row, a00007.
  EXPECT_EQ(NOVRAMProgOptionTable[0].value, 7);
  EXPECT_EQ(NOVRAMProgOptionTable[1].value, 0);
}

TEST_F(Novram, APortIsProgrammedFromItsAdaptersTemplateOnly) {
  three();
  char serial[32] = "ABC0600u00042";
  ASSERT_EQ(validateSerialNumber(serial), 0);
  ASSERT_EQ(addOptionForProgrammingNOVRAM("MP", 1), 0);
  const NvramLayout l = layout();
  write_template("x0141/nvram25.dat", nvram_rows(l));
  {
    Capture out;
    EXPECT_EQ(programAdapterNOVRAM(port_, 0), 0);
    const std::string printed = out.take();
    EXPECT_THAT(printed, HasSubstr("Updating HBA Parameters on HBA instance " + std::to_string(port_->DeviceNumber) +
                                   " - ZV2562-S. Please wait..."));
    EXPECT_THAT(printed, HasSubstr("HBA Parameters update complete. Changes have been saved to HBA instance"));
  }
  Bytes image(512);
  ASSERT_EQ(SDGetNVRam(static_cast<int>(port_->DeviceHandle), 0, 1, image.data(), 512), SDMGT_NONE);
  // 2000042 is 0x1E84AA. Its top five bits go first with the two flags above them, giving 0xBE,
  // then the low byte 0xAA and last the middle byte 0x84.
  const std::uint32_t value = 20 * 100000 + 42;
  EXPECT_EQ(image[l.serial_at], ((value >> 16) & 0x1F) | 1 << 5 | 1 << 7) << "multi-port and date-code bits";
  EXPECT_EQ(image[l.serial_at + 1], value & 0xFF);
  EXPECT_EQ(image[l.serial_at + 2], (value >> 8) & 0xFF);

  // Only the default template: nothing is programmed.
  std::filesystem::remove(install() + "/nvramdefs/x0141/nvram25.dat");
  // The same rows are refused as a fallback from this directory, so it is the template's place
  // that fails and not its content.
  write_template("default/nvram25.dat", nvram_rows(l));
  Capture out;
  EXPECT_EQ(programAdapterNOVRAM(port_, 0), 84);
  EXPECT_THAT(out.take(), HasSubstr("Failed to program HBA parameters (Instance " +
                                    std::to_string(port_->DeviceNumber) + ")!"));
  EXPECT_EQ(loadModifiedNVRAMToHBA(nullptr, 0), 8);
  Capture none;
  EXPECT_EQ(programAdapterNOVRAM(nullptr, 0), 8);
  EXPECT_THAT(none.take(), HasSubstr("No compatible HBA(s) found in current system !"));
}

// What the report says follows what the write did: a port that boots from
// the SAN is programmed without a reset and takes the new NVRAM at its next
// reboot (said in the text and by the XML reboot element); a write whose
// read-back failed was saved, not refused.
TEST_F(Novram, TheReportSaysWhatTheWriteDid) {
  constexpr std::uint64_t kReadNvram = 23;
  three();
  char serial[32] = "ABC0600u00042";
  ASSERT_EQ(validateSerialNumber(serial), 0);
  write_template("x0141/nvram25.dat", nvram_rows(layout()));
  const std::string instance = std::to_string(port_->DeviceNumber);
  const auto program = [&](int xml, std::string* printed) {
    bXmlOutPut = xml;
    Capture out;
    const int rc = programAdapterNOVRAM(port_, 0);
    bXmlOutPut = 0;
    *printed = out.take();
    return rc;
  };
  // The reads of a programming that works; its last one is the read-back.
  std::string printed;
  const std::uint64_t before = Faults::calls(Channel::fc, kReadNvram);
  ASSERT_EQ(program(0, &printed), 0) << printed;
  // The count picks the read to fail: of n reads the first n - 1 pass and the last one fails. With
  // fewer than two there would be no separate read-back, and at zero the unsigned subtraction
  // would wrap.
  const auto reads = static_cast<std::uint32_t>(Faults::calls(Channel::fc, kReadNvram) - before);
  ASSERT_GE(reads, 2u);
  Faults::set(Channel::fc, kReadNvram, {.status = 0x4, .after = reads - 1});
  EXPECT_EQ(program(0, &printed), 81);
  Faults::reset();
  EXPECT_THAT(printed, HasSubstr("Changes have been saved to HBA instance " + instance +
                                 ", but reading them back failed!"));
  EXPECT_THAT(printed, ::testing::Not(HasSubstr("Failed to program HBA parameters")));

  // A boot port name: the adapter boots from the SAN. The programmed image
  // keeps the port's boot settings only with preserve option 0, so the boot
  // name is set again before each programming.
  const auto boots = [&] {
    // Starts from the current NVRAM and sets just the boot name, to the bytes 0x21 to 0x28. A
    // failed assertion in here leaves the lambda, not the test.
    Bytes image(port_->DeviceCurrentNVRAM, port_->DeviceCurrentNVRAM + 512);
    for (int i = 0; i < 8; ++i)
      SDSetVariableValue(static_cast<int>(port_->DeviceHandle), image.data(),
                         static_cast<EnumNVRAMVar>(NVRAMVarBootNodeName0 + i), 0x21u + static_cast<std::uint32_t>(i));
    ASSERT_EQ(updateNVRam(port_, image.data(), 512, 1, 1), 0);
  };
  boots();
  EXPECT_EQ(program(0, &printed), 0);
  EXPECT_THAT(printed, HasSubstr("Changes have been saved to HBA instance " + instance + " and a reboot is required."));
  boots();
  EXPECT_EQ(program(1, &printed), 0);
  // One string spans both elements, so the write must report success and ask for the reboot right
  // after it.
  EXPECT_THAT(printed, HasSubstr("<Status> 0 </Status>\n    <Reboot> 1 </Reboot>")) << printed;
}

TEST_F(Novram, TheNameEditsTouchOnlyThePortNameAndAnOwnNodeName) {
  three();
  Bytes image(port_->DeviceCurrentNVRAM, port_->DeviceCurrentNVRAM + 512);
  const Bytes before = image;
  NOVRAMProgOptionTable[1].value = 1;
  ASSERT_EQ(updateNOVRAMBuffer(port_, image.data(), 0x1FFFFF, 600), 0);
  EXPECT_EQ(image[21], 1) << "the port byte of a multi-port adapter";
  EXPECT_EQ(image[25], 0x1F | 1 << 5 | 1 << 7);
  EXPECT_EQ(image[26], 0xFF);
  EXPECT_EQ(image[27], 0xFF);
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 20), Bytes(before.begin(), before.begin() + 20));
  // Bytes 20 to 27 are the port name's field. The unchanged tail includes the checksum word at
  // 508, so this edit does not seal the image.
  EXPECT_EQ(Bytes(image.begin() + 28, image.end()), Bytes(before.begin() + 28, before.end()));
  EXPECT_EQ(updateNOVRAMBuffer(nullptr, image.data(), 1, 1), 8);

  const std::uint8_t node[8] = {0x20, 0, 1, 2, 3, 4, 5, 6};
  const std::uint8_t port[8] = {0x21, 0, 1, 2, 3, 4, 5, 6};
  for (bool own : {false, true}) {
    SCOPED_TRACE(own);
    // The port and the image start with opposite values of bit 0x40, so the result is right only
    // if the bit is copied: with own false the image goes from 0x40 to 0.
    port_->DeviceInitialNVRAM[10] = static_cast<std::uint8_t>(own ? 0x40 : 0);
    image = before;
    image[10] = static_cast<std::uint8_t>(own ? 0 : 0x40);
    ASSERT_EQ(UpdateNVRAMPortNameAndNodeName(port_, image.data(), node, port), 0);
    EXPECT_EQ(image[10] & 0x40, own ? 0x40 : 0) << "taken from the port";
    EXPECT_EQ(text(image.data() + 20), text(port));
    const int handle = static_cast<int>(port_->DeviceHandle);
    std::uint8_t stored[8];
    for (int i = 0; i < 8; ++i)
      stored[i] = static_cast<std::uint8_t>(
          SDGetVariableValue(handle, image.data(), static_cast<EnumNVRAMVar>(NVRAMVarNodeName0 + i)));
    // The node name is stored only when the port has the bit set; otherwise what the image holds
    // still differs from it.
    EXPECT_EQ(text(stored) == text(node), own);
  }
}

}  // namespace
