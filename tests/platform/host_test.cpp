// Host descriptions: what a short one means, the demo host's shape, and the
// messages of broken ones.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <functional>
#include <string>

#include "tempdir.h"
#include "zv/host.h"
#include "zv/maker.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"

namespace {

using namespace zvsim::fixtures;
using zvsim::Driver;

const char* const kWwnn = "20:00:02:5a:1e:00:00:01";
const char* const kWwpn = "21:00:02:5a:1e:00:00:01";

// write hands back the path it wrote, so the description goes through a real file and the loader,
// not straight from memory. A second call with the same dir overwrites host.json.
zvsim::Host load(const HostDescription& d, const zvtest::TempDir& dir) {
  return zvsim::load_host_file(d.write(dir.file("host.json")));
}

TEST(Description, AShortOneGetsItsDefaults) {
  zvtest::TempDir dir("host");
  HostDescription d;
  // Gaps are left for the defaults: the NIC function has no id, b is the only function with a
  // number of its own, and port b names no host number. Ports are listed b first, unlike the
  // functions, so the checks can tell the order of ports from the order of functions.
  d.add(Adapter("SN-1", "ZV2562").device(0x2532).pci("0001:05:02").set("slot", 6)
            .add(Function::fc("a", kWwnn, kWwpn))
            .add(Function::nic("02:5a:1e:00:00:09").device(0x8020))
            .add(Function::fc("b", "20:00:02:5a:1e:00:00:02", "21:00:02:5a:1e:00:00:02").function(5)))
      .fc_port("b")
      .virtual_port(VirtualPort("a", "28:00:02:5a:1e:00:00:03", "29:00:02:5a:1e:00:00:03").host_no(40))
      .fc_port("a", 3);
  zvsim::Host h = load(d, dir);

  ASSERT_EQ(h.adapters.size(), 1u);
  const zvsim::Adapter& a = h.adapters[0];
  EXPECT_EQ(a.manufacturer, "Zelvor");
  EXPECT_EQ(a.flash_size, 0x200000u);
  ASSERT_EQ(a.functions.size(), 3u);
  // Built from the adapter's serial, a slash and the function's position, as the NIC has no id of
  // its own.
  EXPECT_EQ(a.functions[1].id, "SN-1/1");
  EXPECT_EQ(a.functions[1].driver, Driver::nic);
  EXPECT_EQ(a.functions[1].device_id, 0x8020) << "a function's own id wins over the adapter's";
  EXPECT_EQ(a.functions[1].address.function, 1) << "function number defaults to the position";
  // The slot "0001:05:02" reads as domain 1, bus 5, device 2 and holds for the whole adapter; the
  // function number is set apart from it.
  for (const zvsim::PciFunction& f : a.functions) {
    EXPECT_EQ(f.vendor_id, zv::kMakerPciVendorId);
    EXPECT_EQ(f.sub_vendor_id, zv::kMakerPciVendorId);
    EXPECT_EQ(f.address.domain, 1);
    EXPECT_EQ(f.address.bus, 5);
    EXPECT_EQ(f.address.device, 2);
  }

  // The driver's order is the listed order, and the virtual port comes before its physical port.
  ASSERT_EQ(h.fc_ports.size(), 3u);
  const zvsim::FcPort& b = h.fc_ports[0];
  const zvsim::FcPort& v = h.fc_ports[1];
  const zvsim::FcPort& pa = h.fc_ports[2];
  EXPECT_EQ(h.function_of(b).id, "b");
  EXPECT_EQ(b.host_no, 10u) << "the default host number is not the instance number";
  EXPECT_EQ(b.port.os_device_name, 10u) << "named after the host number";
  EXPECT_EQ(h.function_of(b).interface_name, "vmhba10");
  EXPECT_EQ(b.node.manufacturer, "Zelvor");
  EXPECT_EQ(b.node.model, "ZV2562");
  EXPECT_EQ(b.node.serial_num, "SN-1");
  // Functions a and b count, the NIC between them does not; for the same reason b is port 2 below
  // although it stands third in the list.
  EXPECT_EQ(b.node.port_count, 2) << "the adapter's Fibre Channel functions";
  EXPECT_EQ(b.node.interface_type, 1);
  EXPECT_EQ(h.fc_of(b).chip.port_num, 2u) << "second Fibre Channel function, counted from 1";
  // The device number goes in the bits above the lowest three, the function number in those three:
  // 2 * 8 + 5 = 21.
  EXPECT_EQ(h.fc_of(b).chip.pci_dev_func, (2 << 3) | 5);
  EXPECT_EQ(h.fc_of(b).chip.pci_slot_num, 6);
  EXPECT_EQ(h.fc_of(b).chip.device_id, 0x2532);

  EXPECT_TRUE(v.is_virtual);
  EXPECT_EQ(v.host_no, 40u);
  EXPECT_EQ(v.node.interface_type, 3);
  // The first byte stored is the first one printed, and a virtual port keeps its own names: those
  // of its physical port begin with 0x20 and 0x21.
  EXPECT_EQ(v.node.wwnn[0], 0x28);
  EXPECT_EQ(v.port.wwpn[0], 0x29);
  EXPECT_EQ(v.port.os_device_name, 40u);
  EXPECT_EQ(v.node.serial_num, "SN-1");
  // Addresses are compared, so both ports must lead to the same function object in h and not to
  // equal copies.
  EXPECT_EQ(&h.function_of(v), &h.function_of(pa)) << "a virtual port shares its physical port's function";
  EXPECT_EQ(pa.host_no, 3u);
  EXPECT_EQ(h.fc_port_by_host_no(40), &v);
  // A host number that no port has gives a null pointer, so callers have to test the result.
  EXPECT_EQ(h.fc_port_by_host_no(11), nullptr);
}

TEST(Description, TheDemoHostHasEveryKindOfAdapter) {
  zvsim::Host h = zvsim::parse_host(zvsim::demo_host_text(), "demo host", "");
  // One row for each demo adapter, in list order: device ID of the first function, number of
  // functions, driver of the first function. A change to the demo host's adapters has to be made
  // here as well.
  struct Want {
    std::uint16_t first_device;
    std::size_t functions;
    Driver first_driver;
  } want[] = {{0x2532, 2, Driver::fc},
              {0x2261, 2, Driver::fc},
              {0x8020, 4, Driver::nic},  // converged: NIC functions, then FCoE functions 0x8021
              {0x8020, 2, Driver::nic},
              {0x4032, 2, Driver::iscsi},
              {0x8432, 1, Driver::fc},  // the FCoE engine adapter
              {0x2071, 2, Driver::fc},  // the 16/32 Gb board with an EDC chip
              {0x8022, 2, Driver::iscsi},
              {0x8030, 4, Driver::nic},   // Birch converged: NIC functions, then FCoE functions 0x8031
              {0x8032, 2, Driver::iscsi}};  // Birch iSCSI, with DCBX
  ASSERT_EQ(h.adapters.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const zvsim::Adapter& a = h.adapters[i];
    EXPECT_EQ(a.functions.front().device_id, want[i].first_device) << a.serial;
    EXPECT_EQ(a.functions.size(), want[i].functions) << a.serial;
    EXPECT_EQ(a.functions.front().driver, want[i].first_driver) << a.serial;
    for (const zvsim::PciFunction& f : a.functions) {
      EXPECT_EQ(f.vendor_id, zv::kMakerPciVendorId) << f.id;
      EXPECT_EQ(f.sub_vendor_id, zv::kMakerPciVendorId) << f.id;
      // Both sides must agree: a function with a driver other than fc has a MAC address, taken
      // from its nic part or else its iscsi part, and an fc function yields none. A NIC without an
      // address fails, and so does an fc function with one.
      EXPECT_EQ(f.driver != Driver::fc, (f.nic ? f.nic->mac : f.iscsi ? f.iscsi->mac : std::nullopt).has_value()) << f.id;
    }
  }
  EXPECT_EQ(h.adapters[2].functions[2].device_id, 0x8021);
  // The ports of its Fibre Channel adapters have transceivers, each its own.
  for (std::size_t a : {0u, 1u})
    for (const zvsim::PciFunction& f : h.adapters[a].functions) {
      ASSERT_TRUE(f.fc->transceiver.has_value()) << f.id;
      EXPECT_EQ(f.fc->transceiver->vendor, "Zelvor") << f.id;
    }
  EXPECT_NE(h.adapters[0].functions[0].fc->transceiver->serial, h.adapters[0].functions[1].fc->transceiver->serial);
  EXPECT_EQ(h.adapters[5].functions[0].sub_system_id, 0x010E);
  EXPECT_EQ(h.adapters[6].functions[0].sub_system_id, 0x0176);
  for (const zvsim::Adapter& a : h.adapters) EXPECT_TRUE(a.profile.has_value()) << a.serial << ": its flash is composed";
  EXPECT_EQ(h.identity.release, "7.0.3");
  EXPECT_NE(h.fc_driver.version.find("vmw"), std::string::npos) << "the platform's form of a driver version";
  ASSERT_EQ(h.fc_ports.size(), 12u);
  EXPECT_TRUE(h.fc_ports[2].is_virtual);
  EXPECT_EQ(h.fc_ports[2].function, h.fc_ports[0].function);
  // No port's host number equals its index in the list, so code that takes one for the other gives
  // a wrong answer on the demo host instead of passing by luck.
  for (std::size_t i = 0; i < h.fc_ports.size(); ++i) EXPECT_NE(h.fc_ports[i].host_no, i);
}

// Broken descriptions, each from a good one by one change.
TEST(Description, ABrokenOneNamesTheFileAndTheField) {
  zvtest::TempDir dir("broken");
  // Builds a new tree on each call, so one case's change cannot leak into the next. The cases rely
  // on its details: p0 has host number 5, and the NIC at functions[1], having no id, is known as
  // SN/1.
  auto good = [] {
    HostDescription d;
    d.add(Adapter("SN", "M").device(0x2532).pci("0000:05:00").add(Function::fc("p0", kWwnn, kWwpn))
              .add(Function::nic("02:5a:1e:00:00:01")))
        .fc_port("p0", 5);
    return d.json();
  };
  struct Case {
    // The index is part of the path. A duplicate is reported at the later entry, which is why
    // copying the only adapter puts the fault at adapters[1].
    const char* field;  // the path the message names
    const char* says;
    std::function<void(Json&)> change;
  } cases[] = {
      {"adapters", "missing", [](Json& j) { j.erase("adapters"); }},
      {"adapters[0].serial", "use letters", [](Json& j) { j["adapters"][0]["serial"] = "../etc"; }},
      {"adapters[0].serial", "use letters", [](Json& j) { j["adapters"][0]["serial"] = ""; }},
      {"adapters[1].serial", "already another adapter's",
       [](Json& j) { j["adapters"].push_back(j["adapters"][0]); }},
      {"adapters[0].device", "74565 does not fit in 16 bits", [](Json& j) { j["adapters"][0]["device"] = "0x12345"; }},
      {"adapters[0].device", "expected a number", [](Json& j) { j["adapters"][0]["device"] = "25xx"; }},
      {"adapters[0].pci", "PCI slot", [](Json& j) { j["adapters"][0]["pci"] = "05:00"; }},
      {"adapters[0].flash_size", "1 byte to 256 MiB", [](Json& j) { j["adapters"][0]["flash_size"] = 0; }},
      {"adapters[0].flash_image", "cannot read", [](Json& j) { j["adapters"][0]["flash_image"] = "missing.bin"; }},
      {"adapters[0].functions", "at least one", [](Json& j) { j["adapters"][0]["functions"] = Json::array(); }},
      {"adapters[0].functions[1].id", "\"p0\" is already another function's",
       [](Json& j) { j["adapters"][0]["functions"][1]["id"] = "p0"; }},
      {"adapters[0].functions[0].driver", "\"fc\", \"nic\" or \"iscsi\"",
       [](Json& j) { j["adapters"][0]["functions"][0]["driver"] = "scsi"; }},
      {"adapters[0].functions[0].wwpn", "8 hexadecimal bytes",
       [](Json& j) { j["adapters"][0]["functions"][0]["wwpn"] = "21:00:00"; }},
      {"adapters[0].functions[0].wwnn", "missing", [](Json& j) { j["adapters"][0]["functions"][0].erase("wwnn"); }},
      {"adapters[0].functions[1].mac", "6 hexadecimal bytes",
       [](Json& j) { j["adapters"][0]["functions"][1]["mac"] = "02:5a:1e:00:00:01:02"; }},
      {"adapters[0].functions[0].port.port_state", "must not be negative",
       [](Json& j) { j["adapters"][0]["functions"][0]["port"]["port_state"] = -1; }},
      {"adapters[0].functions[0].port.port_id", "24 bits",
       [](Json& j) { j["adapters"][0]["functions"][0]["port"]["port_id"] = "0x1000000"; }},
      {"adapters[0].functions[0].port.speeed", "unknown field",
       [](Json& j) { j["adapters"][0]["functions"][0]["port"]["speeed"] = 8; }},
      {"adapters[0].functions[0].node.model", "longer than 127",
       [](Json& j) { j["adapters"][0]["functions"][0]["node"]["model"] = std::string(128, 'm'); }},
      {"adapters[0].functions[0].node.flash_fw_version", "joined by dots",
       [](Json& j) { j["adapters"][0]["functions"][0]["node"]["flash_fw_version"] = "1.2.300"; }},
      {"adapters[0].functions[1].wwnn", "unknown field",
       [](Json& j) { j["adapters"][0]["functions"][1]["wwnn"] = kWwnn; }},
      {"adapters[0].functions[0].transceiver", "either the transceiver or its page images",
       [](Json& j) {
         j["adapters"][0]["functions"][0]["transceiver"] = Json::object();
         j["adapters"][0]["functions"][0]["sfp_a2_image"] = "host.json";
       }},
      {"adapters[0].functions[0].transceiver.temperature", "0 to 127",
       [](Json& j) { j["adapters"][0]["functions"][0]["transceiver"] = {{"temperature", 200}}; }},
      {"adapters[0].functions[0].transceiver.serial", "longer than 16",
       [](Json& j) { j["adapters"][0]["functions"][0]["transceiver"] = {{"serial", std::string(17, 's')}}; }},
      {"fc_ports[0].function", "no PCI function has the id \"p9\"",
       [](Json& j) { j["fc_ports"][0]["function"] = "p9"; }},
      {"fc_ports[0].function", "not a Fibre Channel function",
       [](Json& j) { j["fc_ports"][0]["function"] = "SN/1"; }},
      {"fc_ports[1].function", "listed twice", [](Json& j) { j["fc_ports"].push_back({{"function", "p0"}}); }},
      {"fc_ports[1].host_no", "5 is already another port's",
       [](Json& j) {
         j["fc_ports"].push_back({{"virtual_of", "p0"}, {"host_no", 5}, {"wwnn", kWwnn}, {"wwpn", kWwpn}});
       }},
      {"fc_ports[0]", "either \"function\" or \"virtual_of\"",
       [](Json& j) { j["fc_ports"][0]["virtual_of"] = "p0"; }},
      {"fc_ports[0].events[0].code", "free queue entry",
       [](Json& j) { j["fc_ports"][0]["events"] = {{{"code", 0}}}; }},
      {"fc_ports[0].events[1].rscn_info", "24 bits",
       [](Json& j) { j["fc_ports"][0]["events"] = {{{"code", 0x8011}}, {{"code", 0x8015}, {"rscn_info", "0x1000000"}}}; }},
      {"fc_ports[0].events[0].host_no", "unknown field",
       [](Json& j) { j["fc_ports"][0]["events"] = {{{"code", 0x8011}, {"host_no", 5}}}; }},
      {"faults[0].callback", "channel cna has no callback 21",
       [](Json& j) { j["faults"] = {{{"channel", "cna"}, {"callback", 21}}}; }},
      {"faults[0].channel", "\"fc\" or \"cna\"", [](Json& j) { j["faults"] = {{{"channel", "nic"}}}; }},
      {"identity.sysname", "longer than 64", [](Json& j) { j["identity"]["sysname"] = std::string(65, 's'); }},
      {"identity.release", "line end", [](Json& j) { j["identity"]["release"] = "7.0\nsysname=Linux"; }},
      {"identity.kernel", "unknown field", [](Json& j) { j["identity"]["kernel"] = "x"; }},
      {"(top level)", "expected an object", [](Json& j) { j = Json::array(); }},
  };
  const std::string path = dir.file("host.json");
  for (const Case& c : cases) {
    Json j = good();
    c.change(j);
    zvtest::write_file(path, j.dump());
    try {
      zvsim::load_host_file(path);
      ADD_FAILURE() << c.field << ": accepted";
    } catch (const zvsim::DescriptionError& e) {
      std::string msg = e.what();
      // The message must start with the path and the exact field, while says may stand anywhere in
      // it. The colon after the field keeps "adapters" from matching a message about
      // adapters[0].serial.
      EXPECT_EQ(msg.rfind(path + ": " + c.field + ": ", 0), 0u) << msg;
      EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
    }
  }
  // Cut off inside the array. Without a parsed tree there is no field to name, so the message is
  // checked for the file and the kind of error only.
  zvtest::write_file(path, "{\"adapters\": [");
  try {
    zvsim::load_host_file(path);
    ADD_FAILURE() << "truncated JSON accepted";
  } catch (const zvsim::DescriptionError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(path + ": not valid JSON", 0), 0u) << e.what();
  }
  // A file that does not exist raises the same exception type as a broken one, so one catch serves
  // callers for both.
  EXPECT_THROW(zvsim::load_host_file(dir.file("absent.json")), zvsim::DescriptionError);
}

