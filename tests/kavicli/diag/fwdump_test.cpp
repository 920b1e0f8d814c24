// Firmware dumps of a simulated port into files: the memory road and the
// driver's file, the second read at the dump's size, the wording by chip,
// the driver's refusals and an output file that cannot be written.
#include "diag/monitor/fwdump.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/coreutil_flash.h"
#include "diag_hosts.h"
#include "fcmodel/engine/devicelist.h"
#include "save_targets.h"
#include "zv/paths.h"

namespace {

using namespace diagtest;
using fcmodeltest::Capture;
using ::testing::HasSubstr;
using ::testing::Not;

// The simulator counts and faults driver requests by channel and call number, so dump_calls() and
// each Faults::set here must use this same number to mean the dump request.
constexpr std::uint64_t kDumpCall = 31;

// Each test builds a port, runs the dump command through command(), then compares the code, the
// captured text and the file with what the simulator holds. The expected bytes come from dump(),
// which asks the simulator and not the file under test.
class FirmwareDump : public DiagHost {
 protected:
  void TearDown() override {
    // The replacement calls are set through a free function and outlive the fixture, so a test
    // that installed them would otherwise pass them on to the next one.
    zvmonitor::set_dump_calls(nullptr);
    DiagHost::TearDown();
  }
  // A port of the chip named (its list record says so) holding a dump.
  SDMDevice* port(std::uint16_t chip = 0x8020, std::uint32_t length = 0x90000) {
    // The default length is no multiple of the piece: 0x90000 is two times 0x40000 and a rest of
    // 0x10000.
    PortSpec spec;
    spec.board = {{"fw_dump_length", length}, {"fw_dump_piece", 0x40000}};
    SDMDevice* d = build(spec);
    // Only the device record gets the chip, after the port is built. A failed build is passed on
    // as null for the test's own ASSERT_NE.
    if (d != nullptr) d->DeviceChipProperty.DeviceID = chip;
    return d;
  }
  std::string dump() const {
    const auto bytes = zvsim::fw_dump_bytes(zvsim::fc_function(port_id_));
    return std::string(bytes.begin(), bytes.end());
  }
  // Returns the printed text and leaves the result in code_, so a test must read code_ in a
  // statement after the call; until then it is -1.
  std::string command(SDMDevice* d, const std::string& file) {
    Capture out;
    code_ = GetAdapterPortFirmwareDump(d, 1, file.c_str());
    return out.take();
  }
  static std::uint64_t dump_calls() { return zvsim::Faults::calls(zvsim::Channel::fc, kDumpCall); }
  int code_ = -1;
};

TEST_F(FirmwareDump, MemoryDumpsAppendToTheFile) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  const std::string file = dir_.file("fw.bin");
  std::string out = command(d, file);
  EXPECT_EQ(code_, 0);
  EXPECT_THAT(out, HasSubstr("Retrieving adapter firmware dump, please wait..."));
  EXPECT_THAT(out, HasSubstr("FC dump of adapter port " + std::to_string(d->DeviceFlashSequenceNumber) + " instance " +
                             std::to_string(d->DeviceNumber) + " - "));
  EXPECT_THAT(out, HasSubstr(" is saved to file " + file));
  ASSERT_EQ(dump().size(), 0x90000u);
  // Equality with the whole dump also rules out padding and leftovers from the read buffer.
  EXPECT_EQ(zvtest::read_file(file), dump());
  // The raw form writes the same bytes after the first dump.
  Capture quiet;
  EXPECT_EQ(GetAdapterPortFirmwareDumpRaw(d, file.c_str()), 0);
  // The second dump goes behind the first: the file now holds 0x120000 bytes, twice 0x90000.
  EXPECT_EQ(zvtest::read_file(file), dump() + dump());
  // A name not used before is needed here, since a dump into the first file would be appended to
  // it.
  EXPECT_EQ(GetAdapterFirmwareDump(d, 0, dir_.file("untranslated.bin").c_str()), 0);
  EXPECT_EQ(zvtest::read_file(dir_.file("untranslated.bin")), dump());
}

TEST_F(FirmwareDump, ASmallDumpIsReadAgainAtItsSize) {
  SDMDevice* d = port(0x8020, 200);
  ASSERT_NE(d, nullptr);
  const std::string file = dir_.file("small.bin");
  command(d, file);
  EXPECT_EQ(code_, 0);
  // The first request finds the size and the second fetches the 200 bytes, so a count of one or
  // three would mean the exact read was lost or repeated.
  EXPECT_EQ(dump_calls(), 2u);
  EXPECT_EQ(zvtest::read_file(file), dump());
}

