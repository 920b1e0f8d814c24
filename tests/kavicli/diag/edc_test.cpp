// The EDC chip: HEX records built into download blocks and checked, the
// converter's display, and the update and queries on a simulated board
// whose chip answers its version and status registers (virtual clock).
#include "diag/sfp/edc.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/engineroutines.h"
#include "cli/startup.h"
#include "core/ossimpl.h"
#include "core/prefs.h"
#include "fabric/capabilities.h"
#include "diag_hosts.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/modelpred.h"
#include "built.h"
#include "program.h"
#include "zv/interrupt.h"
#include "zv/paths.h"

namespace {

using namespace diagtest;
using fcmodeltest::Capture;
using ::testing::HasSubstr;
using ::testing::Not;
using Bytes = std::vector<std::uint8_t>;

// One Intel HEX record line with its checksum, ended by a line feed.
std::string record(std::uint16_t address, const Bytes& data, std::uint8_t type = 0, int fix = 0) {
  char head[16];
  std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
  std::string line = head;
  unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
  for (std::uint8_t b : data) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", b);
    line += hex;
    sum += b;
  }
  char check[4];
  std::snprintf(check, sizeof check, "%02X", static_cast<unsigned>((0x100 - (sum & 0xFF) + fix) & 0xFF));
  return line + check + "\n";
}

Bytes run(std::uint8_t first) {
  Bytes b(32);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(first + i);
  return b;
}

const std::string kEnd = ":00000001FF\n";

// Blocks the builder makes of the lines, or the first error.
struct Built {
  int rc = 0;
  std::vector<Bytes> blocks;
};
Built build_lines(const std::vector<std::string>& lines) {
  zvedc::reset_builder();
  Built out;
  std::uint8_t block[68] = {};
  int count = 0, flush = 0;
  for (std::size_t i = 0; i < lines.size();) {
    out.rc = parseline(lines[i].c_str(), block + count, &count, &flush);
    if (out.rc != 0) return out;
    if (count >= 68) {
      out.blocks.emplace_back(block, block + 68);
      count = 0;
    }
    if (flush == 0) ++i;
  }
  return out;
}

std::uint8_t sum_of(const Bytes& block) {
  std::uint8_t s = 0;
  for (std::size_t i = 1; i <= 66; ++i) s = static_cast<std::uint8_t>(s + block[i]);
  return s;
}

TEST(EdcBlocks, RecordsBuildBlocks) {
  // Two records at 0x4000 and 0x4020 make one block.
  Built two = build_lines({record(0x4000, run(0)), record(0x4020, run(32)), kEnd});
  ASSERT_EQ(two.rc, 0);
  ASSERT_EQ(two.blocks.size(), 1u);
  EXPECT_EQ(Bytes(two.blocks[0].begin(), two.blocks[0].begin() + 3), (Bytes{0x06, 0x01, 0x00}));
  for (int i = 0; i < 64; ++i) EXPECT_EQ(two.blocks[0][3 + i], i);
  EXPECT_EQ(two.blocks[0][67], sum_of(two.blocks[0]));

  // A gap closes the first block with 0xFF; the second is block 0x0102.
  Built gap = build_lines({record(0x4000, run(0)), record(0x4080, run(1)), kEnd});
  ASSERT_EQ(gap.rc, 0);
  ASSERT_EQ(gap.blocks.size(), 2u);
  EXPECT_EQ(gap.blocks[0][35], 0xFF);
  EXPECT_EQ(gap.blocks[0][66], 0xFF);
  EXPECT_EQ(gap.blocks[0][67], sum_of(gap.blocks[0]));
  EXPECT_EQ(Bytes(gap.blocks[1].begin(), gap.blocks[1].begin() + 3), (Bytes{0x06, 0x01, 0x02}));

  // The end record closes an odd record's block.
  Built odd = build_lines({record(0x4000, run(0)), record(0x4020, run(0)), record(0x4040, run(9)), kEnd});
  ASSERT_EQ(odd.blocks.size(), 2u);
  EXPECT_EQ(odd.blocks[1][3], 9);
  EXPECT_EQ(odd.blocks[1][35], 0xFF);
  EXPECT_EQ(odd.blocks[1][67], sum_of(odd.blocks[1]));
}

