// Image writes into a port's flash, the status texts and progress lines,
// dumps into operator-named files, the update of every suitable adapter,
// the import filter and ping, over ports whose device answers are scripted.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "commands/cmd_handlers.h"
#include "port_maint_fixture.h"
#include "scripted_console.h"
#include "tcix/tcix_frame.h"
#include "tempdir.h"

namespace {

using maint::count;
using maint::script;

class PortUpdate : public maint::MaintPorts {};

TEST_F(PortUpdate, SingleModeStatusesBecomeResults) {
  struct Case {
    SDMGT_STATUS status;
    int rc;
    const char* line;  // printed somewhere in the output
  } cases[] = {
      {0, 0, "Successfully updated image.\n"},
      {0x2000008F, 150, "Update of Firmware"},
      {0x20000064, 167, "Update of Firmware"},
      {0x20000110, 109, "inst 0 Unable to complete flash update. Incorrect flash image for this adapter.\n"},
      {0x20000119, 109, "inst 0 Unable to complete flash update. Error Update Boot Code.\n"},
      {0x2000012B, 109, "inst 0 Unknown Error\n"},
      {0x20000135, 109, "card version does not match.\n"},
      {0x20000001, 109, "Failed to update image"},
  };
  port(0, 0x4032);
  for (const auto& c : cases) {
    script.statuses = {c.status};
    int rc = -1;
    const auto o = tcixtest::capture([&] { rc = HBA_FirmwareUpd(0, "/img", 0, "Firmware", 0); });
    EXPECT_EQ(rc, c.rc) << std::hex << c.status;
    EXPECT_NE(o.out.find(c.line), std::string::npos) << std::hex << c.status << "\n" << o.out;
  }
}

// A refusal is said once, in both console modes: the image is not for the
// model, and, in the menus, the card version does not match.
TEST_F(PortUpdate, ARefusalIsSaidOnceInSingleModeInBothConsoleModes) {
  port(0, 0x4032);
  for (int icli : {0, 1}) {
    tcixtest::icli_on = icli;
    script.statuses = {0x2000009B};
    int rc = -1;
    auto o = tcixtest::capture([&] { rc = HBA_FirmwareUpd(0, "/img", 0, nullptr, 0); });
    EXPECT_EQ(rc, 109);
    EXPECT_EQ(count(o.out, "Flash update is not supported for this adapter model"), 1) << o.out;
    script.statuses = {0x20000135};
    o = tcixtest::capture([&] { rc = HBA_FirmwareUpd(0, "/img", 0, nullptr, 0); });
    EXPECT_EQ(rc, 109);
    EXPECT_EQ(count(o.out, "card version does not match."), 1) << o.out;
  }
  tcixtest::icli_on = 0;
}

TEST_F(PortUpdate, RetryModeTriesFiveTimesWithHalfSecondWaits) {
  port(0, 0x4022);
  script.statuses = {0x20000110, 0x20000110, 0x20000110, 0x20000110, 0};
  int rc = -1;
  const auto o = tcixtest::capture([&] { rc = HBA_FirmwareUpd(0, "/img", 0, "Firmware", 1); });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(count(o.out, "inst 0 Call SDUpdateiSCSIFWv2 ("), 5);
  EXPECT_NE(o.out.find("inst 0 Call SDUpdateiSCSIFWv2 (5 of 5) sdret=0x0\n"), std::string::npos);
  EXPECT_EQ(o.out.find("Successfully updated image."), std::string::npos);
  EXPECT_EQ(clock_.sleeps, (std::vector<std::uint64_t>{500, 500, 500, 500}));

  // Five failures: the last status decides.
  script = maint::Script{};
  script.statuses = {1, 1, 1, 1, 0x2000012B};
  EXPECT_EQ(tcixtest::capture([&] { rc = HBA_FirmwareUpd(0, "/img", 0, nullptr, 1); }).out.find("(5 of 5)") !=
                std::string::npos,
            true);
  EXPECT_EQ(rc, 109);
  EXPECT_EQ(script.devices.size(), 5u);
}

TEST_F(PortUpdate, MultiPortNoteOnlyWithALabelOnATwoPortAdapter) {
  hbaParent_t two = adapter("SN2");
  hbaParent_t one = adapter("SN1");
  port(0, 0x4032, &two);
  port(1, 0x4032, &two);
  port(2, 0x4032, &one);
  struct Case {
    int instance;
    const char* label;
    bool note;
  } cases[] = {{0, "Firmware", true}, {1, "Firmware", true}, {0, nullptr, false}, {2, "Firmware", false}};
  for (const auto& c : cases) {
    const std::string out = tcixtest::capture([&] { EXPECT_EQ(HBA_FirmwareUpd(c.instance, "/img", 0, c.label, 0), 0); }).out;
    EXPECT_EQ(out.find("is required only once, NOT for each port.") != std::string::npos, c.note) << c.instance;
  }
}

TEST_F(PortUpdate, NoPortIsRefusedBeforeTheDevice) {
  EXPECT_EQ(tcixtest::capture([] { EXPECT_EQ(HBA_FirmwareUpd(3, "/img", 0, nullptr, 0), 103); }).out,
            "inst 3 Update of \n");
  EXPECT_EQ(HBA_FirmwareUpd(-1, "/img", 0, nullptr, 0), 103);
  EXPECT_TRUE(script.devices.empty());
}

TEST(FlashStatusText, TableAndTheGapInItsNumbering) {
  struct Case {
    std::uint32_t status;
    const char* text;
  } cases[] = {
      {0, "Successfully updated flash (Boot & Firmware images)."},
      {0x20000111, "Unexpected ZVFU error occurred. Please see trace message for more details."},
      {0x20000112, "Unable to complete flash update. Card version does not match."},
      {0x20000116, "Unable to complete flash update. Incorrect Signature."},
      {0x20000122, "Unable to complete flash update. Corrupted VPD."},
      {0x20000129, "Unable to complete flash update. Incorrect flash image for this adapter."},
      {0x2000012A, "Unknown Error"},
      {0x2000012F, "Unknown Error"},
      {0x20000130, "Unable to complete flash update. Incorrect flash image for this adapter."},
      {0x20000135, "Unable to complete flash update. Card version does not match."},
      {0x20000136, "Unknown Error"},
      {0x2000010F, "Unknown Error"},
  };
  for (const auto& c : cases) EXPECT_STREQ(hba_GetiSCSIFlashUpdateStatusDescription(c.status), c.text) << std::hex << c.status;
}

TEST(FlashProgress, PrintedOnlyOnTheCommandLine) {
  tcixtest::reset_trace();
  char first[101] = {};
  std::int32_t step = 0;
  for (; step < 10 && first[0] == '\0'; ++step) SDGetFlashUpdateMessage(static_cast<std::uint32_t>(step), 100, first);
  ASSERT_NE(first[0], '\0');
  --step;
  tcixtest::icli_on = 1;
  EXPECT_EQ(tcixtest::capture([&] { iSCSILoadFlashStatusHandler(step); }).out, std::string(first) + "\n");
  tcixtest::icli_on = 0;
  EXPECT_EQ(tcixtest::capture([&] { iSCSILoadFlashStatusHandler(step); }).out, "");
  tcixtest::icli_on = 1;
  // A step the library has no text for is an empty line, never garbage.
  EXPECT_EQ(tcixtest::capture([] { iSCSILoadFlashStatusHandler(100000); }).out, "\n");
  tcixtest::icli_on = 0;
}

// ---- Dumps ---------------------------------------------------------------------------

class PortDumps : public maint::MaintPorts {
 protected:
  zvtest::TempDir dir_{"dumps"};
};

TEST_F(PortDumps, CoreDumpRefusesModelsWithoutDumpsBeforeTheFileName) {
  port(0, 0x4010);
  const auto o = tcixtest::capture([] { EXPECT_EQ(HBA_DumpCore_Implemention(0, nullptr), 131); });
  EXPECT_EQ(o.out, "inst 0 Not supported for HBA Model: ZVTEST4010.\n");
  EXPECT_TRUE(script.devices.empty());
  port(0, 0x4022);
  EXPECT_EQ(HBA_DumpCore_Implemention(0, ""), 110);
  EXPECT_EQ(HBA_DumpCore_Implemention(-2, "x"), 100);
  EXPECT_EQ(HBA_DumpCore_Implemention(5, "x"), 103);
  EXPECT_TRUE(script.devices.empty());
}

TEST_F(PortDumps, FailedCoreDumpRemovesOnlyAFileItMade) {
  port(0, 0x8242);
  const std::string fresh = dir_.file("fresh.core");
  const std::string kept = dir_.file("kept.core");
  { std::ofstream(kept) << "operator's data"; }
  for (const std::string& path : {fresh, kept}) {
    script.statuses = {0x20000001};
    const auto o = tcixtest::capture([&] { EXPECT_EQ(HBA_DumpCore_Implemention(0, path.c_str()), 102); });
    EXPECT_NE(o.out.find("There currently is no valid dump information available for this adapter.\n"),
              std::string::npos);
  }
  EXPECT_NE(access(fresh.c_str(), F_OK), 0);
  std::ifstream in(kept);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "operator's data");
}

