// The feature, user-info and active/default configuration area updates on
// simulated K7X and Birch boards: each area read, built from a template and
// written back, the refusals that leave the flash as it was, and a write the
// adapter refuses, and the manufacturing-mode wrappers that pick the ports
// of a family. One host a process: the steps run in turn in one test.
#include <unistd.h>

#include <map>

#include "cli/request.h"
#include "core/textfiles.h"
#include "mfgcfg/areas/areaupdate.h"
#include "mfgcfg/board/feature.h"
#include "mpi_hosts.h"

namespace {

using namespace mpitest;

// Adds the little-endian dwords of the bytes from "from" up to "to", modulo 2^32, so a range that
// holds its own checksum gives 0. The range must be a multiple of 4 bytes and lie inside the
// vector, as nothing is checked here.
std::uint32_t sum32(const Bytes& a, std::size_t from, std::size_t to) {
  std::uint32_t sum = 0;
  // The top byte is widened before its shift, because as an int a byte of 0x80 or more would run
  // into the sign bit. The bytes 47 46 43 47 give 0x47434647.
  for (std::size_t i = from; i < to; i += 4) sum += a[i] | a[i + 1] << 8 | a[i + 2] << 16 | std::uint32_t{a[i + 3]} << 24;
  return sum;
}

// The 16-bit rule of the configuration records. The sum is computed as an int and cut back to 16
// bits at each step, so 0xFFFF plus 1 is 0.
std::uint16_t sum16(const Bytes& a, std::size_t from, std::size_t to) {
  std::uint16_t sum = 0;
  for (std::size_t i = from; i < to; i += 2) sum = static_cast<std::uint16_t>(sum + (a[i] | a[i + 1] << 8));
  return sum;
}

// The steps are methods that share one simulated flash, so what one step writes is what the next
// one finds. Their order is fixed by the test at the end.
class AreaUpdates : public MpiHost {
 protected:
  // Writes the lines as a template with CR LF endings. Each call takes a new number (a1.dat,
  // a2.dat and so on), so several templates can exist side by side within a step.
  std::string file(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    const std::string path = dir_.file("a" + std::to_string(++files_) + ".dat");
    zvtest::write_file(path, text);
    return path;
  }
  // The field ranges give the widths 4, 2, 2, 1, 3 and 4 bytes, 16 in all, which is why the tests
  // sum bytes 0 to 15. The device ID of 0 lands at offset 6.
  static std::vector<std::string> feature(const std::string& signature) {
    return {"FCFG Signature [0-FFFFFFFFh] = " + signature, "Subsystem Vendor ID [0-FFFFh] = 1E5A",
            "Subsystem Device ID [0-FFFFh] = 0", "Personality Control [0-FFh] = 2", "Reserved [0-FFFFFFh] = 0",
            "Checksum [0-FFFFFFFFh] = 0"};
  }
  // One record takes 4, 1, 1, 2, 2 and 2 bytes, 12 in all. The second record therefore starts at
  // 12, with its port number at 16 and its checksum at 22.
  static std::vector<std::string> records(const std::string& signature) {
    std::vector<std::string> t;
    for (int port = 0; port < 2; ++port) {
      const std::vector<std::string> r = {"Signature [0-FFFFFFFFh] = " + signature,
                                          "Port Number [0-FFh] = " + std::to_string(port), "Config Bit Mask [0-FFh] = 1",
                                          "Max Bandwidth [0-FFFFh] = 64", "Min Bandwidth [0-FFFFh] = 80",
                                          "Checksum [0-FFFFh] = 0"};
      t.insert(t.end(), r.begin(), r.end());
    }
    return t;
  }