TEST(EdcBlocks, MalformedRecordsAreRefused) {
  struct Case {
    const char* what;
    std::string line;
    int rc;
  } cases[] = {
      {"bad record checksum", record(0x4000, run(0), 0, 1), 432},
      {"count 16 with 34 data digits", ":10400000" + std::string(34, '0') + "00\n", 430},
      {"no final line feed", record(0x4000, run(0)).substr(0, 75), 430},
      {"extended-address record", record(0, {0x00, 0x01}, 4), 430},
      {"a 16-byte data record", record(0x4000, Bytes(16, 1)), 430},
      {"an address off the 32-byte grid", record(0x4010, run(0)), 430},
      {"not a record", "hello\n", 430},
      {"a digit that is not hex", ":20400000" + std::string(64, 'G') + "00\n", 430},
  };
  for (const Case& c : cases) EXPECT_EQ(build_lines({c.line}).rc, c.rc) << c.what;
}

TEST(EdcBlocks, ImageCheck) {
  Built b = build_lines({record(0x4000, run(0)), record(0x4020, run(0)), kEnd});
  ASSERT_EQ(b.blocks.size(), 1u);
  Bytes image = b.blocks[0];
  EXPECT_EQ(ValidateSFPBuffer(image.data(), 68), 0);
  EXPECT_EQ(ValidateSFPBuffer(image.data(), 0), 431);
  EXPECT_EQ(ValidateSFPBuffer(image.data(), 67), 431);
  image[10] ^= 1;
  EXPECT_EQ(ValidateSFPBuffer(image.data(), 68), 432);
}

TEST(EdcBlocks, ConverterWritesAndShowsEachBlock) {
  zvtest::TempDir dir("edcconv");
  zvtest::write_file(dir.file("in.hex"), record(0x4000, run(0)) + record(0x4020, run(32)) + kEnd);
  std::FILE* in = std::fopen(dir.file("in.hex").c_str(), "r");
  std::FILE* out = std::fopen(dir.file("out.bin").c_str(), "wb");
  Capture shown;
  parsefile(out, in);
  std::fclose(in);
  std::fclose(out);
  const std::string text = shown.take();
  EXPECT_THAT(text, HasSubstr(" 06 0100 -> 000102"));
  EXPECT_THAT(text, HasSubstr("\n" + std::string(12, ' ') + "202122"));
  EXPECT_THAT(text, HasSubstr("3F += "));
  EXPECT_THAT(text, ::testing::EndsWith("-\n"));
  EXPECT_EQ(zvtest::read_file(dir.file("out.bin")).size(), 68u);
}

TEST(EdcBlocks, HexFileCheck) {
  zvtest::TempDir dir("edccheck");
  struct Case {
    const char* what;
    std::string content;
    int rc;
  } cases[] = {
      {"application image", record(0x4000, run(0)), 0},
      {"first record at 0000", record(0x0000, run(0)), 438},
      {"not a record", "garbage\n", 438},
      {"empty file", "", 0},
  };
  for (const Case& c : cases) {
    zvtest::write_file(dir.file("f.hex"), c.content);
    EXPECT_EQ(checkVitessEdcHexFile(dir.file("f.hex").c_str()), c.rc) << c.what;
  }
  EXPECT_EQ(checkVitessEdcHexFile(dir.file("absent.hex").c_str()), 1);
}

// ---- on a simulated board with the chip

constexpr std::uint16_t kChip = 0xE8;

