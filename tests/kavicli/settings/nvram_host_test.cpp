// NVRAM images built from templates and saved back as text, on a simulated
// host: the serial-number and ID rules of the builders, their checksums, the
// writer's field rules, the template lookup, the reports of the saves and
// the round trip from image to file to image.
#include <algorithm>
#include <functional>

#include "save_targets.h"
#include "nvram_hosts.h"

namespace {

using namespace settingstest;

// ---- the builders

TEST_F(NvramHost, TheSerialNumberTakesThreeBytesWithItsFlagBits) {
  three();
  // The letter counts 100000 each from a = 0 and the five digits are added, and the sum must fit
  // 21 bits: u97151 is 20 * 100000 + 97151 = 2097151 = 0x1FFFFF, the largest, while u97152 gives
  // 80. The long serial counts by its last six characters: D56789 is 356789 = 0x571B5. The bytes
  // hold bits 16 to 20, then the low byte, then the middle byte, so 05 B5 71 becomes 85 B5 71 once
  // the date code adds its flag.
  struct Case {
    const char* serial;
    // A nonzero value adds 0x20 to the first serial byte, as the last row shows.
    std::int32_t multi_port;
    // Values from 525 to 9699 add 0x80 to the first serial byte; the rows with 524, 525, 9699 and
    // 9700 pin both ends of that range.
    std::int32_t date_code;
    int rc;
    std::array<std::uint8_t, 3> bytes;
  } const cases[] = {
      {"ZV27B20D56789", 0, 1234, 0, {0x85, 0xB5, 0x71}},
      {"u97151", 0, 0, 0, {0x1F, 0xFF, 0xFF}},
      {"U97151", 0, 0, 0, {0x1F, 0xFF, 0xFF}},
      {"u97152", 0, 0, 80, {}},
      {"v00000", 0, 0, 80, {}},   // outside a to u: its character code is the index
      {"a1234x", 0, 0, 80, {}},
      {"a12", 0, 0, 80, {}},
      {"a00001", 0, 524, 0, {0x00, 0x01, 0x00}},
      {"a00001", 0, 525, 0, {0x80, 0x01, 0x00}},
      {"a00001", 0, 9699, 0, {0x80, 0x01, 0x00}},
      {"a00001", 0, 9700, 0, {0x00, 0x01, 0x00}},
      {"a00001", 1, 0, 0, {0x20, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.serial) + " mp " + std::to_string(c.multi_port) + " dc " + std::to_string(c.date_code));
    // The builders take both options from this global table, not as arguments, so each case must
    // set them before it builds.
    NOVRAMProgOptionTable[1].value = c.multi_port;
    NOVRAMProgOptionTable[2].value = c.date_code;
    Bytes image;
    ASSERT_EQ(build(layout(), c.serial, 1, 0, image), c.rc);
    if (c.rc != 0) continue;
    const int at = layout().serial_at;
    EXPECT_EQ((std::array<std::uint8_t, 3>{image[at], image[at + 1], image[at + 2]}), c.bytes);
    // The multi-port option also has a byte of its own, four bytes ahead of the serial number,
    // which holds 1 or 0.
    EXPECT_EQ(image[at - 4], c.multi_port != 0 ? 1 : 0);
  }
}

TEST_F(NvramHost, ALongerSerialAreaIsClearedUpToItsLastThreeBytes) {
  three();
  NvramLayout l = layout();
  // One byte more than a serial number needs. The spare byte comes first, at 0x30, and is expected
  // to be 0 with or without a new serial number; the number itself goes to 0x31 to 0x33.
  l.serial_bytes = 4;
  // The filler is neither 0 nor part of the expected serial bytes, so a byte that was cleared,
  // kept or rewritten can be told apart.
  Bytes values(512, 0x77);
  std::memcpy(values.data(), "KXC ", 4);
  Bytes image;
  // Without the serial flag the last three keep the template's values.
  ASSERT_EQ(build(l, "", 0, 0, image, false, values.data()), 0);
  EXPECT_EQ(Bytes(image.begin() + 0x30, image.begin() + 0x34), (Bytes{0, 0x77, 0x77, 0x77}));
  ASSERT_EQ(build(l, "u97151", 1, 0, image, false, values.data()), 0);
  EXPECT_EQ(Bytes(image.begin() + 0x30, image.begin() + 0x34), (Bytes{0, 0x1F, 0xFF, 0xFF}));
}

TEST_F(NvramHost, ATemplateWithoutSerialItemsGetsNoSerialNumber) {
  three();
  NvramLayout l = layout();
  l.serial_bytes = 0;
  // The multi-port option is on as well, so a flag byte written without a serial area to belong to
  // would break the comparison with the 0x5C filler below.
  NOVRAMProgOptionTable[1].value = 1;
  Bytes values(512, 0x5C);
  std::memcpy(values.data(), "KXC ", 4);
  Bytes image;
  ASSERT_EQ(build(l, "u97151", 1, 0, image, false, values.data()), 0);
  // The image's first bytes are its identifier, not a serial number.
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 4), (Bytes{'K', 'X', 'C', ' '}));
  // 0x3C bytes from offset 4 reach up to 0x40, which covers 0x30, where the other tests find the
  // serial number, and the multi-port byte at 0x2C.
  EXPECT_EQ(Bytes(image.begin() + 4, image.begin() + 0x40), Bytes(0x3C, 0x5C));
}