  // Writes both boards' areas and reads them back. It replaces the feature area with one whose
  // personality byte is 2, so it has to follow the step that expects the personality the host came
  // with.
  void EachAreaIsBuiltAndWrittenOnItsChips() {
    SDMDevice* birch = listed(kBirch0);
    SDMDevice* k7x = listed(kK7x0);
    // A failed ASSERT leaves only this method, and the test goes on with its next step. It keeps
    // the lines below from using a null port.
    ASSERT_NE(birch, nullptr);
    ASSERT_NE(k7x, nullptr);
    const std::string instance = std::to_string(birch->DeviceNumber);
    {
      Capture out;
      ASSERT_EQ(UpdateBirchAdapterFeatureConfigAreaFromFile(birch, file(feature("47434647")).c_str()), 0);
      EXPECT_EQ(out.take(), "Updating feature config area of HBA instance " + instance + " - ZV8362...\nSuccess\n");
    }
    const Bytes area = region(birch, 0xA6);
    ASSERT_EQ(area.size(), 0x10000u);
    EXPECT_EQ(area[0], 0x47);
    // The ID is stored low byte first, 62 then 03. The template said 0, so the value can only have
    // come from the update.
    EXPECT_EQ(area[6] | area[7] << 8, 0x0362) << "a zero device ID takes the adapter's";
    EXPECT_EQ(sum32(area, 0, 16), 0u);

    // Signature, checksum and vendor ID fill 4, 4 and 2 bytes, so the six characters of the owner
    // start at offset 10 and end the 16 bytes that are summed below.
    const std::vector<std::string> user = {"Signature [0-FFFFFFFFh] = 5A5A5A5A", "Checksum [0-FFFFFFFFh] = 0",
                                           "Subsystem Vendor ID [0-FFFFh] = 1E5A", "Owner [\"6\"] = \"ZELVOR\""};
    {
      Capture quiet;
      ASSERT_EQ(UpdateAdapterUserInfoAreaFromFile(birch, file(user).c_str()), 0);
      ASSERT_EQ(UpdateAdapterUserInfoAreaFromFileForK7X(k7x, file(user).c_str()), 0);
      // The region code picks the area and the function's name does not: 0x93 is the active
      // configuration, and the same function with 0x91 writes the default one.
      ASSERT_EQ(UpdateAdapterActiveConfigAreaFromFile(birch, file(records("FADEFADE")).c_str(), 0x93), 0);
      ASSERT_EQ(UpdateAdapterActiveConfigAreaFromFileForK7X(k7x, file(records("FADEFADE")).c_str(), 0x91), 0);
    }
    const Bytes info = region(birch, 0x80);
    EXPECT_EQ(std::string(info.begin() + 10, info.begin() + 16), "ZELVOR");
    EXPECT_EQ(sum32(info, 0, 16), 0u);
    const Bytes k7xInfo = region(k7x, 0x80);
    EXPECT_EQ(k7xInfo[10], 0) << "the K7X form writes no character field";
    const Bytes active = region(birch, 0x93);
    EXPECT_EQ(sum16(active, 0, 12), 0);
    EXPECT_EQ(sum16(active, 12, 24), 0);
    const Bytes defaults = region(k7x, 0x91);
    // Both records are summed at once, which gives 0 when each of them does. The two port numbers
    // below show that the second record was not written over the first.
    EXPECT_EQ(sum16(defaults, 0, 24), 0);
    EXPECT_EQ(defaults[4], 0);
    EXPECT_EQ(defaults[16], 1) << "second record's port number";

    // A signature after the last checksum field: each record's checksum is
    // sealed once, so each record still sums to 0 as written.
    std::vector<std::string> trailing = records("FADEFADE");
    trailing.push_back("Signature [0-FFFFFFFFh] = FADEFADE");
    {
      Capture quiet;
      ASSERT_EQ(UpdateAdapterActiveConfigAreaFromFile(birch, file(trailing).c_str(), 0x93), 0);
      ASSERT_EQ(UpdateAdapterActiveConfigAreaFromFileForK7X(k7x, file(trailing).c_str(), 0x91), 0);
    }
    const Bytes sealed = region(birch, 0x93);
    EXPECT_EQ(sum16(sealed, 0, 12), 0) << "first record";
    EXPECT_EQ(sum16(sealed, 12, 24), 0) << "second record";
    // The extra signature is the thirteenth field, so it follows the two 12-byte records at offset
    // 24 and has to arrive unchanged.
    EXPECT_EQ(sealed[24] | sealed[25] << 8 | sealed[26] << 16 | std::uint32_t{sealed[27]} << 24, 0xFADEFADEu);
    EXPECT_EQ(sum16(region(k7x, 0x91), 0, 24), 0);
  }

