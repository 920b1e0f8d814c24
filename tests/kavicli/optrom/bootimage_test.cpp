// The engine's per-image boot-code operations over built images, and the
// single-image BIOS update and BIOS save of the oldest chips on port records
// the library does not open: a stand-in driver for the file and patch steps,
// the library itself for its failure text.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cli/request.h"
#include "engine_hosts.h"
#include "optrom/bootimage.h"
#include "optrom/multiboot.h"
#include "optrom/regionio.h"
#include "optrom/request.h"
#include "zvsim/boot_files.h"

namespace {

using namespace enginetest;
namespace fx = zvsim::fixtures;
using fx::Bytes;
using ::testing::HasSubstr;

std::uint32_t size_of(const Bytes& b) { return static_cast<std::uint32_t>(b.size()); }

// A header size of 2 means two 512-byte blocks, so only the first 1024 of the 2048 bytes belong to
// the image. The checksum sits in its last byte, 1023, and the byte before it is left out of the
// sum.
TEST(OptromBootImage, BiosChecksumAndIdentityRewrite) {
  Bytes two = fx::boot_chain({fx::BootImage::bios("2432", 0x25)});
  two.resize(2048);
  two[2] = 2;  // two blocks
  two[1022] = 0x77;  // not summed
  std::uint8_t sum = 0;
  // Adds up bytes 0 to 1021 modulo 256, independently of the code under test. The 0x77 at 1022 is
  // nonzero on purpose: a routine that counted it would arrive at another checksum and fail the
  // comparison below.
  for (int i = 0; i < 1022; ++i) sum = static_cast<std::uint8_t>(sum + two[i]);
  EXPECT_EQ(ComputeChecksum(1, two.data(), size_of(two), 0), 1);
  // The stored byte is the two's complement of the sum, so that sum and checksum together give 0
  // modulo 256: a sum of 0x30 would need 0xD0.
  EXPECT_EQ(two[1023], static_cast<std::uint8_t>(0u - sum));
  two[1023] ^= 1;
  EXPECT_EQ(ComputeChecksum(0, two.data(), size_of(two), 0), 0);
  EXPECT_EQ(ComputeChecksum(0, two.data(), size_of(two), 4096), 0) << "an offset outside the buffer";

  Bytes bios = fx::boot_chain({fx::BootImage::bios("2432", 0x25)});
  const Bytes original = bios;
  // The name has 20 characters but the field at 0x44 takes 18, A to R, followed by one space at
  // 0x56. The byte at 0x57 must keep its zero. The four digits of the model go in twice, as text
  // at offset 9 and as a little-endian device ID at 0x2A.
  EXPECT_EQ(UpdateImage(0, 0x1E5A, bios.data(), size_of(bios), "ABCDEFGHIJKLMNOPQRST", "KXC2071", 0), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bios.data()) + 0x44, 19), "ABCDEFGHIJKLMNOPQR ");
  EXPECT_EQ(bios[0x57], 0) << "one space, no more";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bios.data()) + 9, 4), "2071");
  EXPECT_EQ(bios[0x14], 0x40);
  EXPECT_EQ(bios[0x20] | (bios[0x21] << 8), 0x1E5A);
  EXPECT_EQ(bios[0x2A] | (bios[0x2B] << 8), 0x2071);

  Bytes other = original;
  // A model without a BIOS code is refused with 9 before the code byte and the device ID are
  // touched, so both still equal the original.
  EXPECT_EQ(UpdateImage(0, 0x1E5A, other.data(), size_of(other), "M", "KXC8042", 0), 9);
  EXPECT_EQ(other[0x14], original[0x14]);
  EXPECT_EQ(other[0x2A], original[0x2A]);
  Bytes iscsi = original;
  // The iSCSI variant differs on failure: it also returns 9 for a model without a code, but the
  // device ID has been written by then. A caller cannot take 9 to mean an unchanged buffer here.
  EXPECT_EQ(UpdateiSCSIImage(0, 0x1E5A, iscsi.data(), size_of(iscsi), "M", "KXC8032", 0), 0);
  EXPECT_EQ(iscsi[0x14], 0x40);
  EXPECT_EQ(UpdateiSCSIImage(0, 0x1E5A, iscsi.data(), size_of(iscsi), "M", "KXC8001", 0), 9);
  EXPECT_EQ(iscsi[0x2A] | (iscsi[0x2B] << 8), 0x8001) << "the device ID without a code";
  // The buffer ends at 0x50, inside the name field that starts at 0x44 and runs to 0x56, so the
  // rewrite has to refuse it instead of writing past the end.
  Bytes tiny(0x50, 0);
  EXPECT_EQ(UpdateImage(0, 0, tiny.data(), size_of(tiny), "M", "KXC2532", 0), 9) << "no room for the identity";
}