TEST_F(NvramHost, AnEmptySerialTextIsReadFromTheVpd) {
  three();
  Bytes image;
  // The simulated port's VPD holds no serial number: the build cannot go on.
  EXPECT_NE(build(layout(), "", 1, 0, image), 0);
  // The replacement reader answers the SN tag alone and gives an empty text for others. It stays
  // installed until TearDown() passes a null pointer.
  zvfcmodel::set_vpd_field_read([](SDMDevice*, const char* tag, char* out, int size) {
    std::snprintf(out, static_cast<std::size_t>(size), "%s", std::string(tag) == "SN" ? "ZV27B20D56789" : "");
    return 0;
  });
  NOVRAMProgOptionTable[2].value = 1234;
  const std::string path = write_template("t/nvram.dat", nvram_rows(layout()));
  // The builder is called directly here because build() passes a private copy of the serial text,
  // and this test has to see the text that the builder writes back.
  char serial[32] = "";
  image.assign(512, 0);
  ASSERT_EQ(updateNvramBuffer(port_, path.c_str(), serial, image.data(), 512, 1, 0), 0);
  EXPECT_STREQ(serial, "ZV27B20D56789");
  // The same bytes as for this serial number and date code 1234 when the text is passed in, so
  // both sources go through one encoding.
  EXPECT_EQ(Bytes(image.begin() + 0x30, image.begin() + 0x33), (Bytes{0x85, 0xB5, 0x71}));
}

TEST_F(NvramHost, TheTemplatesSubsystemIdsMustBeTheAdapters) {
  three();
  struct Case {
    const char* what;
    std::uint16_t vendor;
    std::uint16_t device;
    int ignore;
    int global_update;
    int rc;
  } const cases[] = {
      {"the adapter's own", kMaker, kSubsystem, 0, 0, 0},
      {"another vendor", 0x1234, kSubsystem, 0, 0, 5},
      {"another device", kMaker, 0x0999, 0, 0, 5},
      {"another model, IDs ignored", 0x1234, 0x0999, 1, 0, 0},
      {"vendor 0", 0, kSubsystem, 0, 0, 5},
      {"vendor 0 for a global update", 0, kSubsystem, 0, 1, 0},
      {"vendor 0 does not excuse the device", 0, 0x0999, 0, 1, 5},
  };
  // Taken before the loop, because setting up the host may already have issued such calls; what
  // counts is that the number does not grow while images are built.
  const std::uint64_t writes = Faults::calls(Channel::fc, 22) + Faults::calls(Channel::fc, 24);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The allowance for vendor 0 hangs on this global flag, not on which builder runs: both
    // builders below are expected to give the same result for every row.
    bUpdateGlobalNVRAM = c.global_update;
    Bytes image;
    EXPECT_EQ(build(layout(c.vendor, c.device), "", 0, c.ignore, image), c.rc);
    EXPECT_EQ(build(layout(c.vendor, c.device), "", 0, c.ignore, image, true), c.rc);
  }
  EXPECT_EQ(Faults::calls(Channel::fc, 22) + Faults::calls(Channel::fc, 24), writes) << "a builder wrote";
  // Without a device the result is 8, even though the serial text and the image buffer are null
  // too.
  EXPECT_EQ(updateNvramBuffer(nullptr, "x", nullptr, nullptr, 512, 0, 0), 8);
}