  void RefusalsLeaveTheFlashAsItWas() {
    SDMDevice* birch = listed(kBirch0);
    SDMDevice* k7x = listed(kK7x0);
    // Earlier steps wrote to the flash. Clearing the log here makes the count of 0 at the end
    // speak for these refusals alone.
    zvsim::DriverLog::clear();
    const struct {
      const char* what;
      int rc;
      const char* text;
      // A plain function pointer, so the lambdas can capture nothing. A case that needs a port
      // other than the one passed in looks it up again.
      int (*run)(SDMDevice*, const std::string&);
    } cases[] = {
        {"feature area on K7X", 121, "This feature is not supported on this HBA (Instance",
         [](SDMDevice* p, const std::string& f) { return UpdateBirchAdapterFeatureConfigAreaFromFile(p, f.c_str()); }},
        {"Cedar feature area on Birch", 121, "This feature is not supported",
         [](SDMDevice*, const std::string& f) {
           return UpdateCedarAdapterFeatureConfigAreaFromFile(listed(kBirch0), f.c_str());
         }},
        {"no port", 8, "Unable to locate the specified HBA!",
         [](SDMDevice*, const std::string& f) { return UpdateAdapterUserInfoAreaFromFile(nullptr, f.c_str()); }},
        {"missing template", 1, "Unable to open file '/nonexistent.dat' for reading!",
         [](SDMDevice*, const std::string&) {
           return UpdateAdapterUserInfoAreaFromFile(listed(kBirch0), "/nonexistent.dat");
         }},
    };
    const std::string good = file(feature("47434647"));
    // A good file grown past any data file by a sparse tail: refused by its
    // size, as corrupted, before the region is read.
    const std::string huge = file(feature("47434647"));
    // One byte over the limit is enough to be refused. The result is checked because a failed
    // truncate would leave a good file, and the update below would then write it.
    EXPECT_EQ(truncate(huge.c_str(), static_cast<off_t>(zvcore::kLargestDataFile) + 1), 0);
    {
      Capture out;
      EXPECT_EQ(UpdateBirchAdapterFeatureConfigAreaFromFile(birch, huge.c_str()), 13);
      EXPECT_THAT(out.take(), HasSubstr("Selected file (" + huge + ") appears to be corrupted!"));
    }
    for (const auto& c : cases) {
      Capture out;
      // The K7X port is handed to all the cases, but only the first one uses it. The template is a
      // valid feature file, so the refusals come from the port or the path.
      EXPECT_EQ(c.run(k7x, good), c.rc) << c.what;
      EXPECT_THAT(out.take(), HasSubstr(c.text)) << c.what;
    }
    {
      Capture out;
      // The signature is one more than the 47434647 accepted above, and that alone gives 35.
      EXPECT_EQ(UpdateBirchAdapterFeatureConfigAreaFromFile(birch, file(feature("47434648")).c_str()), 35);
      EXPECT_THAT(out.take(), HasSubstr("Incorrect input data file for HBA instance"));
      // Drops the last of the twelve lines and the one at index 5, which are the two checksum
      // fields. A template without a place for its checksum is answered with 15.
      std::vector<std::string> unsealed = records("FADEFADE");
      unsealed.pop_back();
      unsealed.erase(unsealed.begin() + 5);
      EXPECT_EQ(UpdateAdapterActiveConfigAreaFromFile(birch, file(unsealed).c_str(), 0x93), 15);
    }
    EXPECT_EQ(flash_writes(), 0u);
  }

  void AWriteTheAdapterRefusesNamesTheArea() {
    // The fault stays in force until it is reset at the end of this step. Without that reset the
    // writes of the next step would meet it too. The checks between are EXPECTs, so the reset is
    // reached even if they fail.
    zvsim::Faults::set(zvsim::Channel::fc, 22, {0, 0x20000084u, {}, 0});
    Capture out;
    EXPECT_EQ(UpdateAdapterActiveConfigAreaFromFile(listed(kBirch0), file(records("FADEFADE")).c_str(), 0x91), 1804);
    EXPECT_THAT(out.take(), HasSubstr("Unable to update Default Config region of HBA"));
    zvsim::Faults::reset();
  }

