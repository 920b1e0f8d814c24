/*
 * Builds port records in memory for the host configuration tests, without an adapter. A Port owns
 * the holders its table entry points to, and a test puts the address of that entry into the global
 * table or passes it to a function directly. CHAP entries and target devices are added one by one,
 * or dual_port fills a whole port with values that differ between port 0 and port 1. The Port must
 * outlive each pointer taken from it.
 */
#pragma once
// Ports of the table as the host configuration tests build them: the
// holders every entry has, and a dual-port adapter with a value in every
// kind of leaf.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tcix/engine_abi.h"

namespace hostcfgtest {

// One port of the table with the holders every entry of the table has.
struct Port {
  hbaEntry_t hba{};
  hbaIFW_t ifw{};
  HBA_PARAMS params{};
  // The size is fixed at 512 from the start. TgtTbl points into this storage, so growing the
  // vector later would leave it pointing at freed memory.
  std::vector<HBATgtEntry_t> targets = std::vector<HBATgtEntry_t>(512);
  // Each entry is allocated by itself because ChapTbl.ct keeps raw pointers. The vector may move
  // when it grows, but the entries stay where they are.
  std::vector<std::unique_ptr<HBACHAPENTRY>> chaps;

  explicit Port(int instance) {
    hba.index = instance;
    hba.tableInst = instance;
    hba.IFW = &ifw;
    hba.hbaParms = &params;
    hba.TgtTbl = targets.data();
  }
  // The table owns its device entries as the port table does (from the C
  // heap): a reload frees them, and what is left is freed here.
  ~Port() {
    for (HBATgtEntry_t& t : targets) std::free(t.dev);
  }
  // A copy would have its entry pointing at the holders of the first port, and both would free the
  // same devices.
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;
  // Puts a zeroed device into the slot and frees the one that was there. A reference from an
  // earlier call for the same slot is then no longer valid. The index has to be below 512, as
  // nothing checks it here.
  DEVICEENTRYISCSI& target(int index) {
    HBATgtEntry_t& t = targets[static_cast<std::size_t>(index)];
    std::free(t.dev);
    t.dev = static_cast<DEVICEENTRYISCSI*>(std::calloc(1, sizeof(DEVICEENTRYISCSI)));
    return *t.dev;
  }
  // The secret is copied as plain bytes, with its length kept beside it and no ending zero. A
  // second call for the same index replaces the pointer in the table; the earlier entry stays in
  // chaps until the port ends.
  HBACHAPENTRY& chap(int index, const char* name, const std::string& secret) {
    chaps.push_back(std::make_unique<HBACHAPENTRY>());
    HBACHAPENTRY& e = *chaps.back();
    std::snprintf(reinterpret_cast<char*>(e.ce.ChapName), sizeof e.ce.ChapName, "%s", name);
    std::memcpy(e.ce.ChapSecret, secret.data(), std::min(secret.size(), sizeof e.ce.ChapSecret));
    e.ce.ChapSecretLength = static_cast<std::uint8_t>(secret.size());
    hba.ChapTbl.ct[index] = &e;
    return e;
  }
};

inline ISCSIIPADDR v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) { return ISCSIIPADDR{{a, b, c, d}, 0, 0}; }
// Gives fe80:: with the last byte set, so v6(7) is fe80::7. Type 1 marks an IPv6 address and 0 an
// IPv4 one.
inline ISCSIIPADDR v6(std::uint8_t last) {
  ISCSIIPADDR x{{0xfe, 0x80}, 1, 0};
  x.IPAddress[15] = last;
  return x;
}

// The size comes from the array itself, so a longer value is cut to N - 1 characters and a zero.
template <std::size_t N>
inline void text(std::uint8_t (&field)[N], const char* value) {
  std::snprintf(reinterpret_cast<char*>(field), N, "%s", value);
}
template <std::size_t N>
inline void text(char (&field)[N], const char* value) {
  std::snprintf(field, N, "%s", value);
}