TEST_F(NvramHost, ChecksumsMakeTheImageSumToZero) {
  three();
  Bytes values(512);
  // 37 is odd, so the pattern runs through all 256 byte values before it repeats, and a byte
  // copied to the wrong place is unlikely to match by chance.
  for (int i = 0; i < 512; ++i) values[i] = static_cast<std::uint8_t>(i * 37 + 5);
  Bytes image;
  ASSERT_EQ(build(layout(), "", 0, 0, image, false, values.data()), 0);
  EXPECT_EQ(word_sum(image.data(), 512), 0u);
  // The balance must come from the checksum field alone: a stretch in the middle of the image
  // still has the template's values.
  EXPECT_EQ(Bytes(image.begin() + 0x50, image.begin() + 0x60), Bytes(values.begin() + 0x50, values.begin() + 0x60));
  ASSERT_EQ(build(layout(), "", 0, 0, image, true, values.data()), 0);
  EXPECT_EQ(word_sum(image.data(), 512), 0u);

  // A 256-byte image: one byte, the last, makes every byte sum to 0.
  NvramLayout small = layout();
  // At this size the rule changes from 32-bit words to single bytes.
  small.size = 256;
  for (bool global : {false, true}) {
    ASSERT_EQ(build(small, "", 0, 0, image, global, values.data()), 0);
    unsigned sum = 0;
    for (std::uint8_t b : image) sum += b;
    EXPECT_EQ(sum & 0xFF, 0u);
    // The byte just before the checksum keeps the template's value, which shows that the checksum
    // takes one byte here and not a whole word.
    EXPECT_EQ(image[254], values[254]);
  }

  // Without a checksum item a 512-byte image, or a global one, has no place
  // for it; a 256-byte port image keeps it in its last byte.
  for (int size : {512, 256}) {
    NvramLayout l = layout();
    l.size = size;
    std::vector<Row> rows = nvram_rows(l, values.data());
    // The checksum rows are renamed and not removed, so they still take up their bytes and the
    // image keeps its full size. A missing row would make the template too short, which is a
    // different error.
    for (Row& r : rows)
      if (r.label.find("checksum") != std::string::npos) r.label = "Reserved field";
    const std::string path = write_template("t/nosum.dat", rows);
    image.assign(static_cast<std::size_t>(size), 0);
    // The port builder gives 15 for 512 bytes and 0 for 256, while the global builder on the next
    // line gives 15 for both sizes.
    EXPECT_EQ(updateNvramBuffer(port_, path.c_str(), nullptr, image.data(), size, 0, 0), size == 512 ? 15 : 0);
    EXPECT_EQ(updateGlobalNvramBuffer(port_, path.c_str(), nullptr, image.data(), size, 0, 0), 15);
  }
}

// ---- the save

class NvramSave : public NvramHost {
 protected:
  // The writer's output for a template over a 512-byte image, over a file
  // that held kEarlier: a dump that ends leaves that file as it was.
  static constexpr const char* kEarlier = "an earlier save\r\n";
  // Both files are written afresh on each call, so cases do not depend on each other. out is what
  // the output file holds afterwards, which is kEarlier when the dump failed. With defaultTemplate
  // at 1 the subsystem ID check is skipped, so short templates without ID fields can be used.
  int dump(const std::string& text, const Bytes& image, std::string& out, int defaultTemplate = 1) {
    const std::string in = dir_.file("dump.dat");
    const std::string saved = dir_.file("dump.out");
    zvtest::write_file(in, text);
    zvtest::write_file(saved, kEarlier);
    Bytes held = image;
    // Cases list just the leading bytes that matter; the rest of the 512 are zeros, which text
    // fields show as blanks and numeric fields as 0.
    held.resize(512, 0);
    Capture quiet;
    const int rc = DumpNVRAMtoFile(held.data(), in.c_str(), saved.c_str(), kSubsystem, kMaker, defaultTemplate);
    out = zvtest::read_file(saved);
    return rc;
  }
};