class EdcBoard : public DiagHost {
 protected:
  void SetUp() override {
    DiagHost::SetUp();
    zvtest::make_dirs(zv::sys_path("/tmp"));
    zvedc::reset_builder();
    // The simulated host is a hypervisor, as the system's start reads it.
    std::memcpy(saved_type_, g_hostSystemType, sizeof saved_type_);
    host_type("VMkernel");
    // The download needs a device-management library that writes to the
    // transceiver (4.00 build 26 on); this system's own, "v1.03 build11",
    // does not: a newer one stands in for it.
    library_writes(true);
  }
  void TearDown() override {
    std::memcpy(g_hostSystemType, saved_type_, sizeof saved_type_);
    FreeEdcFirmwareBuffer();
    FreeMyDeviceList(0);
    DiagHost::TearDown();
  }
  SDMDevice* board(nlohmann::json edc = {{"address", "0xE8"}, {"version_a", "01.05"}, {"version_b", "02.1a"}},
                   std::uint16_t subsystem = 0x0176) {
    PortSpec spec;
    spec.adapter_subsystem = subsystem;
    spec.edc = std::move(edc);
    return build(spec);
  }
  static void host_type(const char* type) { std::snprintf(g_hostSystemType, sizeof g_hostSystemType, "%s", type); }
  // A newer library's answer, or the system's own (false).
  static void library_writes(bool newer) {
    zvdiag::Services s = zvdiag::services();
    s.sdm_sfp_writes = newer ? [] { return 1; } : isSupportedLinuxSdmApi;
    zvdiag::set_services(&s);
  }
  std::string hex(const std::string& content) {
    const std::string path = dir_.file("edc" + std::to_string(++files_) + ".hex");
    zvtest::write_file(path, content);
    return path;
  }
  static std::uint64_t transfers() { return zvsim::Faults::calls(zvsim::Channel::fc, 29); }
  static std::vector<std::string> temporaries() {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(zv::sys_path("/tmp").c_str()); d != nullptr) {
      while (const dirent* e = ::readdir(d))
        if (std::strncmp(e->d_name, "fn", 2) == 0) names.emplace_back(e->d_name);
      ::closedir(d);
    }
    return names;
  }
  // A download file of content on an installation whose preferences open
  // the EDC download to the command line.
  std::string command_line_download(const std::string& content) {
    const std::string install = zv::sys_path(ZV_DEFAULT_INSTALLATION_DIR);
    zvtest::make_dirs(install);
    zvtest::write_file(install + "/tfcli.properties",
                       "node.app.core.messages.disable=1\nnode.hba.utility.edc.enable=1\n");
    return hex(content);
  }
  // The outside program run on the simulated host, not the recorder the
  // diagnostics tests put in the command runner's place (back however the
  // run ends); its exit status.
  static int run_command_line(const std::vector<std::string>& words, std::string& out) {
    struct Runner {
      zv::CommandRunner recorder = zv::set_command_runner(nullptr);
      ~Runner() { zv::set_command_runner(recorder); }
    } program;
    return zvtest::run_program(ZVFCCLI, words, {"ZV_SIM_DEVICES=" + std::string(ZVSIM), "ZV_SLEEP_SCALE=0"}, &out);
  }
  int files_ = 0;
  char saved_type_[sizeof g_hostSystemType] = {};
};