// The images carry the name "0000", so the outcome rests on the code byte and the hardware type
// alone. Codes are not unique to one chip: 0x1F passes for both 8031 and 6322, while 0x25 passes
// for 2432 and gives 10 for 2532 and 6322.
TEST(OptromBootImage, CommonBiosCodesByHardwareType) {
  struct Row {
    const char* hw;
    std::uint8_t code;
    int rc;
  } const rows[] = {
      {"2432", 0x25, 0},  {"2532", 0x25, 10}, {"2071", 0x40, 0},  {"2071", 0x33, 10}, {"2261", 0x2F, 10},
      {"2261", 0x41, 0},  {"8041", 0x40, 10}, {"8044", 0x41, 0},  {"2371", 0x33, 0},  {"8031", 0x1F, 0},
      {"9999", 0x40, 10}, {"8022", 0x32, 10}, {"2322S", 0x21, 0}, {"6322", 0x1F, 0},
      {"6322", 0x25, 10},
  };
  for (const Row& r : rows) {
    const Bytes b = fx::boot_chain({fx::BootImage::bios("0000", r.code)});
    // The code is widened to int because a uint8_t would be streamed as a character, not as a hex
    // number.
    EXPECT_EQ(Validate(b.data(), size_of(b), r.hw, 0), r.rc) << r.hw << " code " << std::hex << int{r.code};
  }
  // Code 0x40 is one that 2071 accepts, as the table above shows, so the 12 can only come from the
  // checksum.
  fx::BootImage bad = fx::BootImage::bios("0000", 0x40);
  bad.bad_checksum = true;
  const Bytes b = fx::boot_chain({bad});
  EXPECT_EQ(Validate(b.data(), size_of(b), "2071", 0), 12);
  const Bytes standard = fx::boot_chain({fx::BootImage::bios("2432", 0x00, false)});
  EXPECT_EQ(Validate(standard.data(), size_of(standard), "2432", 0), 0) << "standard: the hardware type decides";
  EXPECT_EQ(Validate(standard.data(), size_of(standard), "2532", 0), 10);
}