TEST_F(NvramSave, FieldLinesTakeTheirValueFromTheImage) {
  // Fields are taken from the image one after another, and the upper end of a numeric range sets
  // the width: 0-1 takes one bit, 0-125 seven bits, 0-255 a byte and 0-65535 two bytes. For 0xA5,
  // binary 10100101, F0 to F7 read 1 0 1 0 0 1 0 1 from bit 0 up, and Throttle then reads the next
  // byte, 0x3C = 60.
  struct Case {
    const char* what;
    std::string in;
    Bytes image;
    int rc;
    std::string out;
  } const cases[] = {
      {"a 7-bit field", "Hard loop ID [0-125] = 0\r\n", {101}, 0, "Hard loop ID [0-125] = 101\r\n"},
      {"bit fields from bit 0 upward, then a byte",
       "F0 [0-1] = 0\r\nF1 [0-1] = 0\r\nF2 [0-1] = 0\r\nF3 [0-1] = 0\r\nF4 [0-1] = 0\r\nF5 [0-1] = 0\r\n"
       "F6 [0-1] = 0\r\nF7 [0-1] = 0\r\nThrottle [0-255] = 0\r\n",
       {0xA5, 0x3C}, 0,
       "F0 [0-1] = 1\r\nF1 [0-1] = 0\r\nF2 [0-1] = 1\r\nF3 [0-1] = 0\r\nF4 [0-1] = 0\r\nF5 [0-1] = 1\r\n"
       "F6 [0-1] = 0\r\nF7 [0-1] = 1\r\nThrottle [0-255] = 60\r\n"},
      {"a little-endian word", "Frame size [0-65535] = 0\r\n", {0x34, 0x12}, 0, "Frame size [0-65535] = 4660\r\n"},
      {"text with zeros after it", "Model [\"8\"] = \"\"\r\n", {'A', 'B', 'C'}, 0, "Model [\"8\"] = \"ABC     \"\r\n"},
      {"text with a zero first byte", "Model [\"8\"] = \"\"\r\n", {0, 'B'}, 0, "Model [\"8\"] = \"        \"\r\n"},
      {"40 declared characters: 32 shown, 40 skipped", "Long [\"40\"] = \"\"\r\nAfter [0-255] = 0\r\n",
       [] {
         // The 9 sits at offset 40, right behind the declared characters. Had the reader moved on
         // by the 32 characters it shows, After would read an x, which is 120.
         Bytes b(41, 'x');
         b[40] = 9;
         return b;
       }(),
       0, "Long [\"40\"] = \"" + std::string(32, 'x') + "\"\r\nAfter [0-255] = 9\r\n"},
      {"comments and blank lines are copied", "  ; note\r\n\r\nA [0-255] = 0\r\n", {7}, 0,
       "; note\r\n\r\nA [0-255] = 7\r\n"},
      {"a range of 1-1 ends the dump", "A [0-255] = 0\r\nB [1-1] = 1\r\nC [0-255] = 0\r\n", {7}, 15, kEarlier},
      {"'0 - 255' is a text field to the writer", "Frame [0 - 255] = 7\r\n", {7}, 0,
       "Frame [0 - 255] = 7\r\n \"\"\r\n"},
      {"a quote in the label makes a text field", "Say \"hi\" [0-255] = 5\r\n", {'Q'}, 0,
       "Say \"hi\" [0-255] = \"\"\r\n"},
      {"a digit and '-' in the label make a numeric field", "Port 1-2 [\"4\"] = \"ab\"\r\n", {3}, 0,
       "Port 1-2 [\"4\"] = 3\r\n"},
      {"a value without digits ends the dump", "A [0-255] = x\r\n", {7}, 15, kEarlier},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    EXPECT_EQ(dump(c.in, c.image, out), c.rc);
    // In the failing rows the first field could be written, yet the output must still be the
    // earlier text: a partly finished dump does not reach the file.
    EXPECT_EQ(out, c.out);
  }
}

TEST_F(NvramSave, AFieldPastTheImageEndsTheDump) {
  // Text fields advance 80 bytes at most, whatever they declare: six of
  // them and sixteen words fill the 512 bytes, one more byte is past them.
  std::string text, expected;
  // Six text fields of 80 bytes make 480, and sixteen two-byte words add 32, which ends exactly at
  // 512.
  for (int i = 0; i < 6; ++i) {
    text += "Text [\"500\"] = \"\"\r\n";
    // The image has 32 letters, all of which the first field shows. The second field starts at
    // offset 80, among the zeros, so it and the later ones are blank.
    expected += "Text [\"500\"] = \"" + std::string(32, i == 0 ? 'a' : ' ') + "\"\r\n";
  }
  for (int i = 0; i < 16; ++i) {
    text += "Word [0-65535] = 0\r\n";
    expected += "Word [0-65535] = 0\r\n";
  }
  std::string out;
  // The extra field would be read at offset 512. The same text without it succeeds below, so a
  // template that fills the image exactly is accepted.
  EXPECT_EQ(dump(text + "Last [0-255] = 0\r\n", Bytes(32, 'a'), out), 15);
  EXPECT_EQ(out, kEarlier);
  EXPECT_EQ(dump(text, Bytes(32, 'a'), out), 0);
  EXPECT_EQ(out, expected);
}