TEST_F(EdcBoard, RefusalsBeforeAnyTransfer) {
  SDMDevice* d = board();
  ASSERT_NE(d, nullptr);
  const std::string good = hex(record(0x4000, run(0)) + record(0x4020, run(0)) + kEnd);
  struct Case {
    const char* what;
    std::string file;
    bool newer_library;
    int rc;
    const char* text;
  } cases[] = {
      // This system's library, "v1.03 build11", is too old for the download
      // on the hypervisor as anywhere.
      {"this system's library", good, false, 441, "Selected option is unsupported with current libzvsdm version!"},
      {"bad record checksum", hex(record(0x4000, run(0), 0, 1)), true, 432, "has invalid check sum!"},
      {"wrong line length", hex(":1040000000\n"), true, 430, "has invalid record!"},
      {"extended-address record", hex(record(0, {0, 1}, 4) + record(0x4000, run(0))), true, 430,
       "has invalid record!"},
      {"CRLF lines with a bad sum", hex(":20400000" + std::string(64, '0') + "00\r\n"), true, 432, "invalid check sum"},
      {"no records", hex(kEnd), true, 431, "Invalid record size 0!"},
      // A file cut at a line boundary: without its end record it would lose
      // its last half block, or end where it was cut.
      {"cut after an odd record", hex(record(0x4000, run(0)) + record(0x4020, run(0)) + record(0x4040, run(0))), true,
       430, "has invalid record!"},
      {"cut after a whole block", hex(record(0x4000, run(0)) + record(0x4020, run(0))), true, 430,
       "has invalid record!"},
      {"absent file", dir_.file("absent.hex"), true, 1, "Unable to open edc firmware image file"},
      // The chip writes a block once: a record that goes back over one
      // already placed would be lost or misplaced.
      {"a record twice", hex(record(0x4000, run(0)) + record(0x4000, run(1)) + kEnd), true, 430,
       "has invalid record!"},
      {"a record below the one before", hex(record(0x4020, run(0)) + record(0x4000, run(1)) + kEnd), true, 430,
       "has invalid record!"},
      {"a record back in a block already closed", hex(record(0x4040, run(0)) + record(0x4020, run(1)) + kEnd), true,
       430, "has invalid record!"},
  };
  for (const Case& c : cases) {
    library_writes(c.newer_library);
    const std::uint64_t before = transfers();
    Capture out;
    EXPECT_EQ(UpdateAdapterEDCChipset(d, kChip, c.file.c_str(), 100), c.rc) << c.what;
    EXPECT_THAT(out.take(), HasSubstr(c.text)) << c.what;
    EXPECT_EQ(transfers(), before) << c.what << ": nothing is sent";
    EXPECT_TRUE(temporaries().empty()) << c.what;
    EXPECT_EQ(GetEdcFirmwareBuffer(), nullptr);
  }
}

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// Eight 32-byte records from 0x4000: four blocks.
std::string eight_records() {
  std::string text;
  for (std::uint16_t i = 0; i < 8; ++i) text += record(static_cast<std::uint16_t>(0x4000 + 32 * i), run(static_cast<std::uint8_t>(32 * i)));
  return text + kEnd;
}

TEST_F(EdcBoard, DownloadFlashesTheChip) {
  for (bool dos : {false, true}) {
    SCOPED_TRACE(dos ? "CRLF" : "LF");
    SDMDevice* d = board();
    ASSERT_NE(d, nullptr);
    const std::string file = hex(dos ? crlf(eight_records()) : eight_records());
    const std::uint64_t start = zv::monotonic_ms();
    Capture out;
    EXPECT_EQ(UpdateAdapterEDCChipset(d, kChip, file.c_str(), 100), 0);
    const std::string text = out.take();
    EXPECT_THAT(text, HasSubstr("Wait 100 ms for Boot Loader to initialize (seq #2) ...\n"));
    EXPECT_THAT(text, HasSubstr("Status => 0 (0 0)\n"));
    EXPECT_THAT(text, HasSubstr("Version -> B: 02.1a\n"));
    EXPECT_THAT(text, HasSubstr("Version -> A: 01.05\n"));
    EXPECT_THAT(text, HasSubstr("HBA instance 0: EDC firmware updated successfully.\n"));
    EXPECT_EQ(zv::monotonic_ms() - start, (4u + 6u) * 100u);

    const zvsim::EdcFlash chip = zvsim::edc_flash(port_id_);
    EXPECT_FALSE(chip.in_boot_loader);
    ASSERT_EQ(chip.blocks.size(), 4u);
    std::uint16_t number = 0x0100;
    std::uint8_t first = 0;
    for (const auto& [n, bytes] : chip.blocks) {
      EXPECT_EQ(n, number);
      EXPECT_EQ(bytes, ([&] { Bytes b(64); for (std::size_t i = 0; i < 64; ++i) b[i] = static_cast<std::uint8_t>(first + i); return b; })());
      number = static_cast<std::uint16_t>(number + 1);
      first = static_cast<std::uint8_t>(first + 64);
    }
    EXPECT_EQ(chip.transfers.at("entry"), 3u);
    EXPECT_EQ(chip.transfers.at("block"), 4u);
    EXPECT_EQ(chip.transfers.at("validate"), 1u);
    EXPECT_EQ(chip.transfers.at("start"), 1u);
    EXPECT_EQ(GetEdcFirmwareBuffer(), nullptr);
    EXPECT_TRUE(temporaries().empty());
    FreeMyDeviceList(0);
  }
}

