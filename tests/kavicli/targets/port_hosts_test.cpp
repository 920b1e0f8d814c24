// Ports of a simulated host through the engine's device list: the status
// flags from the port property, the parameters decoded from each port's
// NVRAM image, the parameter report of one port and of all, and the summary
// list of adapters.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "../fcmodel/engine_hosts.h"
#include "core/frontend.h"
#include "core/print.h"
#include "sdmapi.h"
#include "targets/geninfo.h"
#include "targets/hbaparams.h"
#include "targets/targetinfo.h"
#include "xml_check.h"
#include "zvsim/faults.h"

namespace {

using namespace enginetest;
using zvsim::Channel;
using zvsim::Faults;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* const kWwpn[4] = {"21:00:02:5a:1e:71:00:00", "21:00:02:5a:1e:71:00:01", "21:00:02:5a:1e:72:00:00",
                              "21:00:02:5a:1e:72:00:01"};
const char* const kWwnn[4] = {"20:00:02:5a:1e:71:00:00", "20:00:02:5a:1e:71:00:01", "20:00:02:5a:1e:72:00:00",
                              "20:00:02:5a:1e:72:00:01"};

// Two two-port 8 Gb adapters (the Fibre Channel library lists
// no older chips). The ports stand in the port and link states the status
// flags are read from.
class PortHosts : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    // The driver's port states 0, 1 and 2 are the library's 1 (up), 2
    // (suspended) and 3 (loop down).
    struct PortState {
      unsigned state, link1, link2, link3;
    } const states[4] = {{0, 0, 0, 0x8000}, {1, 2, 4, 0}, {2, 0, 1, 0}, {0, 2, 5, 0}};
    const std::uint16_t subsystem[4] = {0x0141, 0x0141, 0x0142, 0x0142};
    Function f[4] = {Function::fc("a0", kWwnn[0], kWwpn[0]), Function::fc("a1", kWwnn[1], kWwpn[1]),
                     Function::fc("b0", kWwnn[2], kWwpn[2]), Function::fc("b1", kWwnn[3], kWwpn[3])};
    for (int i = 0; i < 4; ++i) {
      f[i].port("port_state", states[i].state)
          .port("link_state1", states[i].link1)
          .port("link_state2", states[i].link2)
          .port("link_state3", states[i].link3)
          .set("nvram_image", nvram_file("nvram" + std::to_string(i) + ".bin", wwn(kWwpn[i]), wwn(kWwnn[i]),
                                         subsystem[i]));
    }
    Adapter a("SN-TGT-A", "ZV2562");
    a.device(0x2532).subsystem(subsystem[0]).pci("0000:41:00").add(f[0]).add(f[1]);
    Adapter b("SN-TGT-B", "ZV2562");
    b.device(0x2532).subsystem(subsystem[2]).pci("0000:42:00").add(f[2]).add(f[3]);
    HostDescription host;
    host.add(a).add(b).fc_port("a0", 20).fc_port("a1", 21).fc_port("b0", 22).fc_port("b1", 23);
    // Two targets of the first port.
    host.remote_port(0, RemotePort("20:00:02:5a:1e:40:00:00", "50:00:02:5a:1e:40:00:00").port_id(0x010900).add(Lun(0)));
    // The second one's LUNs of 1 MiB, 512 MiB and 125 MiB in blocks of
    // 128 KiB.
    host.remote_port(0, RemotePort("20:00:02:5a:1e:41:00:00", "50:00:02:5a:1e:41:00:00")
                            .port_id(0x010a00)
                            .add(Lun(0).blocks(2048))
                            .add(Lun(1).blocks(1048576))
                            .add(Lun(2).blocks(1000, 0x20000)));
    use(host);
    std::string rows;
    for (std::uint16_t s : {0x0141, 0x0142}) {
      rows += board_row(s, kMaker);
    }
    properties(rows);
    rebuild();
    for (int i = 0; i < 4; ++i) port_[i] = listed(kWwpn[i]);
  }
  void TearDown() override {
    Faults::clear(zvsim::Request::of(Channel::fc, 19));
    Faults::clear(zvsim::Request::of(Channel::fc, 23));
    Faults::clear(zvsim::Request::of(Channel::fc, 34));
    for (UserParamEntry& e : User_NVRam_Entry) e.Value = kUserParamNotGiven;
    bXmlOutPut = 0;
    bMenu = 0;
    EngineHosts::TearDown();
  }
  // Sets NVRAM variables of the port's image on the adapter.
  void store(SDMDevice* d, std::initializer_list<std::pair<EnumNVRAMVar, std::uint32_t>> values, int size = 512) {
    const int h = static_cast<int>(d->DeviceHandle);
    std::uint8_t image[512] = {};
    ASSERT_EQ(SDGetNVRam(h, 0, 1, image, static_cast<std::uint32_t>(size)), 0u);
    for (const auto& [var, value] : values) ASSERT_EQ(SDSetVariableValue(h, image, var, value), 0u);
    ASSERT_EQ(SDUpdateNVRam(h, 1, 1, image, static_cast<std::uint32_t>(size)), 0u);
  }

  SDMDevice* port_[4] = {};
};