TEST_F(NvramSave, TheImagesSubsystemIdsMustBeTheTemplates) {
  std::string out;
  const std::string text = "PCI subsystem vendor ID [0-65535] = 4660\r\nA [0-255] = 0\r\n";
  // Image and template line both hold 4660, which is 0x1234, but dump() hands the writer kMaker as
  // the vendor, and that is the ID the image does not match.
  EXPECT_EQ(dump(text, {0x34, 0x12, 7}, out, 0), 15);
  EXPECT_EQ(out, kEarlier);
  EXPECT_EQ(dump(text, {0x34, 0x12, 7}, out, 1), 0) << "a default template is not checked";
  EXPECT_EQ(out, "PCI subsystem vendor ID [0-65535] = 4660\r\nA [0-255] = 7\r\n");
}

TEST_F(NvramSave, TheTemplateIsTheAdaptersOwnOrTheDefault) {
  // For kMaker the folder name has the subsystem device ID alone; for another vendor the vendor ID
  // goes in front. Vendor 0x1235 has no folder of its own and falls back to the default one.
  write_template("x0141/nvram25.dat", {{"A", "0-255", "1"}});
  write_template("x1234x0141/nvram25.dat", {{"A", "0-255", "1"}});
  // The PCI device ID picks the file name and the two subsystem IDs pick the folder. Result 0
  // means the adapter's own template was found and 1 means the default path was given; no default
  // file is created here, so that path is returned without the file being there.
  struct Case {
    std::uint16_t device_id;
    std::uint16_t vendor;
    int rc;
    const char* path;
  } const cases[] = {
      {0x2532, kMaker, 0, "x0141/nvram25.dat"},
      {0x2532, 0x1234, 0, "x1234x0141/nvram25.dat"},
      {0x2532, 0x1235, 1, "default/nvram25.dat"},
      {0x5422, kMaker, 1, "default/nvram24a.dat"},
      {0x2432, kMaker, 1, "default/nvram24b.dat"},
      {0x8031, kMaker, 1, "default/nvram83fe.dat"},
      {0x2071, kMaker, 1, "default/nvram20fc.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SDMDevice d = synthetic(1, c.device_id, c.vendor, kSubsystem, "SN", "00:00:01", 0);
    char path[4096];
    EXPECT_EQ(FindNVRAMDir(&d, path, sizeof path, kSubsystem, c.vendor), c.rc);
    // Both sides are normalised, so doubled separators or dots in the returned path do not matter.
    EXPECT_EQ(std::filesystem::path(path).lexically_normal(),
              std::filesystem::path(install() + "/nvramdefs/" + c.path).lexically_normal());
  }
}

TEST_F(NvramSave, ASavedFileBuildsTheSameImageAgain) {
  three();
  // A port image with something in every byte.
  std::uint8_t* image = port_->DeviceCurrentNVRAM;
  // The first four bytes are left as they are, since they hold the image's identifier.
  for (int i = 4; i < 512; ++i) image[i] = static_cast<std::uint8_t>(i * 37 + 5);
  const int handle = static_cast<int>(port_->DeviceHandle);
  // The pattern has just overwritten the subsystem IDs. They must be the adapter's again, because
  // the builder compares them with the adapter and would refuse the saved file with 5.
  ASSERT_EQ(SDSetVariableValue(handle, image, NVRAMVarSubSystemVendorID1, kMaker), SDMGT_NONE);
  ASSERT_EQ(SDSetVariableValue(handle, image, NVRAMVarSubSystemDeviceID1, kSubsystem), SDMGT_NONE);
  write_template("x0141/nvram25.dat", nvram_rows(layout()));

  const std::string saved = dir_.file("saved.dat");
  {
    Capture out;
    EXPECT_EQ(SaveSingleAdapterNVRAMToFile(port_, saved.c_str()), 0);
    const std::string printed = out.take();
    EXPECT_THAT(printed, HasSubstr("Saving current HBA Parameters of HBA " + std::to_string(port_->DeviceNumber) +
                                   " to file " + saved + "..."));
    EXPECT_THAT(printed, HasSubstr("HBA Parameters saved successfully (HBA instance " +
                                   std::to_string(port_->DeviceNumber) + " - " + saved + ")."));
  }
  Bytes rebuilt(512);
  char serial[32] = "";
  // The serial flag is 0, so the serial bytes must come out of the saved file like any other
  // field.
  ASSERT_EQ(updateNvramBuffer(port_, saved.c_str(), serial, rebuilt.data(), 512, 0, 0), 0);
  // The last four bytes are left out: the pattern put no valid checksum there, while the builder
  // computes one, which the word sum on the next line checks.
  EXPECT_EQ(Bytes(rebuilt.begin(), rebuilt.begin() + 508), Bytes(image, image + 508));
  EXPECT_EQ(word_sum(rebuilt.data(), 512), 0u);
}

TEST_F(NvramSave, OnePortsReportNamesWhatWentWrong) {
  three();
  struct Case {
    const char* what;
    // Runs inside the loop, just before the save. The order of the rows matters: the case without
    // a template must come before those that write one, and each later row replaces the file of
    // the row before it.
    std::function<void()> arrange;
    SDMDevice* device;
    int rc;
    std::string text;
  };
  // A changed copy, so the port in the engine's list stays a physical one for the other cases.
  SDMDevice virtual_port = *port_;
  virtual_port.DeviceNodeProperty.InterfaceType = 3;
  const std::string saved = dir_.file("one.dat");
  const std::string instance = std::to_string(port_->DeviceNumber);
  const Case cases[] = {
      {"no port", [] {}, nullptr, 8, "No compatible HBA(s) found in current system !"},
      {"a virtual port", [] {}, &virtual_port, 286, "Ignored virtual HBA (21-00-02-5A-1E-61-00-00)!"},
      {"no template", [] {}, port_, 1, "Cannot open default/template file!"},
      {"another adapter's template", [&] { write_template("x0141/nvram25.dat", nvram_rows(layout(kMaker, 0x77))); },
       port_, 5,
       "Unable to save current NVRAM of HBA instance " + instance + " - ZV2562"},
      {"a short template", [&] { write_template("x0141/nvram25.dat", {{"A", "0-255", "1"}}); }, port_, 6,
       "NVRAM file must be 256 or 512 bytes!"},
      {"an output that cannot be made", [&] { write_template("x0141/nvram25.dat", nvram_rows(layout())); }, port_, 1,
       "Unable to open file '"},
  };
  // The folders in this path do not exist, so the output file cannot be created.
  const std::string unmade = dir_.file("no/such/dir.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    Capture out;
    const bool output = std::string(c.what) == "an output that cannot be made";
    EXPECT_EQ(SaveSingleAdapterNVRAMToFile(c.device, output ? unmade.c_str() : saved.c_str()), c.rc);
    const std::string printed = out.take();
    EXPECT_THAT(printed, HasSubstr(c.text));
    // The file that could not be written is named, never the template.
    if (output) {
      EXPECT_THAT(printed, HasSubstr("Unable to save current HBA Parameters of this HBA (Instance " + instance +
                                     ") to " + unmade + "!"));
      EXPECT_THAT(printed, ::testing::Not(HasSubstr("template")));
    }
  }
}

TEST_F(NvramSave, ASaveThatCannotBeWrittenWholeKeepsTheOldFile) {
  three();
  write_template("x0141/nvram25.dat", nvram_rows(layout()));
  // Supplies the target paths and, through expect_untouched(), the check after the loop that the
  // failed saves left them alone.
  const zvtest::SaveTargets files(dir_.path(), ".dat");
  const std::string& linked = files.linked;
  const std::string& earlier = files.earlier;
  struct Case {
    const char* what;
    std::function<int()> run;
    const char* text;
  };
  const Case cases[] = {
      {"a link to another file", [&] { return SaveSingleAdapterNVRAMToFile(port_, linked.c_str()); },
       "Unable to open file '"},
      {"a device", [&] { return SaveSingleAdapterNVRAMToFile(port_, "/dev/full"); }, "Unable to open file '"},
      // The saved file is far larger than the limit lets a file grow.
      {"a file size limit",
       [&] {
         // The limit applies just while the inner save runs. The file opens and the failure comes
         // during writing, hence the different message from the two rows above.
         return zvtest::with_file_size_limit(512, [&] { return SaveSingleAdapterNVRAMToFile(port_, earlier.c_str()); });
       },
       "Unable to write file '"},
  };
  for (const Case& c : cases) {
    Capture out;
    EXPECT_EQ(c.run(), 1) << c.what;
    const std::string printed = out.take();
    EXPECT_THAT(printed, HasSubstr(c.text)) << c.what;
    EXPECT_THAT(printed, HasSubstr("Unable to save current HBA Parameters of this HBA")) << c.what;
    // An output failure also returns 1, the same code as a missing template, so the text is what
    // tells the user which file was at fault.
    EXPECT_THAT(printed, ::testing::Not(HasSubstr("Cannot open default/template file!"))) << c.what;
  }
  files.expect_untouched();
  // Nothing is left beside the files either.
  std::size_t entries = 0;
  // Counts names that begin with earlier.dat, so a temporary file named after the target with
  // something appended would raise the count above the one expected.
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    if (e.path().filename().string().rfind("earlier.dat", 0) == 0) ++entries;
  EXPECT_EQ(entries, 1u);
}

// The XML callbacks capture nothing, so they record into a global. It outlives a test, and each
// test must clear it before it starts to record.
std::vector<std::string> g_xml;
int g_enters = 0;

// Each status becomes one string of status, message, header flag and footer flag: 011 is status 0
// without a message, with both header and footer. A null message adds nothing, and the two unnamed
// numbers are not recorded.
const zvsettings::SaveXmlCalls kRecordXml = {
    .main_header = [] { return g_xml.push_back("header"), 0; },
    .status_message =
        [](int status, const char* message, int, int header, int footer) {
          g_xml.push_back(std::to_string(status) + (message != nullptr ? message : "") + std::to_string(header) +
                          std::to_string(footer));
          return 0;
        },
};

TEST_F(NvramSave, InXmlOnePortsReportIsAWholeStatusDocument) {
  three();
  write_template("x0141/nvram25.dat", nvram_rows(layout()));
  bXmlOutPut = 1;
  g_xml.clear();
  zvsettings::set_save_xml_calls(&kRecordXml);
  Capture out;
  EXPECT_EQ(SaveSingleAdapterNVRAMToFile(port_, dir_.file("x.dat").c_str()), 0);
  EXPECT_EQ(SaveSingleAdapterNVRAMToFile(port_, dir_.file("no/such/x.dat").c_str()), 1);
  // Both flags are 1 in the success and in the failure, so each report opens and closes its own
  // document, and no separate main header call is seen.
  EXPECT_EQ(g_xml, (std::vector<std::string>{"011", "1Unable to save current HBA Parameters of this HBA (Instance " +
                                                         std::to_string(port_->DeviceNumber) + ") to " +
                                                         dir_.file("no/such/x.dat") + "!11"}));
  EXPECT_THAT(out.take(), ::testing::Not(HasSubstr("Saving current HBA Parameters")));
}

TEST_F(NvramSave, AllPortsAreSavedBesideTheGivenName) {
  three();
  write_template("x0141/nvram25.dat", nvram_rows(layout()));
  write_template("x0142/nvram24.dat", nvram_rows(layout(kMaker, ThreePorts::kSubsystem[2])));
  // Adapter data never leaves the folder of the given name.
  SDMDevice* third = listed(text(wwn(ThreePorts::kWwpn[2]).data()));
  // In the file name the leading dot and both slashes turn into underscores, so ../up/x becomes
  // _._up_x and cannot lead to another folder.
  std::snprintf(reinterpret_cast<char*>(third->DeviceNodeProperty.SerialNumber), 32, "%s", "../up/x");
  const std::string folder = dir_.file("all");
  zvtest::make_dirs(folder);
  // Menu mode makes the save pause after a port. The replacement keystroke function counts the
  // pauses and returns at once, so the test does not wait for input.
  bMenu = 1;
  g_enters = 0;
  zvcli::set_enter_keystroke([] { return ++g_enters, 0; });
  {
    Capture out;
    EXPECT_EQ(SaveAllHBAsNVRAMToFile((folder + "/hba.dat").c_str()), 0);
    const std::string printed = out.take();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '<'), 3) << printed;  // one pause per port
  }
  EXPECT_EQ(g_enters, 3);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so both lists of names are sorted before they
  // are compared.
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected;
  for (SDMDevice* d : engine()) {
    const std::string serial = d == third ? "_._up_x" : ThreePorts::kSerial[0];
    // The file name is the device number, the serial number and the given name, joined by
    // underscores. The number keeps ports apart that share a serial number, as the first two do
    // here.
    expected.push_back(std::to_string(d->DeviceNumber) + "_" + serial + "_hba.dat");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);

  // In XML the document ends with the last port's status.
  bXmlOutPut = 1;
  bMenu = 0;
  g_xml.clear();
  zvsettings::set_save_xml_calls(&kRecordXml);
  EXPECT_EQ(SaveAllHBAsNVRAMToFile((folder + "/hba.dat").c_str()), 0);
  // Three ports are saved but one status is recorded: it has no header, since the main header call
  // came first, and it carries the footer that closes the document.
  EXPECT_EQ(g_xml, (std::vector<std::string>{"header", "001"}));
  FreeMyDeviceList(0);
  g_xml.clear();
  // With no devices the main header is not sent; the single error status brings its own header and
  // footer. The XML status is 1 although the function returns 8.
  EXPECT_EQ(SaveAllHBAsNVRAMToFile((folder + "/hba.dat").c_str()), 8);
  EXPECT_EQ(g_xml, (std::vector<std::string>{"1No compatible HBA(s) found in current system !11"}));
}

