/*
 * Builds a simulated host for each test and gives the tests short ways to drive the QoS command
 * and look at its effects. A test queues changes with request() and lets run() hand them to the
 * command on the physical port, which returns the status and the captured text. The results are
 * then read from the adapter list through entry() and from the alias file. The request lists, the
 * QoS list, the alias file name and the XML flag are global, so SetUp prepares them and TearDown
 * clears the lists and the flag before the base class finishes.
 */
#pragma once
// The QoS host of the command and menu tests: a 10 Gbps 0x2532 port with
// virtual ports 2, 7, 15 and 16 under the VMware driver, and a one-port
// adapter of chip type 11 and one of chip type 9; QoS enabled for every virtual port in the alias
// file of the test and in the entries.
#include <cstring>
#include <string>

#include "cli/switchinputs.h"
#include "core/ossimpl.h"
#include "core/print.h"
#include "fabric/qos_command.h"
#include "fabric/qos_model.h"
#include "fabric/vfabric.h"
#include "tests/support/tempdir.h"
#include "vport_hosts.h"

namespace qoshost {

using namespace vporthost;

// The second byte of a virtual port's WWPN is its ID in hex, so 0f is ID 15 and 10 is ID 16. The
// rest is the same as in the physical port's WWPN.
constexpr const char* kPhys = "21:00:02:5a:1e:93:00:00";
constexpr const char* kV2 = "21:02:02:5a:1e:93:00:00";
constexpr const char* kV7 = "21:07:02:5a:1e:93:00:00";
constexpr const char* kV15 = "21:0f:02:5a:1e:93:00:00";
constexpr const char* kV16 = "21:10:02:5a:1e:93:00:00";
constexpr const char* kOld = "21:00:02:5a:1e:94:00:00";
constexpr const char* kNine = "21:00:02:5a:1e:95:00:00";
// Has the form of a virtual port under kPhys, but no such port is added to the host.
constexpr const char* kNone = "21:55:02:5a:1e:93:00:00";

// One change as a test writes it, filled by position. A field left at -1 is not asked for, so
// {kV2, 0} is a lone unlock and {kV7, -1, 1} a lone enable.
struct Req {
  const char* wwpn;
  std::int16_t lock = -1;
  std::int16_t enable = -1;
  std::int16_t type = -1;
  std::int16_t bwType = -1;
  float value = 0;
  std::int16_t unit = QOS_BW_SPEED_GBPS;
};

class QoSHost : public VPortHost {
 protected:
  void SetUp() override {
    VPortHost::SetUp();
    using fx::Adapter;
    using fx::Function;
    const std::string driver = "8.07.00.48-vmw";
    Adapter a("ZVV93A0001", "ZV2562");
    a.device(0x2532).subsystem(0x0100).pci("0000:93:00").set("profile", "25xx")
        .add(Function::fc("p", node_of(kPhys), kPhys)
                 .node("driver_version", driver)
                 .node("firmware_version", "8.07.00")
                 .port("port_id", 0x0D0100)
                 .port("speed", 0x10)
                 .chip("port_num", 1));
    Adapter b("ZVV94A0001", "ZV2462");
    b.device(0x2432).subsystem(0x0100).pci("0000:94:00")
        .add(Function::fc("q", node_of(kOld), kOld)
                 .node("driver_version", driver)
                 .node("firmware_version", "8.07.00")
                 .port("port_id", 0x0E0100)
                 .chip("port_num", 1));
    Adapter c("ZVV95A0001", "ZV5432");
    c.device(0x5432).subsystem(0x0100).pci("0000:95:00")
        .add(Function::fc("r", node_of(kNine), kNine)
                 .node("driver_version", driver)
                 .node("firmware_version", "8.07.00")
                 .port("port_id", 0x0F0100)
                 .chip("port_num", 1));
    fx::HostDescription d;
    d.add(a).add(b).add(c);
    d.fc_port("p", 61).fc_port("q", 62).fc_port("r", 63);
    unsigned host = 71;
    // Each port gets its own fabric address and host number: ID 16 has 0x0D0110 and the fourth
    // host number, 74.
    for (auto [wwpn, id] : {std::pair{kV2, 2u}, {kV7, 7u}, {kV15, 15u}, {kV16, 16u}})
      d.virtual_port(fx::VirtualPort("p", node_of(wwpn), wwpn)
                         .node("port_count", id)
                         .node("driver_version", driver)
                         .port("port_id", 0x0D0100 + id)
                         .port("speed", 0x10)
                         .host_no(host++));
    use(d);
    properties("0x0100,0x" + hex(kMaker) + ",KXC,Board,TRUE\n");
    zvengine::set_engine_calls(nullptr);
    zvfcmodel::set_wwpn_check(nullptr);
    zvfcmodel::set_vport_lookup(nullptr);
    // Comes after the host is described and before the first entry() call, which looks the ports
    // up in the adapter list.
    rebuild();
    OSSInitCriticalSection();
    FreeQoSList();
    std::snprintf(g_AliasFileName, sizeof g_AliasFileName, "%s", alias_.file("agent.properties").c_str());
    // The file has to exist, even if empty, because state writes fail without it; a menu test
    // removes it for that very purpose.
    zvtest::write_file(alias_.file("agent.properties"), "");
    // QoS is enabled for every virtual port, in the alias file and in their
    // entries: ID 16 is refused for its ID alone.
    for (const char* w : {kV2, kV7, kV15, kV16}) {
      ASSERT_EQ(SetQoSEnableState(entry(w), "true", 1), 0) << w;
      entry(w)->QoSSettingEnable = 1;
    }
  }
  void TearDown() override {
    FreeParsingvPortList();
    FreeParsingvSANList();
    FreeUservSANList();
    FreeQoSList();
    bXmlOutPut = 0;
    InitPath();
    VPortHost::TearDown();
  }
  // A missing port is reported as a failure, but the null pointer is still returned. EXPECT is
  // used because ASSERT cannot stand in a function that returns a value.
  static AdapterEntry* entry(const char* wwpn) {
    AdapterEntry* e = FindAdapterInAdapterListByWWN(wwn(wwpn).data());
    EXPECT_NE(e, nullptr) << wwpn;
    return e;
  }
  // Copies the change into a new request and adds it to the global list. Nothing runs until the
  // command is called, so several calls make up one command.
  static void request(const Req& r) {
    UservPortQoSParameters* e = CreateNewUservPortQoSParameters();
    std::memcpy(e->vPortWWPN, wwn(r.wwpn).data(), 8);
    e->Lock = r.lock;
    e->Enable = r.enable;
    e->QoSType = r.type;
    e->BandwidthType = r.bwType;
    e->Value = r.value;
    e->SpeedUnit = r.unit;
    BuildUservPortQoSParameters(e);
  }
  // The form the command prints a WWPN in: 21:0f:02 becomes 21-0F-02. The cast to unsigned char is
  // there because toupper is undefined for negative values.
  static std::string dashed(const char* wwpn) {
    std::string s = wwpn;
    for (char& c : s) c = c == ':' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  // The command on the physical port: its status and console text.
  std::pair<int, std::string> run() {
    Capture c;
    const int rc = UpdateVirtualPorts(listed(kPhys));
    return {rc, c.take()};
  }
  zvtest::TempDir alias_{"qoscmd"};

  // Asks for both the state number and the text stored in the file, so a lock held only in the
  // entry does not count.
  static bool locked_in_alias(const char* w) {
    char value[256] = "";
    return GetQoSLockState(entry(w), value, 1) == 1 && std::string(value) == "true";
  }
};

}  // namespace qoshost