// A library that puts a dump cut short in the name's place and then fails:
// the cut dump never stays there, whether the name was free or the
// operator's file stood at it.
TEST_F(PortDumps, ADumpCutShortNeverTakesTheNamesPlace) {
  port(0, 0x8242);
  tcix_maint_calls.core_dump = [](SDMGT_HANDLE d, std::uint64_t, const char* p) {
    const std::string cut = std::string(p) + ".cut";
    { std::ofstream(cut) << "the first block only"; }
    std::rename(cut.c_str(), p);
    script.next(d, p);
    return static_cast<SDMGT_STATUS>(0x20000001);
  };
  const std::string fresh = dir_.file("fresh.core");
  const std::string taken = dir_.file("taken.core");
  { std::ofstream(taken) << "operator's data"; }
  for (const std::string& path : {fresh, taken}) {
    tcixtest::capture([&] { EXPECT_EQ(HBA_DumpCore_Implemention(0, path.c_str()), 102); });
    EXPECT_NE(access(path.c_str(), F_OK), 0) << path;
  }
}

// A dump the library could not write is told as such, not as a port with
// nothing to dump.
TEST_F(PortDumps, ACoreDumpThatCouldNotBeWrittenIsToldSo) {
  port(0, 0x8242);
  const std::string path = dir_.file("unwritten.core");
  script.statuses = {SDMGT_PERSISTENT_STORAGE_ERROR};
  const auto o = tcixtest::capture([&] { EXPECT_EQ(HBA_DumpCore_Implemention(0, path.c_str()), 102); });
  EXPECT_EQ(o.out.rfind("Error encountered while creating dump file " + path + " (", 0), 0u) << o.out;
  EXPECT_EQ(o.out.find("no valid dump information"), std::string::npos) << o.out;
}