TEST_F(FirmwareDump, WordingByChip) {
  struct Case {
    std::uint16_t chip;
    const char* port;  // the port command's words
    const char* all;   // the all-ports command's
  };
  // The two columns are needed for 0x2071, where the port command says "Mini dump" and the
  // all-ports command "FC dump"; the other rows agree.
  const Case cases[] = {
      {0x8020, "FC dump", "FC dump"},      // 16
      {0x8021, "Mini dump", "Mini dump"},  // 17
      {0x2071, "Mini dump", "FC dump"},    // 25
      {0x8044, "Mini dump", "Mini dump"},  // 26
  };
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  BuildTCLIDevices();
  // This record belongs to the global device list and is separate from d; it must not be used once
  // FreeMyDeviceList has run.
  SDMDevice* listed = GetMyDeviceList()->firstDevice;
  ASSERT_NE(listed, nullptr);
  for (const Case& c : cases) {
    // The port command is given d and the all-ports command the listed record, so both must carry
    // the chip of the case.
    d->DeviceChipProperty.DeviceID = listed->DeviceChipProperty.DeviceID = c.chip;
    EXPECT_THAT(command(d, dir_.file("w.bin")), HasSubstr(std::string(c.port) + " of adapter port")) << c.chip;
    Capture out;
    EXPECT_EQ(GetAdapterFirmwareDumpAll(listed, 1, dir_.file("all.bin").c_str()), 0);
    EXPECT_THAT(out.take(), HasSubstr(std::string(c.all) + " of adapter port")) << c.chip;
  }
  FreeMyDeviceList(0);
}

TEST_F(FirmwareDump, RefusedPortsAndChips) {
  SDMDevice* d = port(0x2422);  // chip 10 keeps no dump
  ASSERT_NE(d, nullptr);
  const std::string file = dir_.file("none.bin");
  EXPECT_THAT(command(d, file), HasSubstr("Option is unsupported with selected HBA (Instance "));
  EXPECT_EQ(code_, 121);
  // The record still has the unsupported chip, so getting 286 and not 121 proves the order of the
  // two checks.
  d->DeviceNodeProperty.InterfaceType = 3;  // a virtual port, checked first
  // The name holds zero bytes, so it is copied by its length of 8; a string copy would stop after
  // the first byte.
  std::memcpy(d->DevicePortProperty.WWN, "\x28\x00\x02\x5a\x1e\x00\x00\x09", 8);
  EXPECT_THAT(command(d, file), HasSubstr("Ignored virtual HBA (28-00-02-5A-1E-00-00-09)!"));
  EXPECT_EQ(code_, 286);
  EXPECT_THAT(command(nullptr, file), HasSubstr("No compatible HBA(s) found in current system !"));
  EXPECT_EQ(code_, 1000);
  // The same missing port gives 8 here and 1000 from the port command, which has its own set of
  // codes.
  EXPECT_EQ(GetAdapterFirmwareDump(nullptr, 1, file.c_str()), 8);
  // The count covers all the refusals above: each is decided before the driver is asked.
  EXPECT_EQ(dump_calls(), 0u);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(FirmwareDump, DriverRefusalsGiveTheirCodes) {
  struct Case {
    zvsim::CallbackFault fault;
    int code;
    const char* text;
  };
  // With .after = 1 the first request is answered and the fault strikes after it, so those two
  // rows test a refusal during retrieval; the other rows are refused at once.
  const Case cases[] = {
      {{.status = 23}, 1004, "Adapter port 0 has no FC dump (instance "},
      {{.status = 27, .after = 1}, 1005, "FC dump is not supported with specified adapter (instance "},
      {{.status = 29, .after = 1}, 1002, "Out of memory"},
      {{.status = 11}, 1000, "Unable to issue a FC dump command on adapter port 0 (instance "},
  };
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  // The texts in the table name adapter port 0, so the record's number is fixed to match them.
  d->DeviceFlashSequenceNumber = 0;
  const std::string file = dir_.file("refused.bin");
  for (const Case& c : cases) {
    // Clears the previous fault and the call counts, so that .after counts from this case's first
    // request.
    zvsim::Faults::reset();
    zvsim::Faults::set(zvsim::Channel::fc, kDumpCall, c.fault);
    const std::string out = command(d, file);
    EXPECT_EQ(code_, c.code) << c.text;
    EXPECT_THAT(out, HasSubstr(c.text));
    EXPECT_THAT(out, Not(HasSubstr("is saved to file")));
    // The cases share one file name, so a file left by one case would also fail the check in those
    // that follow.
    EXPECT_FALSE(std::filesystem::exists(file)) << c.text;
  }
}

TEST_F(FirmwareDump, AnUnwritableFileIsNoSuccess) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  // The directory "missing" is never made, so the file cannot be created although the dump itself
  // can be read.
  const std::string file = dir_.file("missing/fw.bin");
  const std::string out = command(d, file);
  EXPECT_EQ(code_, 1003);
  EXPECT_THAT(out, HasSubstr("Unable to save firmware dump to file " + file + "!"));
  EXPECT_THAT(out, Not(HasSubstr("is saved")));
  EXPECT_EQ(GetAdapterFirmwareDump(d, 1, file.c_str()), 1);
}