TEST_F(NvramSave, AllPortsWalkKeepsAnEarlierPortsFailure) {
  three();
  write_template("x0141/nvram25.dat", nvram_rows(layout()));
  write_template("x0142/nvram24.dat", nvram_rows(layout(kMaker, ThreePorts::kSubsystem[2])));
  const std::string folder = dir_.file("all");
  // A folder where the first port's file goes: its save fails, the later
  // ports' saves succeed.
  SDMDevice* first = GetMyDeviceList()->firstDevice;
  char serial[64] = "";
  // Read through the engine, because the blocked path must match the name that the save will build
  // for this port.
  GetAdapterSerialNoFromAPIs(first, serial);
  const std::string blocked = folder + "/" + std::to_string(first->DeviceNumber) + "_" + serial + "_hba.dat";
  // A directory with the output file's name cannot be replaced by a file, so this one save fails
  // while the folder around it stays writable for the other ports.
  zvtest::make_dirs(blocked);
  Capture out;
  // The last port succeeds, so a result taken from the last save alone would be 0 here.
  EXPECT_NE(SaveAllHBAsNVRAMToFile((folder + "/hba.dat").c_str()), 0);
  const std::string printed = out.take();
  EXPECT_THAT(printed, HasSubstr("Unable to save current HBA Parameters of this HBA (Instance " +
                                 std::to_string(first->DeviceNumber) + ")"));
  EXPECT_THAT(printed, HasSubstr("HBA Parameters saved successfully"));
}

// ---- manufacturing mode

TEST_F(NvramSave, ManufacturingSavesOnlyBirchFamilyPorts) {
  three();
  // Setting up the ports may have logged flash accesses; clearing the log makes the later
  // emptiness check speak for the four calls below.
  zvsim::DriverLog::clear();
  Capture out;
  EXPECT_EQ(ZMFGSaveAdapterNVRAMToFile(port_, dir_.file("m.dat").c_str(), 0, 2), 8);
  EXPECT_EQ(ZMFGSaveAdapterNVRAMToFile(port_, dir_.file("m.dat").c_str(), 0, 3), 8) << "chip family 12";
  EXPECT_EQ(ZMFGSaveAdapterNVRAMToFile(nullptr, dir_.file("m.dat").c_str(), 0, 3), 8);
  EXPECT_EQ(ZMFGSaveAllAdapterNVRAMToFiles(dir_.file("m.dat").c_str(), 0, 3), 8);
  EXPECT_TRUE(zvsim::DriverLog::flash().empty()) << "nothing read";
  // A refused port must not leave even an empty output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("m.dat")));
  EXPECT_THAT(out.take(), HasSubstr("Unable to locate the specified HBA!"));
}

}  // namespace