  // Has to run first, since it expects the mask 2 and personality 0 that the host starts with. It
  // then moves the personality from 0 to 1 and back to 0 through the different calls.
  void PersonalityIsReadChangedAndGuarded() {
    SDMDevice* birch = listed(kBirch0);
    std::uint8_t mask = 0;
    ASSERT_EQ(GetAdapterFeatureMask(birch, &mask), 0);
    EXPECT_EQ(mask, 2);
    // 9 is neither of the personalities expected here, so a call that answers 0 without filling
    // the byte is caught.
    std::uint8_t personality = 9;
    ASSERT_EQ(GetAdapterFeatureConfigArea(birch, &personality), 0);
    EXPECT_EQ(personality, 0);
    {
      Capture quiet;
      ASSERT_EQ(SetAdapterFeatureConfigArea(birch, 1), 0);
    }
    ASSERT_EQ(GetAdapterFeatureConfigArea(birch, &personality), 0);
    EXPECT_EQ(personality, 1);
    Bytes area = region(birch, 0xA6);
    EXPECT_EQ(sum32(area, 0, 256), 0u) << "the area's seal at 252";
    EXPECT_EQ(ValidateBirchBrdConfigChecksum(area.data(), 256, 252), 0u);
    // Only the local copy is changed. One flipped bit must make the validation answer something
    // other than 0.
    area[0] ^= 1;
    EXPECT_NE(ValidateBirchBrdConfigChecksum(area.data(), 256, 252), 0u);

    // The user may change the personality only when the board says so.
    EXPECT_EQ(CheckBirchPersonalityChangeOption(birch), 0);
    const std::string instance = std::to_string(birch->DeviceNumber);
    {
      Capture out;
      // The personality is 1 at this point and 0 is asked for, so the refusal comes from the
      // board's option and not from an unneeded change.
      EXPECT_EQ(ChangeAdapterActiveFeatureConfig(birch, 0, 1, 1), 802);
      EXPECT_EQ(out.take(), "Personality change of HBA instance " + instance + " (ZV8362) is not available to end-user!\n");
    }
    Bytes board = region(birch, 0x71);
    // Sets only the bit that allows the change and keeps the others of the byte. The whole region
    // is then written back as it was read.
    board[0x40] |= 0x10;
    {
      Capture quiet;
      ASSERT_EQ(AppUpdateOptionRomEx2(birch, board.data(), 0x71, static_cast<std::uint32_t>(board.size()), 0), 0u);
    }
    EXPECT_EQ(CheckBirchPersonalityChangeOption(birch), 1);
    {
      Capture out;
      EXPECT_EQ(ChangeAdapterActiveFeatureConfig(birch, 1, 1, 1), 803);
      EXPECT_EQ(out.take(), "Current adapter personality is CNA. Change not needed for HBA instance " + instance +
                                " (ZV8362)!\n");
    }
    {
      Capture out;
      EXPECT_EQ(ChangeAdapterActiveFeatureConfig(birch, 0, 1, 1), 0);
      const std::string text = out.take();
      EXPECT_THAT(text, HasSubstr("Update adapter personality of HBA instance " + instance + " (ZV8362) complete."));
      EXPECT_THAT(text, HasSubstr("compatible one (FC) before reboot."));
    }
    {
      Capture out;
      EXPECT_EQ(DisplayAllAdapterActiveFeatureConfig(), 0);
      EXPECT_EQ(out.take(), "Current personality of adapter " + instance + " (ZV8362) is FC type.\n");
    }
    {
      Capture out;
      EXPECT_EQ(DisplayAdapterActiveFeatureConfig(listed(kK7x0), 1, 1), 121);
      EXPECT_THAT(out.take(), HasSubstr("Option is unsupported with selected HBA (Instance"));
    }
    EXPECT_EQ(GetAdapterFeatureMask(listed(kK7x0), &mask), 121);
    EXPECT_EQ(SetAdapterFeatureConfigArea(listed(kK7x0), 1), 121);
    EXPECT_EQ(GetAdapterFeatureConfigArea(nullptr, &personality), 8);
    EXPECT_EQ(CheckBirchPersonalityChangeOption(listed(kK7x0)), 0);
  }

  // The adapters written, by serial, since the log was cleared.
  static std::map<std::string, int> writes() {
    std::map<std::string, int> w;
    for (const zvsim::FlashCall& c : zvsim::DriverLog::flash())
      if (c.write && c.offset == 0) ++w[c.adapter];
    return w;
  }

