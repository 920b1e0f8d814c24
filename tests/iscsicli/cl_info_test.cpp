// The information and state commands as whole lines on simulated hosts: the
// status-code search, adapter-level settings, driver version and models,
// boot time under a fixed clock, the port-ready report, the detailed report
// and the per-port walk the state commands share.
#include <gtest/gtest.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "cl_cmd_fixture.h"
#include "commands/cl_info.h"
#include "sdadapter.h"
#include "zv/clock.h"
#include "zvsim/images.h"
#include "zvsim/state.h"

namespace {

// One older board of two ports whose first port reports this firmware state.
porttabletest::fx::HostDescription board_with_state(int state) {
  namespace fx = porttabletest::fx;
  fx::Adapter a("ZVS0000001", "ZV4062");
  a.device(0x4032).subsystem(0x0501).pci("0000:0d:00").set("profile", "iscsi40xx").set("firmware_version", "3.0.1");
  for (int k = 0; k < 2; ++k) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "02:5a:1e:5a:00:%02x", k);
    a.add(fx::Function::iscsi(mac)
              .set("iscsi_driver", "zva4xxx")
              .set("instance", k)
              .set("board_id", 21)
              .set("chip_version", 1)
              .set("serial_number", "ZVS0000001")
              .set("port_number", k)
              .set("fw_state", k == 0 ? state : 0)
              .set("dhcp_state", 0x2)
              .set("link_word", "0x10")
              .set("uptime_ms", 86432500)
              .set("fw_numbers", porttabletest::fx::Json::array({3, 0, 1, 49}))
              .set("boot_numbers", porttabletest::fx::Json::array({1, 3, 0, 7})));
  }
  fx::HostDescription h;
  h.add(a);
  return h;
}

// The board's flash region of this code, null when its layout has none.
const zvsim::FlashLayoutRegion* region_of(const zvsim::Adapter& board, std::uint8_t code) {
  const zvsim::FlashLayoutRegion* found = nullptr;
  for (const zvsim::FlashLayoutRegion& r : board.flash_layout->regions)
    if (r.code == code) found = &r;
  return found;
}