TEST_F(FirmwareDump, ADumpThatCannotBeAppendedLeavesTheFileAsItWas) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  const zvtest::SaveTargets files(dir_.path(), ".bin");
  const std::string& linked = files.linked;
  const std::string& earlier = files.earlier;
  struct Case {
    const char* what;
    std::string file;
    // A callable and not just a file name, because the size limit has to be in force around the
    // command itself.
    std::function<int()> run;
  };
  const Case cases[] = {
      {"a link to another file", linked, [&] { return GetAdapterPortFirmwareDump(d, 1, linked.c_str()); }},
      {"a device", "/dev/full", [&] { return GetAdapterPortFirmwareDump(d, 1, "/dev/full"); }},
      // The dump is far larger than the limit lets the file grow.
      {"a file size limit", earlier,
       [&] {
         // The limit is 0x10000 bytes against a dump of 0x90000, so the write breaks off partway
         // and what was already added has to be taken back.
         return zvtest::with_file_size_limit(0x10000, [&] { return GetAdapterPortFirmwareDump(d, 1, earlier.c_str()); });
       }},
  };
  for (const Case& c : cases) {
    Capture out;
    EXPECT_EQ(c.run(), 1003) << c.what;
    EXPECT_THAT(out.take(), HasSubstr("Unable to save firmware dump to file " + c.file + "!")) << c.what;
  }
  // Checked once after the loop, so the targets must have survived all the cases together.
  files.expect_untouched();
}

// The driver leaves the dump in a file whose name it writes into the size
// call's buffer; the simulated driver answers the status without the name.
std::string& driver_file() {
  // DumpCalls takes plain function pointers, which cannot capture, so the name reaches the size
  // call through this static.
  static std::string name;
  return name;
}
// On entry *size is the room in the buffer, which bounds the copied name. The name is written
// first and the real call then supplies the status and the size.
int size_with_driver_file(SDMDevice* device, char* text, int* size) {
  std::snprintf(text, static_cast<std::size_t>(*size), "%s", driver_file().c_str());
  return CoreGetDumpDataSize(device, text, size);
}

TEST_F(FirmwareDump, TheDriversFileIsCopiedReadAndTheCopyDeleted) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  zvtest::make_dirs(zv::sys_path("/tmp"));
  driver_file() = dir_.file("driver.dmp.gz");
  zvtest::write_file(driver_file(), std::string(5000, 'q') + "end");
  // Only the size call is replaced; the retrieval stays the ordinary one.
  const zvmonitor::DumpCalls calls{size_with_driver_file, CoreGetFirmwareDumpData};
  zvmonitor::set_dump_calls(&calls);
  zvsim::Faults::set(zvsim::Channel::fc, kDumpCall, {.status = 33});
  const std::string file = dir_.file("copied.bin");
  command(d, file);
  EXPECT_EQ(code_, 0);
  EXPECT_EQ(zvtest::read_file(file), std::string(5000, 'q') + "end");
  EXPECT_TRUE(std::filesystem::exists(driver_file())) << "the driver's own file stays";
  // With the error code argument a missing directory gives false and no exception, so the check
  // fails cleanly if the directory was never made.
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(zv::sys_path(ZV_DUMP_COPY_DIR), ec)) << "the copy is gone";

  // A name that cannot be read gives the read's code and writes nothing.
  driver_file() = dir_.file("gone.gz");
  // The replaced size call and the fault are still in force, so the same road is taken, now with a
  // name no file has.
  EXPECT_LT(GetAdapterFirmwareDump(d, 1, dir_.file("never.bin").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("never.bin")));
}