TEST_F(PortHosts, TheStatusFlagsFollowThePortAndLinkStates) {
  for (SDMDevice* d : port_) ASSERT_NE(d, nullptr);
  struct Case {
    int port;
    std::uint32_t before;
    int state;
    std::uint32_t after;
  } const cases[] = {
      // Online: the offline and came-online bits go together, the link bits
      // clear, 0x10000 on bit 0x8000 of link state 3.
      {0, 0x1 | 0x1000 | 0x10000 | 0x20 | 0x200, 1, 0},
      {0, 0x1000 | 0x10000, 1, 0x1000},
      {1, 0, 2, 0x1 | 0x40 | 0x200},
      {1, 0x1000 | 0x10000 | 0x20 | 0x100, 2, 0x1 | 0x1000 | 0x10000 | 0x40 | 0x200},
      {2, 0x80, 3, 0x1 | 0x20},
      // Online, a link bit whose state still holds stays.
      {3, 0x1 | 0x1000 | 0x20 | 0x80 | 0x200, 1, 0x80 | 0x200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.port) + " from " + std::to_string(c.before));
    port_[c.port]->DeviceStatus = c.before;
    EXPECT_EQ(GetHBADevicePortStatus(port_[c.port]), c.state);
    EXPECT_EQ(port_[c.port]->DeviceStatus, c.after);
  }
  // A property that cannot be read keeps the word, and its state is not
  // known (no link down).
  Faults::set(zvsim::Request::of(Channel::fc, 19), {.status = 0x4});
  port_[1]->DeviceStatus = 0x1234;
  EXPECT_EQ(GetHBADevicePortStatus(port_[1]), kStateUnknown);
  EXPECT_EQ(port_[1]->DeviceStatus, 0x1234u);
  EXPECT_EQ(GetHBADevicePortStatus(nullptr), 2);
}