class InfoCommands : public clcmd::CmdLine {
 protected:
  void SetUp() override {
    CmdLine::SetUp();
    const char* tz = std::getenv("TZ");
    saved_tz_ = tz != nullptr ? tz : "";
    had_tz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
    zv::set_clock(&clock_);
  }
  void TearDown() override {
    zv::set_clock(nullptr);
    if (had_tz_)
      setenv("TZ", saved_tz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    CmdLine::TearDown();
  }
  void load_demo() {
    ASSERT_EQ(load(), 0);
    ASSERT_NE(HBA_getHBA(3), nullptr);
  }

  // Tue Nov 14, 2023 10:13:20 PM UTC.
  zv::VirtualClock clock_{1700000000};
  std::string saved_tz_;
  bool had_tz_ = false;
};

TEST(StatusCodeTable, TheTableHoldsEveryCodeInOrder) {
  const SDReturnCodeDesc* t = SDGetReturnCodeDescription();
  int rows = 0;
  for (; t[rows].name != nullptr; ++rows) {
    if (rows > 0) EXPECT_GE(t[rows].code, t[rows - 1].code) << t[rows].name;
    EXPECT_EQ(t[rows].code & 0xFFFFF000u, 0x20000000u) << t[rows].name;
  }
  EXPECT_EQ(rows, kReturnCodeRows);
  EXPECT_EQ(t[rows].code, kReturnCodeTableEnd);
  EXPECT_STREQ(t[0].name, "SDMGT_MS_INVALID_COMMAND_CODE");
  EXPECT_EQ(t[0].code, 0x20000002u);
  EXPECT_STREQ(t[rows - 1].name, "SDMGT_AENS_NOT_ENABLED");
  EXPECT_EQ(t[rows - 1].code, 0x20000104u);
  // Where each run ends and the next begins.
  struct Pin {
    const char* name;
    std::uint32_t code;
  } pins[] = {{"SDMGT_MS_INBAND_ADDR_NOT_AVAILABLE", 0x2000000C},
              {"SDMGT_SNS_INITIAL_PROCESS_ASS_NOT_REGISTERED", 0x20000025},
              {"SDMGT_SNS_IP_ADDRESS_PORT_NOT_REGISTERED", 0x2000002A},
              {"SDMGT_SNS_NO_OBJECT_REGISTERED_IN_SCOPE", 0x20000030},
              {"SDMGT_SCSISTAT_QUEUE_FULL", 0x20000047},
              {"SDMGT_FAILED", 0x20000080},
              {"SDMGT_SETDDB_LOGO_FLASHFAIL", 0x20000080},
              {"SDMGT_CORE_DUMP_OUT_OF_DATE", 0x2000009F},
              {"SDMGT_BUFFER_HEADER_TOO_SMALL", 0x20000100}};
  for (const Pin& p : pins) {
    bool found = false;
    for (int i = 0; i < rows; ++i) found = found || (std::strcmp(t[i].name, p.name) == 0 && t[i].code == p.code);
    EXPECT_TRUE(found) << p.name;
  }
}

TEST(StatusCodeTable, StateTextsTakeTheFirstMatchingRule) {
  struct Case {
    char* (*fn)(std::uint16_t, char*);
    std::uint16_t value;
    const char* text;
  } cases[] = {
      {getFWStateDesc, 0, " Ready"},        {getFWStateDesc, 0x3, " Config Wait"},
      {getFWStateDesc, 0x6, " Login"},      {getFWStateDesc, 0xC, " Error"},
      {getFWStateDesc, 0x8, " DHCP in Progress"}, {getFWStateDesc, 0x10, " Unknown"},
      {getDHCPStateDesc, 0xE, " Enabled"},  {getDHCPStateDesc, 0x8, " DHCP In Progress"},
      {getDHCPStateDesc, 0xC, " Lease Expired"}, {getDHCPStateDesc, 0x4, " Unknown"},
      {getLinkStatusDesc, 0, " Link Down"}, {getLinkStatusDesc, 0x11, " Link Up"},
      {getLinkStatusDesc, 0x1, " Unknown"},
  };
  for (const Case& c : cases) {
    char out[128] = {};
    EXPECT_STREQ(c.fn(c.value, out), c.text) << c.value;
  }
}

TEST_F(InfoCommands, StatusCodeSearch) {
  load_demo();
  // The lines a word should find, worked out from the descriptions here.
  auto matching = [](const char* word) {
    int n = 0;
    for (const SDReturnCodeDesc* r = SDGetReturnCodeDescription(); r->name != nullptr; ++r) {
      char line[512];
      std::snprintf(line, sizeof line, "0x%x -> %s\n", r->code, SDGetErrorStringiSCSI(r->code));
      if (strcasestr(line, word) != nullptr) ++n;
    }
    return n;
  };
  std::string out;
  EXPECT_EQ(line({"-sdmrc"}, &out), 0);
  EXPECT_EQ(count(out, " -> "), 118);
  EXPECT_EQ(count(out, "0x20000080 -> "), 2) << out;

  for (const char* word : {"timeout", "not", "0x2000006a", "0x20000080", "0X20000104"}) {
    EXPECT_EQ(line({"-sdmrc", word}, &out), matching(word) > 0 ? 0 : 100) << word;
    EXPECT_EQ(count(out, " -> "), matching(word)) << word << "\n" << out;
  }
  EXPECT_EQ(count(out, "0x20000104 -> "), 1);
  EXPECT_EQ(line({"-sdmrc", "0x2000006a"}, &out), 0);
  EXPECT_EQ(count(out, "0x2000006a -> "), 1) << out;
  // The symbolic names are not searched: a word no row holds is said and
  // refused, never an empty success.
  EXPECT_EQ(line({"-sdmrc", "SDMGT_FAILED"}, &out), 100);
  EXPECT_EQ(count(out, " -> "), 0) << out;
  EXPECT_NE(out.find("No return code matches \"SDMGT_FAILED\".\n"), std::string::npos) << out;
  // A word longer than the copy is cut, not written past it.
  EXPECT_EQ(line({"-sdmrc", std::string(400, 'x')}, &out), 100);
  EXPECT_EQ(count(out, " -> "), 0);
  EXPECT_EQ(line({"-sdmrc", "a", "b"}), 100);
}

TEST_F(InfoCommands, AdapterLevelSettings) {
  load_demo();
  struct Case {
    std::vector<std::string> words;
    int rc;
    const char* line;
  } cases[] = {
      {{"-nh", "0", "HBA_Alias"}, 116, ""},
      {{"-nh", "0", "HBA_Alias", "a", "x"}, 116, ""},
      {{"-nh", "9", "HBA_Alias", "a"}, 100, ""},
      {{"-nh", "0", "tgt_x", "1", "HBA_Alias", "b"}, 100, "Suspected parameter name (unexpected TGT prefix): tgt_x\n"},
      {{"-nh", "0", "hba", "1"}, 100, "Suspected parameter name (too short): hba\n"},
      {{"-nh", "0", "foo_x", "1"}, 100, "Suspected parameter name (expecting HBA prefix): foo_x\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(line(c.words, &out), c.rc) << joined(c.words) << out;
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    // Refused before anything was stored (the alias's cell is option row 37).
    EXPECT_EQ(paramTable[37].value, nullptr) << joined(c.words);
  }
  // An unknown name with the adapter prefix is reported and the next pair
  // still stored and moved into the port.
  // The save wants an IPv4 address switched on.
  INITFWISCSI& image = HBA_getHBA(0)->IFW->IFW_image;
  image.DeviceInfo.IPOptions |= 0x8000;
  const std::uint8_t ip[4] = {192, 168, 40, 10};
  std::memcpy(image.IPAddr.IPAddress, ip, sizeof ip);
  std::string out;
  line({"-nh", "0", "hba_bad", "1", "HBA_Alias", "newalias"}, &out);
  EXPECT_NE(out.find("Parameter hba_bad is invalid.\n"), std::string::npos) << out;
  EXPECT_STREQ(HBA_getHBA(0)->hbaParms->params.Alias, "newalias") << out;
}

// The reserved TCP word of a 0x4032 port, set, then cleared by switching
// Delayed ACK off or by naming 0: each save leaves the adapter's word as the
// line asked, 0 included.
TEST_F(InfoCommands, AReservedTcpWordOfZeroIsSaved) {
  load_demo();
  ASSERT_EQ(HBA_getHBA(0)->hbaModel, 0x4032u);
  auto savable = [] {
    INITFWISCSI& image = HBA_getHBA(0)->IFW->IFW_image;
    image.DeviceInfo.IPOptions |= 0x8000;
    const std::uint8_t ip[4] = {192, 168, 40, 10};
    std::memcpy(image.IPAddr.IPAddress, ip, sizeof ip);
  };
  auto saved = [] {
    HBALEVELPARAMSISCSI p{};
    EXPECT_EQ(SDGetHBALevelParams(HBA_getHBA(0)->device, &p), 0u);
    return p.ReservedTCPConfig;
  };
  struct Step {
    std::vector<std::string> words;
    std::uint32_t word;
  } const steps[] = {
      {{"-nh", "0", "HBARTCPC", "0x10000"}, 0x10000},
      {{"-nh", "0", "HBADELACK", "off"}, 0},
      {{"-nh", "0", "HBARTCPC", "0x10000"}, 0x10000},
      {{"-nh", "0", "HBARTCPC", "0x0"}, 0},
  };
  for (const Step& s : steps) {
    savable();
    std::string out;
    EXPECT_EQ(line(s.words, &out), 0) << joined(s.words) << out;
    EXPECT_EQ(saved(), s.word) << joined(s.words) << out;
  }
}

// The adapter-level parameters go as one NVRAM write each: a refused write
// of the window size, the first of them, fails the line with its reason, and
// the adapter keeps the size it had.
TEST_F(InfoCommands, ARefusedWindowSizeWriteFailsTheLineAndKeepsTheSize) {
  load_demo();
  auto savable = [] {
    INITFWISCSI& image = HBA_getHBA(0)->IFW->IFW_image;
    image.DeviceInfo.IPOptions |= 0x8000;
    const std::uint8_t ip[4] = {192, 168, 40, 10};
    std::memcpy(image.IPAddr.IPAddress, ip, sizeof ip);
  };
  auto window = [] {
    HBALEVELPARAMSISCSI p{};
    EXPECT_EQ(SDGetHBALevelParams(HBA_getHBA(0)->device, &p), 0u);
    return p.TCPMaxWindowSize;
  };
  std::string out;
  savable();
  ASSERT_EQ(line({"-nh", "0", "HBA_TCP_Max_Window_Size", "20000"}, &out), 0) << out;
  // Which mailbox write of the line is the NVRAM write (command 0x79) of the size.
  zvsim::IscsiDriver::clear_requests();
  savable();
  ASSERT_EQ(line({"-nh", "0", "HBA_TCP_Max_Window_Size", "25000"}, &out), 0) << out;
  std::uint32_t before = 0;
  for (const zvsim::IscsiRequestSeen& r : zvsim::IscsiDriver::requests()) {
    if (r.request != 0x11 || r.sub_code != 1 || r.address != 0x83000000u) continue;
    if (r.mailbox == 0x79) break;
    ++before;
  }
  savable();
  ASSERT_EQ(line({"-nh", "0", "HBA_TCP_Max_Window_Size", "20000"}, &out), 0) << out;
  zvsim::IscsiDriver::reset_faults();
  zvsim::IscsiDriver::set_fault(0x11, 1, {.after = before, .status = 9, .address = 0x83000000u, .times = 1});
  savable();
  EXPECT_EQ(line({"-nh", "0", "HBA_TCP_Max_Window_Size", "30000"}, &out), 125) << out;
  zvsim::IscsiDriver::reset_faults();
  EXPECT_NE(out.find("Error saving the HBA level parameters: "), std::string::npos) << out;
  EXPECT_EQ(out.find("Resetting HBA"), std::string::npos) << out;
  EXPECT_EQ(window(), 20000) << out;
}

// The driver's fault of one mailbox command: the window size's NVRAM write
// (command 0x79), sent or its status read, fails at its first call while the
// NVRAM reads before it are answered, and the line fails; a write refused
// as it is sent leaves the size as it was.
TEST_F(InfoCommands, OneMailboxCommandFailsApartFromTheOthers) {
  load_demo();
  auto savable = [] {
    INITFWISCSI& image = HBA_getHBA(0)->IFW->IFW_image;
    image.DeviceInfo.IPOptions |= 0x8000;
    const std::uint8_t ip[4] = {192, 168, 40, 10};
    std::memcpy(image.IPAddr.IPAddress, ip, sizeof ip);
  };
  auto window = [] {
    HBALEVELPARAMSISCSI p{};
    EXPECT_EQ(SDGetHBALevelParams(HBA_getHBA(0)->device, &p), 0u);
    return p.TCPMaxWindowSize;
  };
  std::string out;
  savable();
  ASSERT_EQ(line({"-nh", "0", "HBA_TCP_Max_Window_Size", "20000"}, &out), 0) << out;
  for (const std::uint32_t request : {0x11u, 0x10u}) {
    zvsim::IscsiDriver::reset_faults();
    zvsim::IscsiDriver::clear_requests();
    zvsim::IscsiDriver::set_fault(request, 1, {.status = 9, .address = 0x83000000u, .mailbox = 0x79u, .times = 1});
    savable();
    EXPECT_NE(line({"-nh", "0", "HBA_TCP_Max_Window_Size", "30000"}, &out), 0) << request << out;
    zvsim::IscsiDriver::reset_faults();
    if (request == 0x11u) EXPECT_EQ(window(), 20000) << out;
    // The NVRAM reads the line made first were answered: mailbox commands
    // other than 0x79 went before the failed one.
    int others = 0;
    for (const zvsim::IscsiRequestSeen& r : zvsim::IscsiDriver::requests()) {
      if (r.sub_code != 1 || r.address != 0x83000000u) continue;
      if (r.mailbox == 0x79) break;
      ++others;
    }
    EXPECT_GT(others, 0) << request;
  }
}

// A port whose stored DCBX SAN share is above 100: the display shows no
// share taken from it, never a LAN share wrapped below zero.
TEST_F(InfoCommands, DcbxDisplayOfAShareAbove100) {
  namespace fx = porttabletest::fx;
  fx::HostDescription h;
  h.add(porttabletest::gen2("ZVG0000008", 0, 1));
  use(h);
  ASSERT_EQ(load(), 0);
  const zvsim::Adapter& board = zvsim::current_host()->adapters.front();
  const zvsim::FlashLayoutRegion* dcbx = region_of(board, 0x76);
  ASSERT_NE(dcbx, nullptr);
  zvsim::write_flash(board, dcbx->start + 86, fx::Bytes{150});
  std::string out;
  EXPECT_EQ(line({"-idcbx", "0"}, &out), 0) << out;
  EXPECT_NE(out.find("LAN Bandwidth Percentage: 0\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("4294967"), std::string::npos) << out;
}

TEST_F(InfoCommands, DriverVersionAndModels) {
  load_demo();
  struct Case {
    std::vector<std::string> words;
    int rc;
    std::vector<const char*> lines;
  } cases[] = {
      // The version of the port named; a port the table lacks is refused.
      {{"-dv", "1"}, 0, {"5.03.07\n"}},
      {{"-dv", "9"}, 100, {"Specified Port index: \"9\" is invalid."}},
      {{"-dv", "x"}, 100, {"Specified Port index: \"x\" is invalid."}},
      {{"-model"}, 0, {"ZVA4032\n", "DUV8242\n"}},
      {{"-model", "2"}, 0, {"DUV8242\n"}},
      {{"-model", "0", "1"}, 100, {"Invalid input. Too many parameters specified.\n"}},
      {{"-modelip"}, 0, {"Instance 0: ZVA4032 (Port 0)\n", "Instance 3: DUV8242 (Port 1)\n"}},
      {{"-modelip", "1"}, 0, {"Instance 1: ZVA4032 (Port 1)\n"}},
      {{"-modelip", "7"}, 100, {}},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(line(c.words, &out), c.rc) << joined(c.words) << out;
    for (const char* l : c.lines) EXPECT_NE(out.find(l), std::string::npos) << joined(c.words) << out;
  }
}

TEST_F(InfoCommands, NoPortAtAll) {
  porttabletest::fx::HostDescription empty;
  use(empty);
  load();
  struct Case {
    std::vector<std::string> words;
    int rc;
  } cases[] = {
      {{"-z"}, 0}, {{"-btime"}, 172}, {{"-isready"}, 172}, {{"-mytest"}, 172},
      {{"-model"}, 172}, {{"-modelip"}, 172}, {{"-dv"}, 172}, {{"-dce"}, 172},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(line(c.words, &out), c.rc) << joined(c.words) << out;
    if (c.words[0] != "-dv") EXPECT_NE(out.find("No HBAs Detected in system\n\n"), std::string::npos) << out;
  }
  std::string out;
  line({"-z"}, &out);
  EXPECT_NE(out.find("*** Displaying System Info  ***\n"), std::string::npos) << out;
}

TEST_F(InfoCommands, BootTime) {
  load_demo();
  std::string out;
  // The demo's older ports keep no address control blocks.
  EXPECT_EQ(line({"-btime", "0"}, &out), 0);
  EXPECT_NE(out.find("inst 0 Unable to tetermine BOOT time for this HBA (no ACB support)\n"), std::string::npos) << out;
  // Up 86432.5 s at the clock's time, which the load of the demo's ports
  // moved on by their pauses (among them those between the chunks of each
  // port's whole CHAP table).
  HBA_getHBA(0)->IFW->acbSupported = 1;
  EXPECT_EQ(line({"-btime", "0"}, &out), 0);
  EXPECT_NE(out.find("inst 0 BOOTTIME: Mon Nov 13, 2023 10:12:54 PM\n"), std::string::npos) << out;
  EXPECT_NE(out.find("inst 0 Elapsed 86433 second(s) since boottime (1 day 33 seconds) as of Tue Nov 14, 2023 "
                     "10:13:27 PM\n"),
            std::string::npos)
      << out;
  // Every port, each in its way: the second-generation ports keep blocks,
  // the older board's second port has none.
  EXPECT_EQ(line({"-btime"}, &out), 0);
  EXPECT_EQ(count(out, "BOOTTIME"), 5) << out;
  EXPECT_EQ(count(out, "no ACB support"), 1) << out;
  EXPECT_NE(out.find("inst 1 Unable to tetermine BOOT time for this HBA (no ACB support)\n"), std::string::npos) << out;
  for (const char* port : {"inst 2 BOOTTIME", "inst 5 BOOTTIME"}) EXPECT_NE(out.find(port), std::string::npos) << out;
  EXPECT_EQ(line({"-btime", "9"}), 100);
}

TEST_F(InfoCommands, APortWithNoSerialNumberIsAnAdapterOfItsOwn) {
  // The first adapter's one port reports no serial number; the second
  // adapter's two ports follow it.
  namespace fx = porttabletest::fx;
  fx::HostDescription h;
  h.add(porttabletest::first_chip_adapter("ZVO0000009", "0000:0d:00",
                                  [](int, fx::Function& f) { f.set("serial_number", ""); }));
  h.add(porttabletest::older_iscsi_adapter("ZVB0000002", "0000:0e:00", 0xB0, 1, 2));
  use(h);
  ASSERT_EQ(load(), 0);
  std::string out;
  EXPECT_EQ(line({"-i"}, &out), 0);
  for (const char* want : {" 0. HBA: 0 Port: 0", " 1. HBA: 1 Port: 0", " 2. HBA: 1 Port: 1"})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
  // The lone port shows its own MAC address only, the second adapter's
  // ports both of theirs.
  EXPECT_EQ(line({"-pinfo", "0"}, &out), 0);
  EXPECT_NE(out.find("02-5A-1E-40-10-00"), std::string::npos) << out;
  EXPECT_EQ(out.find("02-5A-1E-B0-00"), std::string::npos) << out;
  EXPECT_EQ(line({"-pinfo", "2"}, &out), 0);
  EXPECT_NE(out.find("02-5A-1E-B0-00-00"), std::string::npos) << out;
  EXPECT_NE(out.find("02-5A-1E-B0-00-01"), std::string::npos) << out;
  EXPECT_EQ(out.find("02-5A-1E-40-10-00"), std::string::npos) << out;
}

// A port whose chip cannot be read: its information is shown as far as it
// goes and the command fails with the device's reason, not with success.
TEST_F(InfoCommands, PortInfoWithAFailedChipReadFails) {
  namespace fx = porttabletest::fx;
  fx::HostDescription h;
  h.add(porttabletest::gen2("ZVG0000007", 0, 1));
  use(h);
  ASSERT_EQ(load(), 0);
  std::string out;
  EXPECT_EQ(line({"-pinfo", "0"}, &out), 0) << out;
  zvsim::IscsiDriver::set_fault(0x00, 8, {.status = 9});  // the chip property query
  EXPECT_EQ(line({"-pinfo", "0"}, &out), 99) << out;
  zvsim::IscsiDriver::reset_faults();
  EXPECT_NE(out.find("Adapter Model            : Not Available\n"), std::string::npos) << out;
}

// A second-generation port's boot code whose chain runs past the part the
// version walk reads: the versions of every image it reached are shown.
TEST_F(InfoCommands, BootVersionsOfAChainLongerThanTheRead) {
  namespace fx = porttabletest::fx;
  fx::HostDescription h;
  h.add(porttabletest::gen2("ZVG0000007", 0, 1));
  use(h);
  ASSERT_EQ(load(), 0);
  // A 64 KiB BIOS, then a 128 KiB EFI marked last.
  const fx::Bytes chain = fx::rom_chain({fx::RomImage::of(fx::kCodeBios, 0x0307, 128),
                                         fx::RomImage::of(fx::kCodeEfi, 0x0412, 256)});
  const zvsim::Adapter& board = zvsim::current_host()->adapters.front();
  const zvsim::FlashLayoutRegion* boot = region_of(board, 0x4F);
  ASSERT_NE(boot, nullptr);
  ASSERT_GE(boot->size, 0x20000u);
  const std::size_t kept = std::min<std::size_t>(chain.size(), boot->size);
  zvsim::write_flash(board, boot->start, fx::Bytes(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(kept)));
  std::string out;
  EXPECT_EQ(line({"-pinfo", "0"}, &out), 0);
  EXPECT_NE(out.find("BIOS Version             : 03.07\n"), std::string::npos) << out;
  EXPECT_NE(out.find("FCode Version            : NA\n"), std::string::npos) << out;
  EXPECT_NE(out.find("EFI Version              : 04.18\n"), std::string::npos) << out;
}

TEST_F(InfoCommands, PortReady) {
  use(board_with_state(0x3));
  ASSERT_EQ(load(), 0);
  std::string out;
  EXPECT_EQ(line({"-isready", "0"}, &out), 0);
  EXPECT_NE(out.find("=== inst 0 Port NOT ready\n"), std::string::npos) << out;
  EXPECT_NE(out.find("State                     =0x3  Config Wait\n"), std::string::npos) << out;
  EXPECT_NE(out.find("dhcpState                 =0x2  Enabled\n"), std::string::npos) << out;
  EXPECT_NE(out.find("linkStatus                =0x10  Link Up\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Reserved                  =0x"), std::string::npos) << out;
  EXPECT_EQ(line({"-isready"}, &out), 0);
  EXPECT_NE(out.find("=== inst 1 Port ready\n"), std::string::npos) << out;
  EXPECT_EQ(line({"-mytest"}, &out), 0);
  EXPECT_EQ(line({"-mytest", "1"}, &out), 0);
}

TEST_F(InfoCommands, ConnectionErrorLog) {
  load_demo();
  struct Case {
    std::vector<std::string> words;
    int rc;
  } cases[] = {
      {{"-dce", "0", "1", "2"}, 100},
      {{"-dce", "9"}, 100},
      {{"-dce", "0", "512"}, 117},
  };
  for (const Case& c : cases) EXPECT_EQ(line(c.words), c.rc) << joined(c.words);
  // The export file is made for the first port and added to for the others.
  const std::string file = dir_.file("errors.txt");
  std::string out;
  line({"-dce", "-CEFILE", file}, &out);
  std::FILE* f = std::fopen(file.c_str(), "r");
  ASSERT_NE(f, nullptr) << out;
  std::string text;
  char buf[512];
  while (std::fgets(buf, sizeof buf, f) != nullptr) text += buf;
  std::fclose(f);
  std::string one;
  line({"-dce", "0", "-CEFILE", file}, &one);
  f = std::fopen(file.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string first;
  while (std::fgets(buf, sizeof buf, f) != nullptr) first += buf;
  std::fclose(f);
  // All ports wrote more than the first port alone.
  EXPECT_GT(text.size(), first.size()) << text;
}

TEST_F(InfoCommands, DetailedReportCoversEveryPortAndMasksSecrets) {
  load_demo();
  hbaEntry_t* h = HBA_getHBA(0);
  // A CHAP entry with a secret in port 0's table.
  auto* e = static_cast<HBACHAPENTRY*>(tcix_CoreZMalloc(sizeof(HBACHAPENTRY)));
  ASSERT_NE(e, nullptr);
  const char secret[] = "s3cr3tPassw0rd";
  std::memcpy(e->ce.ChapSecret, secret, sizeof secret - 1);
  e->ce.ChapSecretLength = sizeof secret - 1;
  std::memcpy(e->ce.ChapName, "chapuser", 8);
  if (h->ChapTbl.ct[1] != nullptr) tcix_CoreFree(h->ChapTbl.ct[1]);
  else ++h->ChapTbl.entries;
  h->ChapTbl.ct[1] = e;

  std::string out;
  EXPECT_EQ(line({"-z"}, &out), 0);
  EXPECT_NE(out.find("*** Displaying System Info  ***\n"), std::string::npos);
  // The target display after each port is still to come and fails; every
  // port is reported all the same.
  for (int i = 0; i < 4; ++i) {
    const std::string head = "*** Displaying VPD for port inst=" + std::to_string(i) + " ***\n";
    EXPECT_EQ(count(out, head), 1) << head;
    EXPECT_EQ(count(out, "*** Displaying Connection Error Log for port inst=" + std::to_string(i) + " ***\n"), 1);
  }
  EXPECT_NE(out.find("Name: chapuser\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Secret: ******** (length 14)\n"), std::string::npos);
  EXPECT_EQ(out.find("s3cr3t"), std::string::npos);
  // One port only.
  EXPECT_EQ(line({"-z", "2"}, &out), 0);
  EXPECT_EQ(count(out, "*** Displaying VPD for port inst="), 1);
  EXPECT_NE(out.find("*** Displaying VPD for port inst=2 ***\n"), std::string::npos);
}

}  // namespace