TEST_F(PortDumps, CoreDumpFileIsPrivateAndKeptOnSuccess) {
  port(0, 0x4032);
  const std::string path = dir_.file("ok.core");
  const auto o = tcixtest::capture([&] { EXPECT_EQ(HBA_DumpCore_Implemention(0, path.c_str()), 0); });
  EXPECT_EQ(o.out, "File successfully created.\n");
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(script.paths.size(), 1u);
  EXPECT_EQ(script.paths[0], path);
}

TEST_F(PortDumps, CoreDumpNotOfferedByTheDriverLibraryIsNoFailure) {
  hbaEntry_t& h = port(0, 0x8342);
  h.DriverInfo.LibraryMode = 1;
  script.statuses = {SDMGT_COMMAND_NOT_SUPPORTED};
  const std::string path = dir_.file("lib.core");
  const auto o = tcixtest::capture([&] { EXPECT_EQ(HBA_DumpCore_Implemention(0, path.c_str()), 0); });
  EXPECT_EQ(o.out, "Feature not supported for this operating system version.\n");
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(PortDumps, UnlinkEmptyFileLeavesFilesWithContent) {
  const std::string empty = dir_.file("empty");
  const std::string full = dir_.file("full");
  { std::ofstream(empty).flush(); }
  { std::ofstream(full) << "x"; }
  EXPECT_EQ(HBA_UnlinkEmptyFile(empty.c_str(), 0), 0);
  EXPECT_EQ(HBA_UnlinkEmptyFile(full.c_str(), 0), 0);
  EXPECT_EQ(HBA_UnlinkEmptyFile(nullptr, 0), 0);
  EXPECT_NE(access(empty.c_str(), F_OK), 0);
  EXPECT_EQ(access(full.c_str(), F_OK), 0);
}

TEST_F(PortDumps, FlashAndNvramDump) {
  port(0, 0x4022);
  int rc = -1;
  std::string out = tcixtest::capture([&] { rc = HBA_DumpNVRAMFlash_Implemention(0, "/d/nv"); }).out;
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "File /d/nv successfully created.\n");
  script.statuses = {0x20000001};
  out = tcixtest::capture([&] { rc = HBA_DumpNVRAMFlash_Implemention(0, "/d/nv"); }).out;
  EXPECT_EQ(rc, 102);
  EXPECT_EQ(out.rfind("Error encountered while creating dump file /d/nv (", 0), 0u) << out;
  EXPECT_EQ(HBA_DumpNVRAMFlash_Implemention(-1, "/d/nv"), 100);
  EXPECT_EQ(HBA_DumpNVRAMFlash_Implemention(0, nullptr), 110);
}