TEST_F(PortHosts, ParametersAreDecodedFromTheChosenImage) {
  store(port_[0], {{NVRAMVarDataRate, 4},
                   {NVRAMVarInitConfigMode, 1},
                   {NVRAMVarMaximumLUNsPerTarget, 128},
                   {NVRAMVarAdapterHardLoopID, 77},
                   {NVRAMVarFramePayloadSize, 1024},
                   {NVRAMVarRetryCount, 9},
                   {NVRAMVarPortDownRetryCount, 31},
                   {NVRAMVarResetDelay, 7},
                   {NVRAMVarLinkDownTimeout, 300},
                   {NVRAMVarTimerOperationMode, 6},
                   {NVRAMVarInterruptDelayTimer, 3},
                   {NVRAMVarBootLUNNumber, 5},
                   {NVRAMVarBootNodeName0, 0x50},
                   {NVRAMVarBootNodeName7, 0x42}});
  HBAParameters p{};
  std::memset(&p, 0x5A, sizeof p);
  ASSERT_EQ(GetHBAParamsInfo(port_[0], &p, nullptr, 1), 0);
  EXPECT_EQ(p.DataRate, 4);
  EXPECT_EQ(p.ConnectionOptions, 1);
  EXPECT_EQ(p.MaxLunsPerTarget, 128);
  EXPECT_EQ(p.HardLoopId, 77);
  EXPECT_EQ(p.FrameSize, 1024);
  EXPECT_EQ(p.LoginRetryCount, 9);
  EXPECT_EQ(p.PortDownRetryCount, 31);
  EXPECT_EQ(p.LoopResetDelay, 7);
  EXPECT_EQ(p.LinkDownTimeout, 0) << "above 255 reads as 0";
  EXPECT_EQ(p.OperationMode, 6);
  EXPECT_EQ(p.InterruptDelayTimer, 3);
  EXPECT_EQ(p.BootLunNumber, 5);
  EXPECT_EQ(p.BootPortName[0], 0x50);
  EXPECT_EQ(p.BootPortName[7], 0x42);
  EXPECT_EQ(p.SubSystemDeviceID1, 0x0141);
  // Fields without a source and, on an 8 Gb chip, the 2 Gb confirm switch
  // and the 16 Gb switches keep the caller's values.
  for (const std::int32_t* kept : {&p.LinkDownError, &p.HbaBind, &p.BootNodeName[0], &p.Alt1BootLunNumber,
                                   &p.EnableFibreChannelConfirm, &p.EnableFabricAssignWWN, &p.EnableDPort,
                                   &p.EnableDistanceSupport})
    EXPECT_EQ(*kept, 0x5A5A5A5A);

  // An image selector other than 0 and 1 is the driver interface's refusal.
  HBAParameters untouched;
  std::memset(&untouched, 0x33, sizeof untouched);
  HBAParameters q = untouched;
  const int refused = static_cast<int>(SDGetNVRam(static_cast<int>(port_[0]->DeviceHandle), 0, 1, nullptr, 512));
  ASSERT_NE(refused, 0);
  EXPECT_EQ(GetHBAParamsInfo(port_[0], &q, nullptr, 2), refused);
  EXPECT_EQ(std::memcmp(&q, &untouched, sizeof q), 0);
  // A failed read leaves the record as it was.
  Faults::set(zvsim::Request::of(Channel::fc, 23), {.status = 0x4});
  EXPECT_NE(GetHBAParamsInfo(port_[0], &q, nullptr, 1), 0);
  EXPECT_EQ(std::memcmp(&q, &untouched, sizeof q), 0);
  EXPECT_EQ(GetHBAParamsInfo(nullptr, &q, nullptr, 1), 8);
}

TEST_F(PortHosts, TheParameterReportOfAnEightGigabitPort) {
  store(port_[0], {{NVRAMVarDataRate, 4},
                   {NVRAMVarInitConfigMode, 2},
                   {NVRAMVarTimerOperationMode, 6},
                   {NVRAMVarInterruptDelayTimer, 2},
                   {NVRAMVarFramePayloadSize, 2048},
                   {NVRAMVarLinkDownTimeout, 30},
                   {NVRAMVarDisableBIOS, 1}});
  Capture out;
  EXPECT_EQ(DisplayHBAParamsInfoByDevWWPN(port_[0]->DevicePortProperty.WWN), 0);
  const std::string text = out.take();
  const char* const lines[] = {
      ("Connection Options             : 2 - Loop Preferred, Otherwise Point-to-Point\n"
       "Data Rate                      : 8 Gbps\n"
       "Frame Size                     : 2048\n"),
      "Enable Host HBA BIOS           : Disabled\n",
      ("Operation Mode                 : 6 - Interrupt when Interrupt Delay Timer expires\n\t\t\t\tor no active I/O\n"
       "Interrupt Delay Timer (100us)  : 2\n"),
      "Link Down Timeout (seconds)    : 30\n",
      "Out Of Order Frame Assembly    : ",
      "Enable Fabric Assigned WWN     : N/A\n",
  };
  for (const char* l : lines) EXPECT_TRUE(has(text, l)) << l << "\n" << text;
  EXPECT_FALSE(has(text, "Enable Extended Error Logging")) << text;

  Capture missing;
  const std::uint8_t nobody[8] = {0x21, 0, 0, 0, 0, 0, 0, 0x99};
  EXPECT_EQ(DisplayHBAParamsInfoByDevWWPN(nobody), 8);
  EXPECT_EQ(DisplayHBAParamsInfoByDevNum(99), 8);
  Faults::set(zvsim::Request::of(Channel::fc, 23), {.status = 0x4});
  EXPECT_EQ(DisplayHBAParamsInfoByDevWWPN(port_[0]->DevicePortProperty.WWN), 66);
  EXPECT_EQ(DisplayHBAParamsInfoByDevNum(static_cast<int>(port_[0]->DeviceNumber)), 81);
  const std::string words = missing.take();
  EXPECT_TRUE(has(words, "Unable to locate the specified HBA (WWPN=21-00-00-00-00-00-00-99)!")) << words;
  EXPECT_TRUE(has(words, "Unable to locate the specified HBA (Instance 99)!")) << words;
  EXPECT_TRUE(has(words, "Unable to retrieve HBA parameters of HBA WWPN 21-00-02-5A-1E-71-00-00!")) << words;
  EXPECT_TRUE(has(words, "Unable to retrieve HBA parameters of HBA instance " +
                             std::to_string(port_[0]->DeviceNumber) + "!"))
      << words;
}