// Size calls that claim a dump the retrieval cannot have.
int empty_dump(SDMDevice*, char*, int* size) {
  *size = 0;
  return 0;
}
// The largest value an int can hold: the claimed size must end in the out-of-memory code 1002, not
// in a crash. The empty claim gives 1004, the code for a port without a dump.
int huge_dump(SDMDevice*, char*, int* size) {
  *size = 0x7FFFFFFF;
  return 0;
}

TEST_F(FirmwareDump, ADumpThatCannotBeHadIsNoSuccess) {
  struct Case {
    int (*size)(SDMDevice*, char*, int*);
    int code;
  };
  const Case cases[] = {{empty_dump, 1004}, {huge_dump, 1002}};
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  const std::string file = dir_.file("nothing.bin");
  for (const Case& c : cases) {
    // Each case installs its own size call before the command runs, replacing the one of the case
    // before.
    const zvmonitor::DumpCalls calls{c.size, CoreGetFirmwareDumpData};
    zvmonitor::set_dump_calls(&calls);
    EXPECT_THAT(command(d, file), Not(HasSubstr("is saved")));
    EXPECT_EQ(code_, c.code);
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

TEST_F(FirmwareDump, XmlStatusElements) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  bXmlOutPut = 1;
  const std::string out = command(d, dir_.file("x.bin"));
  EXPECT_EQ(code_, 0);
  EXPECT_THAT(out, Not(HasSubstr("Retrieving")));
  // Elements pile up across commands, so the list is cleared before each further command for the
  // count of one to hold.
  ASSERT_EQ(xml_emitted().size(), 1u);
  EXPECT_EQ(xml_emitted()[0].status, 0) << "a saved dump is no failure";
  EXPECT_THAT(xml_emitted()[0].text, HasSubstr("is saved to file"));
  xml_emitted().clear();
  zvsim::Faults::set(zvsim::Channel::fc, kDumpCall, {.status = 23});
  command(d, dir_.file("x.bin"));
  ASSERT_EQ(xml_emitted().size(), 1u);
  EXPECT_EQ(xml_emitted()[0].status, 1);
  xml_emitted().clear();
  // The call returns 0 even though the option is unavailable; only the element's status of 1 shows
  // the failure.
  EXPECT_EQ(ForceAdapterFirmwareDump(d), 0);
  ASSERT_EQ(xml_emitted().size(), 1u);
  EXPECT_EQ(xml_emitted()[0].status, 1);
  EXPECT_EQ(xml_emitted()[0].text, "Option is not available with this version.");
}

}  // namespace

namespace {

// Of two ports of one adapter the first cannot be dumped and the second
// can: the command for every port reports the failure.
TEST_F(FirmwareDump, EveryPortReportsAFailureBeforeASuccess) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  BuildTCLIDevices();
  SDMDevice* first = GetMyDeviceList()->firstDevice;
  ASSERT_NE(first, nullptr);
  // A copy on the stack, linked behind the listed record so that the command walks exactly two
  // ports.
  SDMDevice second = *first;  // the adapter's other port, the same serial number
  second.next = nullptr;
  first->next = &second;
  // Only the first request is answered busy, so the first port fails and the second is dumped
  // normally.
  zvsim::Faults::set(zvsim::Channel::fc, kDumpCall, {.busy = 1});
  Capture out;
  const int rc = GetAdapterFirmwareDumpAll(first, 1, dir_.file("all.bin").c_str());
  const std::string text = out.take();
  // The second record is not the list's own, so it has to be unlinked before the list is freed.
  first->next = nullptr;
  FreeMyDeviceList(0);
  EXPECT_NE(rc, 0) << text;
  const std::size_t failed = text.find("Unable to issue a FC dump command on adapter port");
  ASSERT_NE(failed, std::string::npos) << text;
  // Searching from the failure onward proves the order: the success came later and still did not
  // turn the result to 0.
  EXPECT_NE(text.find("is saved to file", failed), std::string::npos) << "the second port was dumped";
}

}  // namespace