TEST_F(PortDumps, MenuItemsAskForAName) {
  port(0, 0x4032);
  {
    zvtest::ScriptedConsole c("\n");
    EXPECT_EQ(HBA_DumpCoreToFile(), 110);
  }
  const std::string path = dir_.file("asked.core");
  {
    zvtest::ScriptedConsole c(path + "\n");
    EXPECT_EQ(HBA_DumpCoreToFile(), 0);
    EXPECT_NE(c.output().find("What is the filename you would like to save this Host CoreDump to? "),
              std::string::npos);
  }
  EXPECT_EQ(script.paths.back(), path);
  HBA_hbaTable[0] = nullptr;
  zvtest::ScriptedConsole c("");
  EXPECT_EQ(HBA_DumpCoreToFile(), 103);
  EXPECT_EQ(HBA_DumpNVRAMFlashToFile(), 103);
}

// ---- Update of every suitable adapter -------------------------------------------------

class UpdateAll : public maint::MaintPorts {
 protected:
  void SetUp() override {
    MaintPorts::SetUp();
    saved_ = paramTable[5].value;
    paramTable[5].value = file_;
  }
  void TearDown() override {
    paramTable[5].value = saved_;
    MaintPorts::TearDown();
  }
  void image(std::uint32_t model, const char* version) {
    script.image.model = model;
    std::snprintf(script.image.version, sizeof script.image.version, "%s", version);
  }
  // The devices an update was tried on, each once, in order. Every attempt
  // fails, so no port is reloaded from a device these ports do not have.
  std::vector<SDMGT_HANDLE> run(int* rc, std::string* out = nullptr) {
    script.fallback = 0x20000110;
    script.devices.clear();
    const auto o = tcixtest::capture([&] { *rc = HBA_update_all_fw(); });
    if (out != nullptr) *out = o.out + o.err;
    std::vector<SDMGT_HANDLE> once;
    for (SDMGT_HANDLE d : script.devices)
      if (once.empty() || once.back() != d) once.push_back(d);
    return once;
  }
  char file_[16] = "/images/fw.bin";
  void* saved_ = nullptr;
  hbaParent_t a_ = adapter("A"), b_ = adapter("B"), c_ = adapter("C"), d_ = adapter("D");
};

TEST_F(UpdateAll, ImageMajorDecidesWhichFamiliesTakeA4022Image) {
  port(0, 0x4022, &a_);
  port(1, 0x4022, &a_);  // second port of the same adapter
  port(2, 0x4032, &b_);
  port(3, 0x8242, &c_);
  port(4, 0x4010, &d_);
  int rc = -1;
  image(0x4022, "03.00.01");
  EXPECT_EQ(run(&rc), (std::vector<SDMGT_HANDLE>{10, 12, 13}));
  EXPECT_EQ(script.devices.size(), 15u);  // five attempts each
  image(0x4022, "02.09.00");
  EXPECT_EQ(run(&rc), (std::vector<SDMGT_HANDLE>{10}));
  image(0x4010, "03.00.00");
  EXPECT_EQ(run(&rc), (std::vector<SDMGT_HANDLE>{14}));
}