TEST(OptromBootImage, EfiAndFcodeChecksAndRewrites) {
  // The device ID is read at 0x60 + 6, low byte first: the images built here have their PCI data
  // structure at 0x60, and the device ID is its field at offset 6.
  Bytes fcode = fx::boot_chain({fx::BootImage::of(fx::kCodeFcode, 0x2471)});
  EXPECT_EQ(validateFCode(fcode.data(), size_of(fcode), "2071", 0, 0), 0) << "the sister chip's image";
  EXPECT_EQ(updateImageFCode(0, 0, fcode.data(), size_of(fcode), "KXC2071", 0), 0);
  EXPECT_EQ(fcode[0x60 + 6] | (fcode[0x60 + 7] << 8), 0x2471) << "left as it is";
  EXPECT_EQ(validateFCode(fcode.data(), size_of(fcode), "2261", 0, 0), 11);
  // The steps share one buffer. This rewrite turns the ID from 0x2471 into 0x2261, because 2261
  // did not accept the old one, and the check against 2310 at the end runs on the rewritten image.
  EXPECT_EQ(updateImageFCode(0, 0, fcode.data(), size_of(fcode), "KXC2261", 0), 0);
  EXPECT_EQ(fcode[0x60 + 6] | (fcode[0x60 + 7] << 8), 0x2261);
  EXPECT_EQ(updateImageFCode(0, 0, fcode.data(), size_of(fcode), "KXC9999", 0), 9);
  EXPECT_EQ(validateFCode(fcode.data(), size_of(fcode), "2310", 0, 0), 11);

  Bytes efi = fx::boot_chain({fx::BootImage::of(fx::kCodeEfi, 0x2432)});
  EXPECT_EQ(ValidateEFI(efi.data(), size_of(efi), "2422", 0), 0);
  EXPECT_EQ(ValidateEFI(efi.data(), size_of(efi), "2532", 0), 11);
  EXPECT_EQ(UpdateImageEFI(0, 0, efi.data(), size_of(efi), "KXC2271", 0), 0);
  EXPECT_EQ(efi[0x60 + 6] | (efi[0x60 + 7] << 8), 0x2271);
  EXPECT_EQ(UpdateImageEFI(0, 0, efi.data(), size_of(efi), "KXC9999", 0), 9);
  // With neither a ROM signature nor a PCI structure in the buffer, both checks answer 23, which
  // keeps a malformed image apart from one made for another chip (11).
  Bytes unsigned_image(0x800, 0);
  EXPECT_EQ(ValidateEFI(unsigned_image.data(), size_of(unsigned_image), "2422", 0), 23);
  EXPECT_EQ(validateFCode(unsigned_image.data(), size_of(unsigned_image), "2422", 0, 0), 23);
  // The fourth argument, 1 here and 0 above, selects a layout without the usual ROM header: the
  // image starts with 0xF1 and has chip digits at 0x18038. The digits are in place from the start,
  // so the first refusal hangs on the start byte alone.
  Bytes sbus(0x18040, 0);
  sbus[0x18038] = '2', sbus[0x18039] = '3';
  EXPECT_EQ(validateFCode(sbus.data(), size_of(sbus), "2312", 1, 0), 23) << "no 0xF1 start";
  sbus[0] = 0xF1;
  EXPECT_EQ(validateFCode(sbus.data(), size_of(sbus), "2312", 1, 0), 0);
  // Passing null shows that for 8041 both answers come from the hardware type without reading
  // image bytes.
  EXPECT_EQ(isCommonEFIImage(nullptr, "8041"), 0);
  EXPECT_EQ(isCommonFCodeImage(nullptr, "8041"), 1);
}

// What a stand-in for the whole option-ROM calls saw and answers.
struct WholeRom {
  Bytes written;
  Bytes flash;
  SDMGT_STATUS failure = SDMGT_NONE;  // answered after the write
  // The call table holds plain function pointers with no context argument, so the static functions
  // reach the test's data through this pointer. It must be set before the engine makes a call.
  static inline WholeRom* current = nullptr;
  static SDMGT_STATUS get(std::int32_t, std::uint16_t, void* buffer, std::uint32_t size) {
    // Copies no more than the caller's buffer holds. If flash is shorter than the request, the
    // rest of the buffer stays as it was and the call still reports success.
    const std::size_t n = std::min<std::size_t>(size, current->flash.size());
    std::memcpy(buffer, current->flash.data(), n);
    return SDMGT_NONE;
  }
  static SDMGT_STATUS update(std::int32_t, std::uint16_t, void* buffer, std::uint32_t size) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    // The bytes are recorded before the status is returned, so a test can have a write that
    // reached the flash and still failed.
    current->written.assign(p, p + size);
    return current->failure;
  }
};
constexpr zv::optrom::SdWholeRomCalls kStandIn{WholeRom::get, WholeRom::update};

class OptromStdBios : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    use(HostDescription{});
    WholeRom::current = &rom_;
    zv::optrom::set_sd_whole_rom_calls(&kStandIn);
    bXmlOutPut = 0;
    bMenu = 0;
    bAllHBA = 0;
  }
  void TearDown() override {
    zv::optrom::set_sd_whole_rom_calls(nullptr);
    freeUserOptionROMReq();
    EngineHosts::TearDown();
  }
  // Adds one port and returns its record from the rebuilt engine list. The name ends in instance +
  // 1 in hex, so instance 0 is found as 21:00:02:5a:1e:b1:00:01. Instances must differ within a
  // test, or the lookup by name would be ambiguous.
  SDMDevice* port(std::uint16_t device, std::uint16_t ssdid, std::uint32_t instance = 0) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "b1:00:%02x", instance + 1);
    SDMDevice r = synthetic(instance, device, kMaker, ssdid, ("SN-B" + std::to_string(instance)).c_str(), tail, 0);
    // Rows pile up in rows_ and the whole text is set again, so the boards of ports added earlier
    // stay described when the list is rebuilt.
    rows_ += board_row(ssdid, kMaker);
    properties(rows_);
    db_.add(r);
    Capture quiet;
    BuildTCLIDevices();
    return listed("21:00:02:5a:1e:" + std::string(tail));
  }
  std::string file(const std::string& name, const Bytes& b) {
    const std::string path = dir_.file(name);
    zvtest::write_file(path, std::string(b.begin(), b.end()));
    return path;
  }
  WholeRom rom_;
  Database db_;
  std::string rows_;
};