TEST(Description, TheCurrentHostFollowsTheVariableAndTheFile) {
  zvtest::TempDir dir("current");
  HostDescription one;
  one.add(Adapter("SN-A", "M").device(0x2532).pci("0000:05:00").add(Function::fc("p0", kWwnn, kWwpn)))
      .fc_port("p0");
  {
    ScopedHost host(one, dir.file("h.json"));
    EXPECT_EQ(zvsim::current_host()->adapters.at(0).serial, "SN-A");
    HostDescription two = one;
    two.add(Adapter("SN-B", "M").device(0x8020).pci("0000:06:00").add(Function::nic("02:00:00:00:00:01")));
    // Written to the same path while the ScopedHost is still in force: only the file changes, so a
    // host cached by its path alone would still show one adapter.
    two.write(dir.file("h.json"));
    EXPECT_EQ(zvsim::current_host()->adapters.size(), 2u) << "a rewritten file is read again";
  }
  // With the variable unset, current_host falls back to the demo text. The count is compared with
  // a fresh parse, so the check holds when demo adapters are added.
  ScopedEnv none("ZV_SIM_HOST", std::nullopt);
  EXPECT_EQ(zvsim::current_host()->origin, "demo host");
  EXPECT_EQ(zvsim::current_host()->adapters.size(), zvsim::parse_host(zvsim::demo_host_text(), "demo host", "").adapters.size());
}