TEST_F(UpdateAll, NothingSuitableOrAnUnusableImage) {
  port(0, 0x4032, &a_);
  int rc = -1;
  std::string out;
  // A script must tell an image nothing could take from a finished update.
  image(0x4022, "02.00.00");
  EXPECT_TRUE(run(&rc, &out).empty());
  EXPECT_EQ(rc, 170);
  EXPECT_NE(out.find("There are no appropriate HBAs for this firmware image.\n"), std::string::npos);
  script.image_status = SDMGT_BAD_FILENAME;
  EXPECT_TRUE(run(&rc, &out).empty());
  EXPECT_EQ(rc, 110);
  EXPECT_NE(out.find("The file name entered is invalid or does not exist.\n"), std::string::npos);
  // A file that opened but holds no image: named as such, not as a bad name.
  script.image_status = SDMGT_WRONG_IMAGE_TYPE;
  EXPECT_TRUE(run(&rc, &out).empty());
  EXPECT_EQ(rc, 167);
  EXPECT_NE(out.find(" is not a firmware image.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("invalid or does not exist"), std::string::npos) << out;
  script.image_status = 0x20000064;
  EXPECT_TRUE(run(&rc, &out).empty());
  EXPECT_EQ(rc, 102);
  EXPECT_NE(out.find("A call to the SDM Library failed.\n"), std::string::npos);
}

TEST_F(UpdateAll, AFailedUpdateDoesNotStopTheOthers) {
  port(0, 0x4032, &a_);
  port(1, 0x4032, &b_);
  image(0x4032, "03.01.00");
  int rc = -1;
  std::string out;
  EXPECT_EQ(run(&rc, &out), (std::vector<SDMGT_HANDLE>{10, 11}));
  EXPECT_EQ(rc, 109);
  EXPECT_NE(out.find("Aborting firmware update for inst 0\n"), std::string::npos);
  EXPECT_NE(out.find("Aborting firmware update for inst 1\n"), std::string::npos);
  EXPECT_NE(out.find("Final statistics:\nSuccessful updates: 0\nFailed     updates: 2\n"), std::string::npos) << out;
}

// A port the driver reports without a serial number is an adapter of its
// own in the port table; the update of all adapters takes it like any other.
TEST_F(UpdateAll, AnAdapterWithoutASerialNumberIsUpdatedToo) {
  hbaParent_t unnamed = adapter("");
  port(0, 0x4032, &unnamed);
  port(1, 0x4032, &b_);
  image(0x4032, "03.01.00");
  int rc = -1;
  EXPECT_EQ(run(&rc), (std::vector<SDMGT_HANDLE>{10, 11}));
}

TEST(ImageMajor, TwoDigitsAfterTheFirstCharacter) {
  struct Case {
    const char* version;
    int major;
  } cases[] = {{"03.00.01", 3}, {"v12.1", 12}, {"0", 0}, {"", 0}, {"x1", 1}, {"0a1", 0}, {"099", 99}, {"02.09", 2}};
  for (const auto& c : cases) EXPECT_EQ(tcix::image_major(c.version, std::strlen(c.version) + 1), c.major) << c.version;
  EXPECT_EQ(tcix::image_major(nullptr, 32), 0);
  // A text that fills its field without a terminator is read within it.
  const char unterminated[2] = {'0', '4'};
  EXPECT_EQ(tcix::image_major(unterminated, sizeof unterminated), 4);
}

// ---- Factory defaults from the menu -----------------------------------------------------

class Restore : public maint::MaintPorts {};

TEST_F(Restore, AnswersOtherThanYesOrNoChangeNothing) {
  port(0, 0x4032);
  zvtest::ScriptedConsole c("maybe\n");
  EXPECT_EQ(HBA_RestoreDefaults(), 100);
  EXPECT_EQ(c.output(), "Do you want to Restore ALL Factory Defaults?\n('No' answer will allow you to restore individual "
                        "parameter groups)\n");
}

TEST_F(Restore, OfferedOnlyWhereTheRestoreExists) {
  port(0, 0x4010);
  zvtest::ScriptedConsole c("yes\n");
  EXPECT_EQ(HBA_RestoreDefaults(), 131);
  EXPECT_EQ(c.output(), "");
  HBA_hbaTable[0] = nullptr;
  EXPECT_EQ(HBA_RestoreDefaults(), 103);
}

TEST(RestoreV2, FirstNumberCompared) {
  EXPECT_EQ(HBA_restoreDefaultsV2("3.1", "2.0.0.6"), 1);
  EXPECT_EQ(HBA_restoreDefaultsV2("2.9", "2.0.0.6"), 1);
  EXPECT_EQ(HBA_restoreDefaultsV2("1.9", "2.0.0.6"), 0);
  EXPECT_EQ(HBA_restoreDefaultsV2(nullptr, "2"), 0);
}

// ---- Import filter ------------------------------------------------------------------------

TEST(CloneFilter, ModelPairsDropParameterSets) {
  struct Case {
    std::uint32_t from, to;
    const char* letters;
    int rc;
    const char* out;
  } cases[] = {
      {0x4032, 0x4022, "A", 0, "HICB"},   {0x4032, 0x4010, "HFNITCB", 0, "HIC"}, {0x4022, 0x4032, "A", 0, "HNITCB"},
      {0x8242, 0x4022, "A", 100, ""},     {0x4010, 0x8342, "HFB", 0, "H"},       {0x4022, 0x4010, "A", 0, "HNITC"},
      {0x4032, 0x8442, "A", 0, "HIC"},    {0x4022, 0x4022, "A", 0, "A"},         {0x4022, 0x8242, "FT", 0, "T"},
  };
  for (const auto& c : cases) {
    char out[16] = "unchanged";
    EXPECT_EQ(HBA_get_clone_operations(c.from, c.to, c.letters, out, sizeof out), c.rc) << std::hex << c.from;
    if (c.rc == 0) EXPECT_STREQ(out, c.out) << std::hex << c.from << "->" << c.to;
  }
}

TEST(CloneFilter, EliminateCharsStopsBeforeTheEnd) {
  char out[4] = "zzz";
  cl_eliminate_chars(out, sizeof out, "HFNITCB", "F");
  EXPECT_STREQ(out, "HNI");
  cl_eliminate_chars(out, 1, "HF", "");
  EXPECT_STREQ(out, "");
}

// ---- Ping --------------------------------------------------------------------------------

class Ping : public maint::MaintPorts {};

TEST_F(Ping, OutcomesAndWaits) {
  port(0, 0x4032);
  const std::uint8_t v4[16] = {192, 0, 2, 1};
  int rc = -1;
  std::string out = tcixtest::capture([&] { rc = HBA_Ping(0, "192.0.2.1", v4, 0, 0, 32, 0); }).out;
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(script.devices.empty());

  EXPECT_EQ(HBA_Ping(0, "192.0.2.300", v4, 0, 3, 32, 0), 136);
  EXPECT_EQ(HBA_Ping(0, "192.0.2.1", v4, 1, 3, 32, 0), 136);  // not an IPv6 text
  EXPECT_TRUE(script.devices.empty());

  script.statuses = {1, 1};
  out = tcixtest::capture([&] { rc = HBA_Ping(0, "192.0.2.1", v4, 0, 2, 32, 0); }).out;
  EXPECT_EQ(rc, 102);
  EXPECT_EQ(out, "Ping to 192.0.2.1 failed (1 of 2).\nPing to 192.0.2.1 failed (2 of 2).\n");

  script.statuses = {1};
  out = tcixtest::capture([&] { rc = HBA_Ping(0, "192.0.2.1", v4, 0, 2, 32, 0); }).out;
  EXPECT_EQ(rc, 0);
  EXPECT_NE(out.find("Ping to 192.0.2.1 successful (2 of 2).\n"), std::string::npos);
  EXPECT_EQ(HBA_Ping(7, "192.0.2.1", v4, 0, 1, 32, 0), 103);
}

TEST_F(Ping, ManyPingsRunInVirtualTime) {
  port(0, 0x4032);
  const std::uint8_t v6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  int rc = -1;
  tcixtest::capture([&] { rc = HBA_Ping(0, "2001:db8::1", v6, 1, 1000, 64, 0); });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(script.devices.size(), 1000u);
  EXPECT_EQ(clock_.sleeps.size(), 999u);
  EXPECT_EQ(clock_.now, 999u * 500);
}

}  // namespace