TEST_F(EdcBoard, AnOddRecordCountPadsTheLastBlock) {
  SDMDevice* d = board();
  ASSERT_NE(d, nullptr);
  const std::string file = hex(record(0x4000, run(0)) + record(0x4020, run(32)) + record(0x4040, run(64)) + kEnd);
  Capture out;
  EXPECT_EQ(UpdateAdapterEDCChipset(d, kChip, file.c_str(), 100), 0);
  const zvsim::EdcFlash chip = zvsim::edc_flash(port_id_);
  ASSERT_EQ(chip.blocks.count(0x0101), 1u);
  const Bytes& last = chip.blocks.at(0x0101);
  EXPECT_EQ(last[0], 64);
  EXPECT_EQ(Bytes(last.begin() + 32, last.end()), Bytes(32, 0xFF));
}

// The chip's blocks as the records place them: each record's bytes at its
// own address, 0xFF wherever no record put one.
std::map<std::uint16_t, Bytes> placed(const std::vector<std::pair<std::uint16_t, Bytes>>& records) {
  std::map<std::uint16_t, Bytes> blocks;
  for (const auto& [address, data] : records) {
    Bytes& b = blocks.try_emplace(static_cast<std::uint16_t>(address >> 6), Bytes(64, 0xFF)).first->second;
    std::copy(data.begin(), data.end(), b.begin() + (address & 0x3F));
  }
  return blocks;
}

TEST_F(EdcBoard, EachRecordLandsAtItsAddress) {
  const std::vector<std::vector<std::uint16_t>> cases = {
      {0x4020},                  // a block's second half alone
      {0x4000, 0x4020, 0x4060},  // a missing record in the second block
      {0x4020, 0x4040},          // records that straddle two blocks
      {0x4000, 0x40A0},          // a gap of whole blocks
  };
  for (const auto& addresses : cases) {
    SCOPED_TRACE(::testing::PrintToString(addresses));
    SDMDevice* d = board();
    ASSERT_NE(d, nullptr);
    std::vector<std::pair<std::uint16_t, Bytes>> records;
    std::string text;
    for (std::uint16_t a : addresses) {
      records.emplace_back(a, run(static_cast<std::uint8_t>(a & 0xE0)));
      text += record(a, records.back().second);
    }
    const std::string file = hex(text + kEnd);
    Capture out;
    EXPECT_EQ(UpdateAdapterEDCChipset(d, kChip, file.c_str(), 100), 0);
    EXPECT_EQ(zvsim::edc_flash(port_id_).blocks, placed(records));
    FreeMyDeviceList(0);
  }
}