  void WrappersPickThePortsOfTheFamily() {
    SDMDevice* birch = listed(kBirch0);
    SDMDevice* k7x = listed(kK7x1);
    const std::vector<std::string> user = {"Signature [0-FFFFFFFFh] = 5A5A5A5A", "Checksum [0-FFFFFFFFh] = 0",
                                           "Subsystem Vendor ID [0-FFFFh] = 1E5A"};
    const std::string users = file(user);
    const std::string recs = file(records("FADEFADE"));
    zvsim::DriverLog::clear();
    {
      Capture quiet;
      // The two-port K7X adapter is written once.
      EXPECT_EQ(ZMFGUpdateUserInfoRegionFromFileToAllHBAs(users.c_str(), 2), 0);
      EXPECT_EQ(ZMFGUpdateDefaultCfgFromFileToAllHBAs(recs.c_str(), 2), 0);
      EXPECT_EQ(ZMFGUpdateActiveCfgFromFileToAllHBAs(recs.c_str(), 3), 0);
      EXPECT_EQ(ZMFGUpdateFeatureConfigAreaFromFileToHBAPort(birch, file(feature("47434647")).c_str(), 3), 0);
    }
    // Selector 2 took the user-info and default areas to the K7X adapter, and selector 3 took the
    // active and feature areas to the Birch one, so each shows two writes.
    EXPECT_EQ(writes(), (std::map<std::string, int>{{"ZV63000001", 2}, {"ZV64000001", 2}}));
    EXPECT_EQ(sum16(region(k7x, 0x91), 0, 24), 0);
    EXPECT_EQ(sum16(region(birch, 0x93), 12, 24), 0);
    EXPECT_EQ(region(k7x, 0x80)[0], 0x5A);

    // Nothing to do (said, with 8), or a port of another family: nothing
    // written.
    zvsim::DriverLog::clear();
    // The wrappers for all adapters answer 8 when no port fits, while those for one port answer
    // their own code, 1803 or 1600. A missing file gives 1 even where no Cedar port exists, so the
    // file is tried first.
    const struct {
      const char* what;
      int rc;
      int (*run)(const std::string&);
    } cases[] = {
        {"selector 0", 8, [](const std::string& f) { return ZMFGUpdateUserInfoRegionFromFileToAllHBAs(f.c_str(), 0); }},
        {"selector 5", 1803,
         [](const std::string& f) { return ZMFGUpdateActiveCfgFromFileToHBAPort(listed(kK7x0), f.c_str(), 5); }},
        {"K7X port, Birch selector", 1803,
         [](const std::string& f) { return ZMFGUpdateActiveCfgFromFileToHBAPort(listed(kK7x0), f.c_str(), 3); }},
        {"no feature area on K7X", 8,
         [](const std::string& f) { return ZMFGUpdateFeatureConfigAreaFromFileToAllHBAs(f.c_str(), 2); }},
        {"no port", 1600,
         [](const std::string& f) { return ZMFGUpdateUserInfoRegionFromFileToHBAPort(nullptr, f.c_str(), 3); }},
        {"missing template", 1,
         [](const std::string&) { return ZMFGUpdateDefaultCfgFromFileToAllCedarHBAs("/nonexistent.dat", 6); }},
        {"no Cedar port", 8, [](const std::string& f) { return ZMFGUpdateUserInfoRegionFromFileToAllHBAs(f.c_str(), 6); }},
    };
    for (const auto& c : cases) {
      Capture quiet;
      EXPECT_EQ(c.run(recs), c.rc) << c.what;
    }
    EXPECT_TRUE(writes().empty());

    // A feature template of other subsystem IDs fails the Birch run, unless
    // "-ibm" waives the check: then the last port's own result stands.
    std::vector<std::string> other = feature("47434647");
    // Puts another vendor ID in place of 1E5A, and the next line drops the device ID field at
    // index 2.
    other[1] = "Subsystem Vendor ID [0-FFFFh] = 1234";
    other.erase(other.begin() + 2);
    const std::string foreign = file(other);
    {
      Capture quiet;
      EXPECT_EQ(ZMFGUpdateFeatureConfigAreaFromFileToAllHBAs(foreign.c_str(), 3), 1802);
      uOEMType = 3;
      EXPECT_EQ(ZMFGUpdateFeatureConfigAreaFromFileToAllHBAs(foreign.c_str(), 3), 11);
      EXPECT_EQ(ZMFGUpdateUserInfoRegionFromFileToAllBirchHBAs(file({"Signature [0-FFFFFFFFh] = 5A5A5A5B"}).c_str(), 3),
                1600)
          << "the waiver is the feature run's only";
      // The OEM type is a global of the process, so it is put back before anything else runs under
      // the waiver.
      uOEMType = 0;
    }
    EXPECT_TRUE(writes().empty());
  }

  int files_ = 0;
};

// The first step needs the untouched feature area and the second overwrites it, so these two
// cannot change places. The steps that count writes clear the driver log themselves.
TEST_F(AreaUpdates, AreasAreBuiltWrittenAndRefused) {
  PersonalityIsReadChangedAndGuarded();
  EachAreaIsBuiltAndWrittenOnItsChips();
  RefusalsLeaveTheFlashAsItWas();
  AWriteTheAdapterRefusesNamesTheArea();
  WrappersPickThePortsOfTheFamily();
}

}  // namespace