TEST_F(OptromStdBios, TheWholeBufferIsWrittenAfterThePatches) {
  // Each port added rebuilds the engine list: the first one is looked up
  // again after the second.
  port(0x6322, 0x0394, 1);
  SDMDevice* d = port(0x2312, 0x0391);
  SDMDevice* d63 = listed("21:00:02:5a:1e:b1:00:02");
  ASSERT_TRUE(d != nullptr && d63 != nullptr);
  // The file is 0x1000 bytes short of the 0x20000-byte option ROM and is built for another chip,
  // 2300 with code 0x25. One update therefore shows both the zero fill at the end and the rewrite
  // of code and device ID.
  const std::string small = file("small.bin", fx::bios_file(fx::BootImage::bios("2300", 0x25), 0x1F000));
  {
    Capture c;
    ASSERT_EQ(DoStdBiosUpdate(d, small.c_str()), 0) << c.take();
  }
  ASSERT_EQ(rom_.written.size(), 0x20000u);
  EXPECT_EQ(Bytes(rom_.written.end() - 0x1000, rom_.written.end()), Bytes(0x1000, 0));
  EXPECT_EQ(rom_.written[0x14], 0x1A) << "the rewrite's code for this chip";
  EXPECT_EQ(rom_.written[0x2A] | (rom_.written[0x2B] << 8), 0x2312);

  // The only common image an FCode image in second position, after an EFI
  // image the first step does not look at.
  rom_.written.clear();
  const std::string second = file(
      "second.bin", fx::boot_chain({fx::BootImage::of(fx::kCodeEfi, 0x6322), fx::BootImage::of(fx::kCodeFcode, 0x6312)}));
  {
    Capture c;
    ASSERT_EQ(DoStdBiosUpdate(d63, second.c_str()), 0) << c.take();
  }
  // The first image takes 2048 bytes, so the FCode image's device ID lies at 0x800 + 0x60 + 6 =
  // 0x866. It changes from 0x6312 to the port's own 0x6322.
  EXPECT_EQ(rom_.written[2048 + 0x60 + 6] | (rom_.written[2048 + 0x60 + 7] << 8), 0x6322);

  // Each refusal has to come before the driver call, which the empty write record proves. In the
  // second row a fitting 2312 image follows, yet the foreign standard BIOS in front decides. In
  // the third the EFI image carries the right device ID, but an EFI image alone does not count as
  // checked.
  struct Row {
    const char* what;
    Bytes bytes;
    int rc;
    const char* text;
  } const rows[] = {
      {"one byte too many", Bytes(0x20001, 0), 6, "wrong size and wrong file for this specific adapter!!"},
      {"a standard BIOS of another chip first",
       fx::boot_chain({fx::BootImage::bios("2432", 0x25, false), fx::BootImage::bios("2312", 0x1A)}), 10,
       "(Invalid SSDID/SSVID)!"},
      {"no image checked", fx::boot_chain({fx::BootImage::of(fx::kCodeEfi, 0x2312)}), 1,
       "(SSDID/SSVID mismatched)!"},
      {"no ROM header", Bytes(0x800, 0), 25, "Multiboot image file has invalid checksum!"},
  };
  for (const Row& r : rows) {
    rom_.written.clear();
    const std::string path = file("refused.bin", r.bytes);
    Capture c;
    EXPECT_EQ(DoStdBiosUpdate(d, path.c_str()), r.rc) << r.what;
    EXPECT_THAT(c.take(), HasSubstr(r.text)) << r.what;
    EXPECT_TRUE(rom_.written.empty()) << r.what;
  }
  {
    Capture c;
    // A file that cannot be opened gives 1, the same code as the row where no image was checked;
    // only the message tells them apart.
    EXPECT_EQ(DoStdBiosUpdate(d, dir_.file("missing.bin").c_str()), 1);
    EXPECT_THAT(c.take(), HasSubstr("Unable to open boot/multi-boot image file ("));
  }
  {
    // The driver fails the write after writing: the failure says the option
    // ROM may hold part of the new image.
    rom_.failure = SDMGT_INVALID_PARAMETER;
    Capture c;
    EXPECT_EQ(DoStdBiosUpdate(d, small.c_str()), static_cast<int>(SDMGT_INVALID_PARAMETER));
    rom_.failure = SDMGT_NONE;
    const std::string out = c.take();
    EXPECT_THAT(out, HasSubstr("Flash update failed on this HBA (Instance 0) with error ("));
    EXPECT_THAT(out, HasSubstr("The flash of this HBA may hold part of the new image."));
  }
  // Through the dispatch: a one-port board of the 2300 class counts the one
  // port it flashed.
  rom_.written.clear();
  std::uint16_t count = 0;
  Capture c;
  ASSERT_EQ(updateOptionROMSingleHBA(d, small.c_str(), &count, 0, 0), 0) << c.take();
  EXPECT_EQ(count, 1);
  EXPECT_EQ(rom_.written.size(), 0x20000u);
}