// What uname answers on the simulated host: the demo host is a hypervisor;
// a described identity replaces it, and a field left empty keeps the real one.
TEST(Description, TheCurrentHostPublishesItsIdentity) {
  zvtest::TempDir dir("identity");
  ScopedEnv state("ZV_SIM_STATE", dir.path());
  struct utsname real{};
  ASSERT_EQ(uname(&real), 0);
  // Joins the five fields with bars, so one comparison covers them all and shows a value in the
  // wrong field. ASSERT_EQ cannot be used in a function that returns a value, hence EXPECT_EQ; the
  // zeroed struct keeps the fields readable if the call fails.
  auto published = [] {
    struct utsname u{};
    EXPECT_EQ(zv::host_uname(&u), 0);
    return std::string(u.sysname) + "|" + u.nodename + "|" + u.release + "|" + u.version + "|" + u.machine;
  };
  {
    ScopedEnv none("ZV_SIM_HOST", std::nullopt);
    // Called for its effect: published() sees what this call publishes, so each new host needs the
    // call before its check.
    zvsim::current_host();
    // The demo identity gives no machine, so that field comes from the real system.
    EXPECT_EQ(published(), std::string("VMkernel|zvhost-1|7.0.3|#1 SMP|") + real.machine);
  }
  HostDescription linux_host;
  linux_host.set("identity", {{"sysname", "Linux"}, {"nodename", "lnx-1"}, {"release", "5.10.0"},
                              {"version", "#2"}, {"machine", "ia64"}});
  {
    ScopedHost host(linux_host, dir.file("h.json"));
    zvsim::current_host();
    EXPECT_EQ(published(), "Linux|lnx-1|5.10.0|#2|ia64");
  }
  HostDescription no_version;
  // Left out and left empty differ. nodename and release are missing and get the defaults zvhost-1
  // and 2.1.0, while version is given as empty and so takes the real system's. machine is missing
  // too, but its default is to keep the real one.
  no_version.set("identity", {{"sysname", "Linux"}, {"version", ""}});
  ScopedHost host(no_version, dir.file("h2.json"));
  zvsim::current_host();
  EXPECT_EQ(published(), std::string("Linux|zvhost-1|2.1.0|") + real.version + "|" + real.machine);
}

}  // namespace