TEST_F(PortHosts, TheAllPortsReportGoesOnAfterAFailedReadAndEndsWith81) {
  Faults::set(zvsim::Request::of(Channel::fc, 23), {.status = 0x4, .after = 1});
  Capture out;
  EXPECT_EQ(DisplayAllHBAParamsInfo(), 81);
  const std::string text = out.take();
  EXPECT_TRUE(has(text, "Connection Options")) << text;
  EXPECT_TRUE(has(text, "Option is unsupported with selected HBA (Instance " +
                            std::to_string(port_[1]->DeviceNumber) + " - ZV2562-S)!"))
      << text;
  Faults::clear(zvsim::Request::of(Channel::fc, 23));
  Capture again;
  EXPECT_EQ(DisplayAllHBAParamsInfo(), 0);
}

// Every port's parameters in XML stand in an HBA element that names the
// port, in both formats, and the document is well formed.
TEST_F(PortHosts, TheAllPortsXmlNamesEachPort) {
  for (int second : {0, 1}) {
    SCOPED_TRACE(second);
    bXmlOutPut = 1;
    bXmlOutPut2 = second;
    Capture out;
    EXPECT_EQ(DisplayAllHBAParamsInfo(), 0);
    const std::string xml = out.take();
    bXmlOutPut = bXmlOutPut2 = 0;
    EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
    for (int i = 0; i < 4; ++i) {
      std::string wwpn;
      for (const char* c = kWwpn[i]; *c != '\0'; ++c) wwpn += *c == ':' ? '-' : static_cast<char>(std::toupper(*c));
      EXPECT_TRUE(has(xml, wwpn)) << wwpn << "\n" << xml;
    }
    std::size_t params = 0, hbas = 0;
    for (std::size_t at = xml.find("<Param"); at != std::string::npos; at = xml.find("<Param", at + 1)) ++params;
    for (std::size_t at = xml.find("<HBA>"); at != std::string::npos; at = xml.find("<HBA>", at + 1)) ++hbas;
    EXPECT_EQ(hbas, 4u) << xml;
    EXPECT_GE(params, 4u);
  }
}

TEST_F(PortHosts, OnlyTheCountedTargetsAreRefreshedAndAFailedRefreshIsPassedOver) {
  SDMDevice* p = port_[0];
  ASSERT_EQ(p->TargetList.count, 2u);
  SDMTarget* first = p->TargetList.firstTarget;
  SDMTarget* second = first->next;
  // A record past the count, as the driver cannot make one: a copy of the
  // second target that a refresh would rewrite.
  SDMTarget extra = *second;
  extra.next = extra.prev = nullptr;
  extra.DiscTargetProperty.TargetID = 0x4242;
  extra.DiscTargetProperty.PortWWN[7] = 0x77;
  second->next = &extra;
  p->TargetList.lastTarget = &extra;
  const std::uint8_t extraWwpn[8] = {0x50, 0, 0x02, 0x5a, 0x1e, 0x41, 0, 0x77};
  first->DiscTargetProperty.TargetID = 0x4141;
  second->DiscTargetProperty.TargetID = 0x4343;
  // The second target's refresh fails: it keeps its record and the walk
  // goes on; the record past the count is neither refreshed nor matched.
  Faults::set(zvsim::Request::of(Channel::fc, 34), {.status = 0x4, .after = 1});
  const std::uint64_t before = Faults::calls(zvsim::Request::of(Channel::fc, 34));
  EXPECT_EQ(FindTargetInTargetListByWWPN(p, extraWwpn), nullptr);
  EXPECT_EQ(Faults::calls(zvsim::Request::of(Channel::fc, 34)) - before, 2u) << "only the counted two";
  EXPECT_NE(first->DiscTargetProperty.TargetID, 0x4141);
  EXPECT_EQ(second->DiscTargetProperty.TargetID, 0x4343);
  EXPECT_EQ(extra.DiscTargetProperty.TargetID, 0x4242);
  Faults::clear(zvsim::Request::of(Channel::fc, 34));
  const std::uint8_t secondWwpn[8] = {0x50, 0, 0x02, 0x5a, 0x1e, 0x41, 0, 0};
  EXPECT_EQ(FindTargetInTargetListByWWPN(p, secondWwpn), second);
  EXPECT_NE(second->DiscTargetProperty.TargetID, 0x4343) << "refreshed from the driver";
  EXPECT_EQ(extra.DiscTargetProperty.TargetID, 0x4242);
  // Printed with the port: the counted ones are refreshed, the extra is
  // printed as it stands.
  Capture out;
  EXPECT_EQ(PrintTargetInformation(p, 1), 0);
  const std::string text = out.take();
  EXPECT_TRUE(has(text, "Port Name                      : 50-00-02-5A-1E-41-00-77")) << text;
  EXPECT_TRUE(has(text, "Port ID                        : 01-0A-00")) << text;
  second->next = nullptr;
  p->TargetList.lastTarget = second;
}