TEST_F(OptromStdBios, TheLibraryDoesNotOpenTheOldestChips) {
  SDMDevice* d = port(0x2312, 0x0392);
  ASSERT_NE(d, nullptr);
  zv::optrom::set_sd_whole_rom_calls(nullptr);
  const std::string path = file("bios.bin", fx::bios_file(fx::BootImage::bios("2312", 0x1A), 0x20000));
  {
    Capture c;
    // The update returns the library's status unchanged, while the save below returns its own 36
    // and gives the status only in its text.
    EXPECT_EQ(DoStdBiosUpdate(d, path.c_str()), 0x20000066);
    const std::string out = c.take();
    EXPECT_THAT(out, HasSubstr("Flash update failed on this HBA (Instance 0) with error (0x20000066) ("));
    EXPECT_THAT(out, ::testing::Not(HasSubstr("may hold part"))) << "a call the library does not serve writes nothing";
  }
  Capture c;
  EXPECT_EQ(SaveFlashToFile(d, dir_.file("saved.bin").c_str()), 36);
  EXPECT_THAT(c.take(), HasSubstr("Unable to read current flash of this HBA (Instance 0) (0x20000066)"));
}

TEST_F(OptromStdBios, SaveWritesTheOptionRomOrRefuses) {
  SDMDevice* d = port(0x2312, 0x0393);
  ASSERT_NE(d, nullptr);
  rom_.flash = fx::bios_file(fx::BootImage::bios("2312", 0x1A), 0x20000);
  const std::string path = dir_.file("saved.bin");
  {
    Capture c;
    ASSERT_EQ(SaveFlashToFile(d, path.c_str()), 0) << c.take();
  }
  const std::string saved = zvtest::read_file(path);
  EXPECT_EQ(saved, std::string(rom_.flash.begin(), rom_.flash.end()));
  // An all-zero flash reads without a driver error but has no ROM signature. The save must find
  // that out before it creates the file.
  rom_.flash.assign(0x20000, 0);
  {
    Capture c;
    EXPECT_EQ(SaveFlashToFile(d, dir_.file("blank.bin").c_str()), 22);
    EXPECT_THAT(c.take(), HasSubstr("has no valid header signature!"));
  }
  EXPECT_FALSE(std::ifstream(dir_.file("blank.bin")).good()) << "nothing written without a header";
  Capture c;
  EXPECT_EQ(SaveFlashToFile(nullptr, path.c_str()), 8);
}