// The two ports of a dual-port adapter, with a value in every kind of leaf.
inline void dual_port(Port& p, int n) {
  text(p.hba.modelName, "ZV8242I");
  p.hba.hbaModel = 0x8022;
  p.hba.IPv6Supported = 1;
  INITFWISCSI& fw = p.ifw.IFW_image;
  fw.Version = 1;
  fw.ACBVersion = 2;
  fw.FWOptions = 0x1234;
  fw.IPAddr = v4(192, 168, 1, static_cast<std::uint8_t>(2 + n));
  fw.SubnetMask = v4(255, 255, 255, 0);
  fw.Gateway = v4(192, 168, 1, 1);
  fw.PrimaryDNS.IPAddr = v6(0x53);
  // The characters < and & have to be escaped in the file and decoded again when it is read.
  text(fw.Alias, n == 0 ? "a<b&c" : "second");
  text(fw.iSCSIName, n == 0 ? "iqn.2026-01.test:port0" : "iqn.2026-01.test:port1");
  fw.DeviceInfo.exeThrottle = 0x100;
  fw.DeviceInfo.portNumber = 3260;
  fw.DeviceInfo.IPv6FlowLabel[0] = 0x12;
  fw.DeviceInfo.IPv6FlowLabel[1] = 0x34;
  fw.DeviceInfo.IPv6FlowLabel[2] = 0x05;
  fw.EthernetMTU = 9000;
  fw.IPv6Address0 = v6(1);
  for (int i = 0; i < 8; ++i) fw.IPv6InterfaceID[i] = static_cast<std::uint8_t>(i + 1);
  fw.Reserved[0] = 0xaa;
  fw.EphemeralPortMin = 0xbbcc;
  p.ifw.iSNSInfo.performiSNSDiscovery = 1;
  text(p.ifw.iSNSInfo.initiatorName, "isns-init");
  p.ifw.iSNSInfo.ipAddr = v4(10, 0, 0, 9);
  p.ifw.iSNSInfo.PortNumber = 3205;
  p.ifw.iSNSInfo.Reserved2[1] = 0x77;
  HBAISCSIPORTAL& portal = p.hba.PortalInfo;
  portal.IPAddr = fw.IPAddr;
  // Both ports carry the same serial number, which is how the reader knows they belong to one
  // adapter.
  text(portal.SerialNumber, "ZVG0000003");
  const std::uint8_t mac[6] = {0x02, 0x00, 0x00, 0x0a, 0x0b, static_cast<std::uint8_t>(0x0c + n)};
  std::memcpy(portal.MacAddr, mac, sizeof mac);
  text(portal.Manufacturer, "Zv Systems");
  text(portal.Model, "ZV8242I");
  text(portal.FWVersion, "4.12.01");
  portal.State = 3;
  portal.DriverAttr = 1;
  std::memcpy(portal.iscsiVersion, "\x01\x00\x02\x00", 4);
  portal.linkStatus = 0x10;
  text(p.hba.NodeInfo.DeviceName, n == 0 ? "zva4xxx0" : "zva4xxx1");
  p.hba.NodeInfo.NodeInfoISCSI.IPAddr = fw.IPAddr;
  text(p.hba.NodeInfo.NodeInfoISCSI.Alias, n == 0 ? "tab\there" : "node1");
  p.hba.NodeInfo.NodeInfoISCSI.PortalCount = 1;
  BOOTCODEINFOISCSI& boot = p.hba.BootcodeInfo.BootcodeData;
  boot.Flags = 0x8000;
  boot.PriID = 3;
  boot.PriLUN[0] = 0x01020304;
  BOOTCODEDHCPISCSI& dhcp = p.hba.BootcodeInfo.BootcodeDhcpData;
  std::memcpy(dhcp.VendorID, "ZVBOOT", 6);
  dhcp.VendorIDLength = 6;
  for (int i = 0; i < 6; ++i) dhcp.Reserved2[i] = static_cast<std::uint8_t>(0x21 + i);
  for (int i = 0; i < 16; ++i) dhcp.Reserved3[i] = static_cast<std::uint8_t>(0x31 + i);
  p.chap(1, "initiator", "secret-12345");
  // Only the first port has a target, so the second covers an empty target table. The target's
  // CHAPTableIndex of 1 matches the slot of the CHAP entry made above.
  if (n == 0) {
    DEVICEENTRYISCSI& t = p.target(3);
    t.Options = 0x100;
    t.DeviceInfo.IPv6FlowLabel[0] = 0x12;
    t.DeviceInfo.IPv6FlowLabel[1] = 0x34;
    t.EntryInfo.IPAddr = v6(0x99);
    text(t.EntryInfo.iSCSIName, "iqn.2026-01.test:target");
    t.TargetID = 3;
    t.CHAPTableIndex = 1;
  }
  text(p.params.params.Alias, "adapter");
  p.params.params.TCPMaxWindowSize = 0x2000;
  p.params.params.ReservedTCPConfig = 1;
  text(p.params.progVersion, "5.0.0.12");
}

}  // namespace hostcfgtest