// The link-speed view of a port whose first target's speed cannot be read:
// the listing fails, though the second target's read succeeds.
TEST_F(PortHosts, AFailedLinkSpeedReadIsNotHiddenByALaterTarget) {
  SDMDevice* p = port_[0];
  ASSERT_EQ(p->TargetList.count, 2u);
  Faults::set(zvsim::Request::of(Channel::fc, 51), {.status = 0x4, .times = 1});
  Capture out;
  const int rc = PrintTargetInformation(p, 0);
  Faults::clear(zvsim::Request::of(Channel::fc, 51));
  const std::string text = out.take();
  EXPECT_EQ(rc, 230) << text;
  const auto first = text.find("Intelligent Interleave Factor  : ");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.substr(first, 36), "Intelligent Interleave Factor  : N/A") << text;
  const auto second = text.find("Intelligent Interleave Factor  : ", first + 1);
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_NE(text.substr(second, 36), "Intelligent Interleave Factor  : N/A") << "the second read succeeds\n" << text;
  Capture again;
  EXPECT_EQ(PrintTargetInformation(p, 0), 0) << "every read answered\n" << again.take();
}

// The LUN sizes of READ CAPACITY's last block address, through the command
// line in both reports: the count is the last address plus one, so a LUN of
// 1 MiB and one of 512 MiB show their whole size; blocks of 128 KiB count
// their part of a MiB each.
TEST_F(PortHosts, LunSizesCountTheLastBlockToo) {
  install_file("tfcli.properties", "node.app.core.messages.disable=1\n");
  const std::string port = std::to_string(port_[0]->DeviceNumber);
  const auto [rc, text] = command_line({"-l", port});
  EXPECT_EQ(rc, 0) << text;
  EXPECT_TRUE(has(text, "Size                           : 1.00 MB\n")) << text;
  EXPECT_TRUE(has(text, "Size                           : 512.00 MB\n")) << text;
  EXPECT_TRUE(has(text, "Size                           : 125.00 MB\n")) << text;
  const auto [xrc, xml] = command_line({"-l", port, "-x"});
  EXPECT_EQ(xrc, 0) << xml;
  EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
  EXPECT_TRUE(has(xml, "Size=\"1.00 MB\"")) << xml;
  EXPECT_TRUE(has(xml, "Size=\"512.00 MB\"")) << xml;
  EXPECT_TRUE(has(xml, "Size=\"125.00 MB\"")) << xml;
}

TEST_F(PortHosts, TheSummaryListCountsEachAdapterOnce) {
  Capture out;
  EXPECT_EQ(DisplayZelvorDevices(), 0);
  const std::string text = out.take();
  EXPECT_TRUE(has(text, "HBA Model ZV2562-S (SN SN-TGT-A):\n  Port ")) << text;
  EXPECT_TRUE(has(text, std::string(80, '-') + "\nTotal Zelvor HBA(s) : 2\n")) << text;
  std::size_t models = 0;
  for (std::size_t at = text.find("HBA Model"); at != std::string::npos; at = text.find("HBA Model", at + 1)) ++models;
  EXPECT_EQ(models, 2u);
  // With XML output on nothing is printed.
  bXmlOutPut = 1;
  Capture quiet;
  EXPECT_EQ(DisplayZelvorDevices(), 0);
  EXPECT_EQ(quiet.take(), "");
}

}  // namespace