TEST(OptromBootFiles, DefaultAreaCarriedInsideTheImage) {
  SDMDevice d25{};
  d25.DeviceChipProperty.DeviceID = 0x2532;
  Bytes current = fx::boot_chain({fx::BootImage::bios("2532", 0x2F), fx::BootImage::bios("2532", 0x2F)});
  Bytes image = current;
  const std::size_t mark = 0x100;
  for (Bytes* b : {&current, &image}) std::copy_n("MEKXC ", 6, b->begin() + mark);
  // The settings start two bytes into the mark.
  for (std::size_t i = 4; i < 512; ++i) current[mark + 2 + i] = static_cast<std::uint8_t>(i);
  std::copy_n("SVID", 4, current.begin() + 0x1C);
  std::copy_n("SVID", 4, image.begin() + 0x1C);
  // The subsystem ID follows the "SVID" tag, low byte first. It is set only in the current flash,
  // so finding 0x1234 in the new image proves it was carried over.
  current[0x20] = 0x34, current[0x21] = 0x12;
  EXPECT_EQ(PreserveFlashDefaultArea(&d25, current.data(), image.data(), size_of(image)), 0);
  EXPECT_EQ(image[0x20] | (image[0x21] << 8), 0x1234);
  EXPECT_EQ(Bytes(image.begin() + mark + 2, image.begin() + mark + 514),
            Bytes(current.begin() + mark + 2, current.begin() + mark + 514));
  // The carried bytes change the first image's content, so its checksum in byte 2047 has to be
  // computed anew.
  EXPECT_EQ(image[2047], fx::bios_checksum(image, 0));
  // A mark whose settings would run past the image is left alone.
  Bytes late = fx::boot_chain({fx::BootImage::bios("2532", 0x2F)});
  // The settings would run from 0x702 to 0x902, past the 0x800 bytes of the image. The current
  // copy is filled with 0x42 so that even a partial copy would show, and the result is still 0,
  // not an error.
  Bytes late_current = late;
  for (Bytes* b : {&late, &late_current}) std::copy_n("MEKXC ", 6, b->begin() + 0x700);
  std::fill_n(late_current.begin() + 0x702, 0xF0, 0x42);
  const Bytes untouched = late;
  EXPECT_EQ(PreserveFlashDefaultArea(&d25, late_current.data(), late.data(), size_of(late)), 0);
  EXPECT_EQ(late, untouched);
  SDMDevice d24{};
  d24.DeviceChipProperty.DeviceID = 0x2432;
  EXPECT_EQ(PreserveFlashDefaultArea(&d24, current.data(), image.data(), size_of(image)), -1);
}

TEST(OptromBootFiles, FileReadsAndWrites) {
  zvtest::TempDir dir("bootfiles");
  Bytes buffer(0x20000, 0xEE);
  const std::string exact = dir.file("exact.bin");
  zvtest::write_file(exact, std::string(0x20000, 'a'));
  EXPECT_EQ(validateOptionROMFile(exact.c_str(), buffer.data(), 0x20000), 0);
  const std::string over = dir.file("over.bin");
  zvtest::write_file(over, std::string(0x20001, 'b'));
  EXPECT_EQ(validateOptionROMFile(over.c_str(), buffer.data(), 0x20000), 6);
  EXPECT_EQ(validateOptionROMFile(dir.file("none").c_str(), buffer.data(), 0x20000), 1);

  Bytes data(300);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  // DumpToFile writes the file and then reads it back into the buffer it was given, so it gets a
  // copy and the original stays as the reference.
  Bytes copy = data;
  const std::string dumped = dir.file("dump.bin");
  EXPECT_EQ(DumpToFile(nullptr, copy.data(), size_of(copy), dumped.c_str()), 0);
  EXPECT_EQ(copy, data) << "read back into the caller's buffer";
  EXPECT_EQ(zvtest::read_file(dumped), std::string(data.begin(), data.end()));
  EXPECT_EQ(DumpToFile(nullptr, copy.data(), size_of(copy), dir.file("no/such/dir.bin").c_str()), 1);
  EXPECT_EQ(SaveBufferToFile(data.data(), size_of(data), dir.file("plain.bin").c_str()), 0);

  const Bytes bios = fx::bios_file(fx::BootImage::bios("2532", 0x2F), 0x20000);
  EXPECT_EQ(isBIOSImage(bios.data(), size_of(bios), 0), 1);
  EXPECT_EQ(isBIOSImage(bios.data(), 0x1F000, 0), 0) << "only a 128 KiB image";
}

}  // namespace