// The command as a user types it, through the outside program, with the
// system's own device-management library: the download is refused before
// anything reaches the chip.
TEST_F(EdcBoard, TheCommandLineRefusesTheDownloadWithThisLibrary) {
  ASSERT_NE(board(), nullptr);
  const std::string file = command_line_download(eight_records());
  const std::uint64_t before = transfers();
  std::string out;
  // 441 as the exit status keeps it.
  EXPECT_EQ(run_command_line({"-sfp", "0", "--load", file}, out), 441 & 0xFF) << out;
  EXPECT_THAT(out, HasSubstr("Selected option is unsupported with current libzvsdm version!"));
  EXPECT_EQ(transfers(), before);
  const zvsim::EdcFlash chip = zvsim::edc_flash(port_id_);
  EXPECT_FALSE(chip.in_boot_loader);
  EXPECT_TRUE(chip.blocks.empty());
}

// The refusal in XML, in both formats: the download opens the port's HBA
// wrapper (the wrapper line, then the port's own element inside it), closes
// it on refusing and ends the document with the failure's status block.
TEST_F(EdcBoard, TheRefusedDownloadInXmlIsOneDocumentWithThePortsWrapper) {
  ASSERT_NE(board(), nullptr);
  const std::string file = command_line_download(eight_records());
  struct Case {
    const char* format;
    const char* port_element;  // how the port's element starts
  } cases[] = {
      {"-x", "\t<HBA Port=\"0\" WWNN=\""},
      {"-x2", "\t<HBA Instance=\"0\" HBAModel=\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::string out;
    EXPECT_EQ(run_command_line({c.format, "-sfp", "0", "--load", file}, out), 441 & 0xFF) << out;
    const std::size_t body = out.find("\t<HBA>\n");
    ASSERT_NE(body, std::string::npos) << out;
    EXPECT_EQ(out.find("<Zelvor>"), out.rfind("<Zelvor>")) << "one document";
    const std::string rest = out.substr(body + 7);
    EXPECT_EQ(rest.rfind(c.port_element, 0), 0u) << rest;
    EXPECT_THAT(rest, HasSubstr(" />\n\t</HBA>\n"
                                "    <Status> 1 </Status>\n"
                                "    <ErrorMsg> Selected option is unsupported with current libzvsdm version! </ErrorMsg>\n"
                                "    <Reboot> 0 </Reboot>\n"
                                "</Zelvor>\n"));
  }
  EXPECT_TRUE(zvsim::edc_flash(port_id_).blocks.empty());
}

TEST_F(EdcBoard, ANonZeroErrorCountStopsBeforeValidating) {
  SDMDevice* d = board({{"address", "0xE8"}, {"error_counts", {1}}});
  ASSERT_NE(d, nullptr);
  const std::string file = hex(eight_records());
  Capture out;
  EXPECT_EQ(UpdateAdapterEDCChipset(d, kChip, file.c_str(), 100), 433);
  EXPECT_THAT(out.take(), HasSubstr("Status error count is nonzero!\n"));
  const zvsim::EdcFlash chip = zvsim::edc_flash(port_id_);
  EXPECT_EQ(chip.transfers.count("validate"), 0u);
  EXPECT_EQ(chip.transfers.count("start"), 0u);
  EXPECT_TRUE(chip.in_boot_loader) << "left in its boot loader";
}

TEST_F(EdcBoard, ATransferFailingInTheThirdBlockStopsTheDownload) {
  SDMDevice* d = board();
  ASSERT_NE(d, nullptr);
  const std::string file = hex(eight_records());
  // Three entry writes, the erase, two blocks of two pieces each; then a failure.
  zvsim::Faults::set(zvsim::Channel::fc, 29, {.status = 1, .after = 8});
  Capture out;
  EXPECT_EQ(UpdateAdapterEDCChipset(d, kChip, file.c_str(), 100), 433);
  const std::string text = out.take();
  EXPECT_THAT(text, HasSubstr("HBA instance 0: Failed to update Vitesse edc firmware (idx=136): error 0x"));
  EXPECT_THAT(text, Not(HasSubstr("Status =>")));
  EXPECT_EQ(zvsim::edc_flash(port_id_).blocks.size(), 2u);
  EXPECT_TRUE(temporaries().empty());
}

// The command line's start-up, its signal handling included, with nothing
// built: the board the test built stays the engine's.
int nothing() { return 0; }
int no_host_type(const char*) { return 0; }
void keep_devices(int) {}
void command_line_started() {
  zvcli::EngineRoutines r = zvcli::builtin_engine_routines();
  for (int (**step)() : {&r.core_initialize_devices, &r.oss_post_initialize_devices, &r.oss_update_core_devices,
                         &r.get_host_system_type, &r.get_fabric_scanning_option, &r.build_devices,
                         &r.core_initialize_targets, &r.oss_stop_core_polling_loop, &r.core_uninitialize,
                         &r.oss_uninitialize, &r.get_terminfo, &r.restore_terminfo})
    *step = nothing;
  r.oss_initialize = [](int, char**) { return 0; };
  r.is_host_system_type = no_host_type;
  r.free_device_list = keep_devices;
  zvcli::set_engine_routines(&r);
  char name[] = "zvfccli";
  char* argv[] = {name, nullptr};
  CmdInit(1, argv);
}

// A termination signal that came while the file was converted ends the
// command line before its first transfer, by the signal: the converted copy
// goes with it, as the safe writer's temporary files do.
TEST_F(EdcBoard, ASignalBeforeTheFirstTransferLeavesNoCopy) {
  SDMDevice* d = board();
  ASSERT_NE(d, nullptr);
  const std::string file = hex(eight_records());
  const std::uint64_t before = transfers();
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    command_line_started();
    zv::interrupt_request(SIGTERM);
    Capture quiet;
    UpdateAdapterEDCChipset(d, kChip, file.c_str(), 100);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(transfers(), before) << "a transfer after the signal";
  EXPECT_TRUE(temporaries().empty()) << temporaries().front();
}

TEST_F(EdcBoard, APortWithoutTheChip) {
  SDMDevice* plain = board(nlohmann::json::object(), 0x0141);
  ASSERT_NE(plain, nullptr);
  Capture out;
  EXPECT_EQ(UpdateAdapterEDCChipset(plain, kChip, "x", 0), 434);
  EXPECT_THAT(out.take(), HasSubstr("Option is unsupported with selected HBA (21-00-02-5A-1E-70-00-00 - "));
  EXPECT_EQ(DisplayAdapterEDCChipsetStatus(plain, kChip), 434);
  EXPECT_EQ(UpdateAdapterEDCChipset(nullptr, kChip, "x", 0), 8);
}

TEST_F(EdcBoard, AVirtualPortOfTheBoard) {
  SDMDevice* d = board();
  ASSERT_NE(d, nullptr);
  SDMDevice virtual_port = *d;
  virtual_port.DeviceNodeProperty.InterfaceType = kPortTypeVirtual;
  const std::uint64_t before = transfers();
  Capture out;
  EXPECT_EQ(UpdateAdapterEDCChipset(&virtual_port, kChip, "x", 0), 286);
  EXPECT_EQ(DisplayAdapterEDCChipsetVersion(&virtual_port, kChip), 286);
  EXPECT_THAT(out.take(), HasSubstr("Option is not available with virtual port HBA (21-00-02-5A-1E-70-00-00)!\n"));
  EXPECT_EQ(transfers(), before);
}

TEST_F(EdcBoard, VersionQuery) {
  SDMDevice* d = board();
  ASSERT_NE(d, nullptr);
  Capture out;
  EXPECT_EQ(DisplayAdapterEDCChipsetVersion(d, kChip), 0);
  const std::string text = out.take();
  EXPECT_THAT(text, HasSubstr("Version -> B: 02.1a\n"));
  EXPECT_THAT(text, HasSubstr("Version -> A: 01.05\n"));
  EXPECT_THAT(text, HasSubstr("HBA instance 0:Read edc firmware version completed successfully.\n"));

  // A failed version B read skips version A.
  zvsim::Faults::set(zvsim::Channel::fc, 29, {.status = 1});
  const std::uint64_t before = transfers();
  Capture failed;
  EXPECT_EQ(DisplayAdapterEDCChipsetVersion(d, kChip), 439);
  EXPECT_THAT(failed.take(), HasSubstr("HBA instance 0: Failed to read Vitesse edc firmware version: error 0x"));
  EXPECT_EQ(transfers() - before, 1u);
}

TEST_F(EdcBoard, StatusQueryReadsAtMostTwice) {
  struct Case {
    std::vector<int> counts;
    int rc;
    const char* text;
    std::int64_t waited_ms;
  } cases[] = {
      {{1, 0}, 0, "Status => 0 (0 0)", 100},
      {{3, 1}, 435, "Status error count is nonzero  1 (0 0)!", 200},
      {{0}, 0, "Status => 0 (0 0)", 0},
  };
  for (const Case& c : cases) {
    SDMDevice* d = board({{"address", "0xE8"}, {"error_counts", c.counts}});
    ASSERT_NE(d, nullptr);
    const std::uint64_t start = zv::monotonic_ms();
    Capture out;
    EXPECT_EQ(DisplayAdapterEDCChipsetStatus(d, kChip), c.rc);
    EXPECT_THAT(out.take(), HasSubstr(std::string(c.text) + "\n"));
    EXPECT_EQ(zv::monotonic_ms() - start, static_cast<std::uint64_t>(c.waited_ms));
    FreeMyDeviceList(0);
  }
}

TEST_F(EdcBoard, XmlCarriesTheVersionsReadAndNoDumps) {
  SDMDevice* d = board();
  ASSERT_NE(d, nullptr);
  bXmlOutPut = 1;
  Capture out;
  EXPECT_EQ(DisplayAdapterEDCChipsetVersion(d, kChip), 0);
  // The versions the text shows, in the port's element; none of the
  // buffers' dumps.
  EXPECT_EQ(out.take(), "\t\t<EDCFirmwareVersion VersionB=\"02.1a\" VersionA=\"01.05\" />\n");
  std::vector<std::string> order;
  for (const XmlElement& x : xml_emitted()) order.push_back(x.what + std::to_string(x.status));
  EXPECT_EQ(order, (std::vector<std::string>{"main_header0", "hba2", "hba1", "status0"}));
}

// The download's document carries no dumps of the blocks, whatever bytes
// they hold: nothing but the report's own elements.
TEST_F(EdcBoard, XmlDocumentCarriesNoDumpsOfTheBlocks) {
  SDMDevice* d = board();
  ASSERT_NE(d, nullptr);
  bXmlOutPut = 1;
  Bytes markup(32, '<');
  markup[1] = '&';
  markup[2] = '>';
  const std::string file = hex(record(0x4000, markup) + record(0x4020, run(0)) + kEnd);
  Capture out;
  EXPECT_EQ(UpdateAdapterEDCChipset(d, kChip, file.c_str(), 100), 0);
  EXPECT_EQ(out.take(), "");
}

TEST_F(EdcBoard, AllPortsWithoutOptionsIsAFailure) {
  SDMDevice* d = board();
  ASSERT_NE(d, nullptr);
  Capture quiet;
  BuildTCLIDevices();
  quiet.take();
  Capture out;
  EXPECT_EQ(DisplayEDCChipsetVersiontAllHBAs(), 34);
  EXPECT_THAT(out.take(), HasSubstr("Option is currently disabled!\n"));
  // With the options, the one port is queried.
  static UserEdcOptions options{};
  options.DevAddr = kChip;
  zvcli::XmlEmitters e = zvcli::xml_emitters();
  e.edc_inputs = [] { return &options; };
  zvcli::set_xml_emitters(&e);
  Capture again;
  EXPECT_EQ(DisplayEDCChipsetStatusAllHBAs(), 0);
  EXPECT_THAT(again.take(), HasSubstr("Status => 0 (0 0)\n"));
}

}  // namespace
