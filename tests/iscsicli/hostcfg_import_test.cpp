// Cloning parameter sets from a record of the host configuration file onto
// ports of the table, and the interactive import that asks for the source,
// the destinations and the sets.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "diag/hostcfg/hostcfg.h"
#include "diag/hostcfg/hostcfg_import.h"
#include "port_ops.h"
#include "hostcfg_ports.h"
#include "peers.h"
#include "scripted_console.h"
#include "tcix/tcix_frame.h"
#include "tempdir.h"
#include "tcix/tcix_core.h"

namespace {

using hostcfgtest::Port;
using hostcfgtest::v4;
using hostcfgtest::v6;

// Gives each test two hand-built ports, a destination and a source, and hands their records
// straight to the import setters. Neither port goes into HBA_hbaTable here; a test that needs the
// table fills it itself. SetUp and TearDown both empty the table, because it is global and would
// otherwise carry pointers from one test into the next.
class HostCfgImport : public testing::Test {
 protected:
  void SetUp() override {
    tcixtest::reset_trace();
    for (auto*& slot : HBA_hbaTable) slot = nullptr;
    // The ports are made by hand here, not by a load: what an earlier test
    // noted of a port at the same address is not this one's.
    tcix::forget_reads();
  }
  void TearDown() override {
    for (auto*& slot : HBA_hbaTable) slot = nullptr;
    HBA_setCurrentInstance(-1);
    // Takes out the pointer interactive() may have left, so the next test starts as not
    // interactive.
    paramTable[3].value = nullptr;
    // An import can leave entries in a port's CHAP table that Port::chap did not make. Those are
    // released here through tcix_CoreFree. Entries listed in chaps belong to their unique_ptr and
    // are skipped, since freeing them here would free them twice.
    for (Port* p : {&dst_, &src_})
      for (HBACHAPENTRY*& e : p->hba.ChapTbl.ct)
        if (e != nullptr && !owned(*p, e)) {
          tcix_CoreFree(e);
          e = nullptr;
        }
    tcixtest::reset_trace();
  }
  // Ownership is decided by address, not by content: an imported entry with the same name and
  // secret as one in chaps still counts as not owned.
  static bool owned(Port& p, HBACHAPENTRY* e) {
    for (auto& c : p.chaps)
      if (c.get() == e) return true;
    return false;
  }
  // Switches the interactive mode by giving parameter 3 a value or none. The marker is static
  // because the table keeps the pointer after this function has returned.
  void interactive(bool on) {
    static int marker = 1;
    paramTable[3].value = on ? &marker : nullptr;
  }

  // Both ports carry instance 0. The setters receive the records by pointer, so the equal numbers
  // do not clash.
  Port dst_{0};
  Port src_{0};
};

TEST_F(HostCfgImport, NetworkSettings) {
  // The first option picks the address source: 1 is DHCP, 2 the address, 3 neither. The expected
  // tcp word is the source bits joined with the destination bits, plus 0x0200 in the two DHCP
  // rows. So 0x2B80, which already holds 0x0200, stays 0x2B80, and a source of 0 gives 0x0200. The
  // last two rows show that option 1 counts for nothing when the run is not interactive, and that
  // a null options pointer also means the address is copied.
  struct Case {
    const char* what;
    bool interactive;
    hbaImportNetOpts_t opts;
    bool with_opts;
    std::uint16_t src_tcp;
    std::uint16_t dst_tcp;
    std::uint16_t tcp;
    bool address;
  } cases[] = {
      {"DHCP chosen, source bits", true, {1, 0}, true, 0x2B80, 0x0000, 0x2B80, false},
      {"DHCP chosen, source without", true, {1, 0}, true, 0x0000, 0x0000, 0x0200, false},
      {"address chosen", true, {2, 0}, true, 0x0000, 0x4000, 0x4000, true},
      {"neither", true, {3, 0}, true, 0x0000, 0x0000, 0x0000, false},
      {"not interactive: the address", false, {1, 0}, true, 0x0000, 0x0001, 0x0001, true},
      {"no options: the address", true, {1, 0}, false, 0x0080, 0x0000, 0x0080, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    interactive(c.interactive);
    // Both images start blank in each row. Addresses, TCP bits and the modified mark left by the
    // previous row would otherwise satisfy or spoil the checks.
    dst_.ifw = hbaIFW_t{};
    src_.ifw = hbaIFW_t{};
    src_.ifw.IFW_image.DeviceInfo.TCPOptions = c.src_tcp;
    dst_.ifw.IFW_image.DeviceInfo.TCPOptions = c.dst_tcp;
    src_.ifw.IFW_image.IPAddr = v4(10, 1, 1, 5);
    src_.ifw.IFW_image.Gateway = v4(10, 1, 1, 1);
    src_.ifw.IFW_image.SubnetMask = v4(255, 0, 0, 0);
    // The secondary DNS gets a value of its own so that the zero expected in the destination below
    // proves it is not copied, rather than merely having been empty.
    src_.ifw.IFW_image.SecondaryDNS.IPAddr = v4(8, 8, 8, 8);
    src_.ifw.IFW_image.PrimaryDNS.IPAddr = v4(9, 9, 9, 9);
    hbaImportNetOpts_t opts = c.opts;
    EXPECT_EQ(hbaImport_setNetworkSettings(&dst_.hba, &src_.hba, c.with_opts ? &opts : nullptr), 0);
    const INITFWISCSI& d = dst_.ifw.IFW_image;
    EXPECT_EQ(d.DeviceInfo.TCPOptions, c.tcp);
    EXPECT_EQ(d.IPAddr.IPAddress[3], c.address ? 5 : 0);
    EXPECT_EQ(d.Gateway.IPAddress[3], c.address ? 1 : 0);
    EXPECT_EQ(d.SubnetMask.IPAddress[0], c.address ? 255 : 0);
    // The primary DNS arrives in each row, even with DHCP or neither chosen; it does not follow
    // the address choice as the address, gateway and mask do.
    EXPECT_EQ(d.PrimaryDNS.IPAddr.IPAddress[0], 9);
    EXPECT_EQ(d.SecondaryDNS.IPAddr.IPAddress[0], 0);
    EXPECT_EQ(dst_.ifw.modified, 1);
  }
}

TEST_F(HostCfgImport, NetworkIsnsAndIpv6) {
  // Here the first option stays at 2 and the second one varies. With auto configuration the
  // source's 0x0100 becomes 0x0102 and the IPv6 address is left blank. Without it the word stays
  // 0x0100 and the address is copied. A destination without IPv6 takes neither, although the
  // source has both.
  struct Case {
    const char* what;
    bool isns;
    int src_v6;
    int dst_v6;
    int auto_choice;
    bool addresses;
    std::uint16_t add_options;
  } cases[] = {
      {"both IPv6, addresses", true, 1, 1, 0, true, 0x0100},
      {"both IPv6, auto configuration", true, 1, 1, 1, false, 0x0102},
      {"destination without IPv6", false, 1, 0, 0, false, 0x0000},
  };
  interactive(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dst_.ifw = hbaIFW_t{};
    src_.ifw = hbaIFW_t{};
    // Flags2 of 1 marks a destination without iSNS. The iSNS port number and the isnsModified mark
    // must then stay 0.
    dst_.ifw.iSNSInfo.Flags2 = c.isns ? 0 : 1;
    src_.hba.IPv6Supported = c.src_v6;
    dst_.hba.IPv6Supported = c.dst_v6;
    src_.ifw.IFW_image.IPv6AddOptions = 0x0100;
    src_.ifw.IFW_image.IPv6Address0 = v6(7);
    src_.ifw.IFW_image.IPv6iSNSServerIPAddr = v6(9);
    src_.ifw.iSNSInfo.ipAddr = v4(10, 0, 0, 9);
    src_.ifw.iSNSInfo.PortNumber = 3205;
    hbaImportNetOpts_t opts{2, c.auto_choice};
    hbaImport_setNetworkSettings(&dst_.hba, &src_.hba, &opts);
    const INITFWISCSI& d = dst_.ifw.IFW_image;
    EXPECT_EQ(d.IPv6AddOptions, c.add_options);
    EXPECT_EQ(d.IPv6Address0.IPAddress[15], c.addresses ? 7 : 0);
    EXPECT_EQ(d.IPv6Address0.Type, c.addresses ? 1 : 0);
    // The IPv6 address of the iSNS server depends on the destination having both iSNS and IPv6,
    // not on the auto configuration choice: the second row expects 9 here while Address0 stays
    // empty.
    EXPECT_EQ(d.IPv6iSNSServerIPAddr.IPAddress[15], c.isns && c.dst_v6 ? 9 : 0);
    EXPECT_EQ(dst_.ifw.iSNSInfo.PortNumber, c.isns ? 3205 : 0);
    EXPECT_EQ(dst_.ifw.isnsModified, c.isns ? 1 : 0);
  }
}

TEST_F(HostCfgImport, IscsiName) {
  // The helper cuts the 255 characters to what the field holds. The copy below must then come out
  // at 224 characters with its ending zero.
  hostcfgtest::text(src_.ifw.IFW_image.iSCSIName, std::string(255, 'n').c_str());
  dst_.ifw.iSNSInfo.Flags2 = 1;  // no iSNS
  // A destination without iSNS must not take the name, and must not be marked as modified either.
  // The same port is used again below, so these two checks also prove that the second call starts
  // from an untouched one.
  hbaImport_setiSCSIName(&dst_.hba, &src_.hba, nullptr);
  EXPECT_EQ(dst_.ifw.IFW_image.iSCSIName[0], 0);
  EXPECT_EQ(dst_.ifw.modified, 0);
  dst_.ifw.iSNSInfo.Flags2 = 0;
  hbaImport_setiSCSIName(&dst_.hba, &src_.hba, nullptr);
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(dst_.ifw.IFW_image.iSCSIName)), 224u);
  EXPECT_EQ(dst_.ifw.modified, 1);
}

TEST_F(HostCfgImport, FirmwareSettings) {
  // The destination supports IPv6 in both passes and only the source changes. The hop limit and
  // the reserved bytes may cross only when both sides support IPv6; the other settings cross
  // either way.
  for (int both : {0, 1}) {
    SCOPED_TRACE(both);
    dst_.ifw = hbaIFW_t{};
    dst_.hba.IPv6Supported = 1;
    src_.hba.IPv6Supported = both;
    INITFWISCSI& s = src_.ifw.IFW_image;
    s.FWOptions = 0x1234;
    s.DeviceInfo.TCPOptions = 0x0200;
    s.DeviceInfo.portNumber = 3260;
    s.IPv6HopLimit = 64;
    std::memset(s.Reserved, 0xab, sizeof s.Reserved);
    hostcfgtest::text(s.Alias, "fw");
    // The two aliases live in different holders, the firmware image and the adapter parameters.
    // The set therefore has to copy both and mark both holders as modified.
    hostcfgtest::text(src_.params.params.Alias, "adapter");
    hbaImport_setFirmwareSettings(&dst_.hba, &src_.hba, nullptr);
    const INITFWISCSI& d = dst_.ifw.IFW_image;
    EXPECT_EQ(d.FWOptions, 0x1234);
    EXPECT_EQ(std::memcmp(&d.DeviceInfo, &s.DeviceInfo, sizeof d.DeviceInfo), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(d.Alias), "fw");
    EXPECT_STREQ(dst_.params.params.Alias, "adapter");
    EXPECT_EQ(d.IPv6HopLimit, both ? 64 : 0);
    EXPECT_EQ(d.Reserved[5], both ? 0xab : 0);
    EXPECT_EQ(d.Reserved[0], both ? 0xab : 0);
    EXPECT_EQ(dst_.ifw.modified, 1);
    EXPECT_EQ(dst_.params.modified, 1);
  }
}

TEST_F(HostCfgImport, ChapTable) {
  // Five old entries meet two new ones. Slots 0 and 1 must be overwritten, and slots 2 to 4 must
  // be emptied rather than left with the old names and secrets.
  for (int i = 0; i < 5; ++i) dst_.chap(i, ("old" + std::to_string(i)).c_str(), "oldsecret");
  src_.chap(0, "new0", "s0");
  src_.chap(1, "new1", "s1");
  int rc = -1;
  auto o = tcixtest::capture([&] { rc = hbaImport_setChapTable(&dst_.hba, &src_.hba, nullptr); });
  EXPECT_EQ(rc, 0);
  const HBACHAPTBL& t = dst_.hba.ChapTbl;
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(t.ct[i], nullptr);
    EXPECT_EQ(std::memcmp(&t.ct[i]->ce, &src_.hba.ChapTbl.ct[i]->ce, sizeof(CHAPENTRYISCSI)), 0) << i;
    EXPECT_EQ(t.ct[i]->modified, 1);
    EXPECT_EQ(t.ct[i]->deleted, 0);
  }
  // A surplus entry stays in its slot, wiped and with its deleted mark set; the slot does not
  // become null. The entries count falls to 2 because it leaves the deleted ones out.
  for (int i = 2; i < 5; ++i) {
    ASSERT_NE(t.ct[i], nullptr);
    EXPECT_EQ(t.ct[i]->ce.ChapName[0], 0) << i;
    EXPECT_EQ(t.ct[i]->ce.ChapSecret[0], 0) << i;
    EXPECT_EQ(t.ct[i]->ce.ChapSecretLength, 0) << i;
    EXPECT_EQ(t.ct[i]->deleted, 1) << i;
  }
  EXPECT_EQ(t.entries, 2);
  EXPECT_EQ(t.modified, 1);
  EXPECT_EQ(t.need_conv, 0);
  EXPECT_EQ(o.out + o.err, "");
}

// An entry beyond the destination's slots refuses the set before any entry of
// the port is cleared: never the rest of the table with the old entries gone.
TEST_F(HostCfgImport, ChapTableWithAnEntryBeyondTheSlotsIsRefusedWhole) {
  for (int i = 0; i < 5; ++i) dst_.chap(i, ("old" + std::to_string(i)).c_str(), "oldsecret");
  src_.chap(0, "new0", "s0");
  // The source's own table has room for index 200, so the record is valid by itself. It is the
  // destination's limit that refuses it, and entry 0, which would fit, must not be applied first.
  src_.chap(200, "far", "s2");  // beyond the 128 slots the destination has
  int rc = -1;
  auto o = tcixtest::capture([&] { rc = hbaImport_setChapTable(&dst_.hba, &src_.hba, nullptr); });
  EXPECT_EQ(rc, 100);
  const HBACHAPTBL& t = dst_.hba.ChapTbl;
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(t.ct[i], nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(t.ct[i]->ce.ChapName), ("old" + std::to_string(i)).c_str());
    EXPECT_EQ(t.ct[i]->deleted, 0) << i;
  }
  EXPECT_EQ(t.ct[200], nullptr);
  // The message has to name the entry so that the user can find it in the file, but must not print
  // its secret.
  EXPECT_NE((o.out + o.err).find("entry 200"), std::string::npos) << o.out << o.err;
  EXPECT_EQ((o.out + o.err).find("s2"), std::string::npos);
}

TEST_F(HostCfgImport, TargetSettingsKeepTheTableWhenTheEarlyWriteFails) {
  // The old device sits in slot 4 and the new one in slot 7, so a device found in slot 7 of the
  // destination could only have come from the source.
  dst_.target(4).DeviceState = 3;
  src_.target(7).TargetID = 7;
  int rc = -1;
  auto o = tcixtest::capture([&] { rc = hbaImport_setTargetSettings(&dst_.hba, &src_.hba, nullptr); });
  // Until the target save answers, the early write fails: nothing new goes in.
  EXPECT_EQ(rc, 122);
  EXPECT_EQ(dst_.hba.TgtTbl[7].dev, nullptr);
}

TEST_F(HostCfgImport, BootSettings) {
  // The limit is 12 bytes for both the client and the vendor identifier. Length 12 is copied
  // whole, while 13 is refused with 100 and leaves the destination as it was.
  struct Case {
    std::uint8_t length;
    int result;
    int copied;  // and the boot settings changed; none when refused
  } cases[] = {{0, 0, 0}, {5, 0, 5}, {12, 0, 12}, {13, 100, 0}, {20, 100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    dst_.hba.BootcodeInfo = HBABOOTCODE{};
    BOOTCODEDHCPISCSI& s = src_.hba.BootcodeInfo.BootcodeDhcpData;
    // The source field is filled to its end whatever the length says. With length 5 the
    // destination must still hold just five of these bytes, which shows that the length rules the
    // copy. The different letter in Reserved1 would show a copy that ran on.
    std::memset(s.AltClientID, 'c', sizeof s.AltClientID);
    std::memset(s.Reserved1, 'r', sizeof s.Reserved1);
    s.AltClientIDLength = c.length;
    s.VendorIDLength = c.length;
    std::memset(s.VendorID, 'v', sizeof s.VendorID);
    src_.hba.BootcodeInfo.BootcodeData.PriID = 9;
    int rc = -1;
    tcixtest::capture([&] { rc = hbaImport_setBootSettings(&dst_.hba, &src_.hba, nullptr); });
    EXPECT_EQ(rc, c.result);
    const BOOTCODEDHCPISCSI& d = dst_.hba.BootcodeInfo.BootcodeDhcpData;
    int n = 0;
    while (n < 12 && d.AltClientID[n] == 'c') ++n;
    EXPECT_EQ(n, c.copied);
    EXPECT_EQ(d.AltClientIDLength, c.copied);
    EXPECT_EQ(d.Reserved1[0], 0);  // never past the field
    EXPECT_EQ(d.Reserved[0], 0);
    // PriID belongs to the other boot structure. It must stay 0 on a refusal, so the lengths have
    // to be checked before either structure is copied.
    EXPECT_EQ(dst_.hba.BootcodeInfo.BootcodeData.PriID, c.result == 0 ? 9 : 0);
    EXPECT_EQ(dst_.hba.BootcodeInfo.modified, c.result == 0 ? 1 : 0);
  }
}

TEST_F(HostCfgImport, ParameterRows) {
  const char* labels[] = {"HBA Level Settings", "Network Settings", "iSCSI Name", "Firmware Settings",
                          "CHAP Table", "Target Settings (required if Boot Settings is needed)", "Boot Settings"};
  // The row number and the index field must agree, because the sets are picked by their position:
  // the interactive tests below read Parameters[0] to Parameters[3] by number.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(Parameters[i].index, i);
    EXPECT_STREQ(Parameters[i].label, labels[i]);
  }
}

TEST_F(HostCfgImport, DestinationLists) {
  Port a(0), b(1);
  HBA_hbaTable[0] = &a.hba;
  HBA_hbaTable[1] = &b.hba;
  int all[33];
  // Lists of ports end at -1. Filling the whole array first means the end is in place wherever the
  // function stops writing.
  for (int& x : all) x = -1;
  EXPECT_EQ(get_hba_instances_for_ports(all), 0);
  EXPECT_EQ(all[0], 0);
  EXPECT_EQ(all[1], 1);
  EXPECT_EQ(all[2], -1);
  // The user counts ports from 1 and the table from 0, so 1 and 3 become 0 and 2. The -1 at the
  // end must not be shifted.
  int typed[33] = {1, 3, -1};
  nums_mod_as_index(typed, 33);
  EXPECT_EQ(typed[0], 0);
  EXPECT_EQ(typed[1], 2);
  int out[33];
  for (int& x : out) x = -1;
  // Index 2 has no port in the table and is dropped, which leaves 0 alone. One port found is
  // enough for a result of 0; a list with none present gives 100.
  EXPECT_EQ(create_hba_list_based_on_user_input(typed, out), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], -1);
  const int none[33] = {5, 6, -1};
  EXPECT_EQ(create_hba_list_based_on_user_input(none, out), 100);
  // An empty table gives 103. Emptying it here also removes the pointers to a and b before these
  // two locals go out of scope.
  for (auto*& slot : HBA_hbaTable) slot = nullptr;
  EXPECT_EQ(get_hba_instances_for_ports(all), 103);
}

// The interactive import over two ports of the table and records read from
// a file of three ports.
class InteractiveImport : public HostCfgImport {
 protected:
  // The base SetUp has to run first, since it empties the table that is filled here. The file is
  // then saved from these same ports and read back into list_, so the records hold what the ports
  // hold.
  void SetUp() override {
    HostCfgImport::SetUp();
    for (int i = 0; i < 2; ++i) {
      ports_.push_back(std::make_unique<Port>(i));
      hostcfgtest::dual_port(*ports_.back(), i);
      HBA_hbaTable[i] = &ports_.back()->hba;
    }
    // The second port is made current so that the tests can tell whether an import leaves the
    // current port as it found it.
    HBA_setCurrentInstance(1);
    const std::string path = dir_.file("host.xml");
    tcixtest::capture([&] { ASSERT_EQ(hbaImport_SaveHostToFile_Implementation(path.c_str()), 0); });
    tcixtest::capture([&] { ASSERT_EQ(hbaImport_ImportHbaFromFile(list_, &count_, path.c_str()), 0); });
  }
  // The records are freed before the base clears the table; the ports themselves live until the
  // fixture is destroyed.
  void TearDown() override {
    hbaImport_freeHbas(list_);
    HostCfgImport::TearDown();
  }
  // Plays the script as the user's typing and returns the import's result. The captured streams
  // come before the console's own output in the text, so a test can look for a message but cannot
  // rely on the order between the two.
  int run(const std::string& script, std::string* out) {
    zvtest::ScriptedConsole console(script);
    int rc = -1;
    auto o = tcixtest::capture([&] { rc = hbaImport_userInputImport(list_, count_); });
    *out = o.out + o.err + console.output();
    return rc;
  }
  std::vector<std::unique_ptr<Port>> ports_;
  hbaEntry_t* list_[kImportMaxHbas] = {};
  int count_ = 0;
  zvtest::TempDir dir_{"hostcfg_import"};
};

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(InteractiveImport, Questions) {
  // Ports of one chip may take every set; with none chosen an import
  // changes nothing, and its save is refused: these ports have no address
  // in use (138).
  const std::string no_sets = "n\nn\nn\nn\nn\nn\nn\n";
  // In a script the first answer is the source record. The second chooses the destinations: 1 for
  // all ports, 2 for a typed list, 3 for the current port, which is shown as hba 2. Seven answers
  // follow, one for each row of Parameters. The blank lines after a wrong source answer the
  // request to press a key. Three wrong answers end the import with 100.
  struct Case {
    const char* what;
    std::string script;
    int rc;
    std::vector<std::string> shown;
    std::vector<std::string> not_shown;
  } cases[] = {
      {"three invalid sources", "4\n\n0\n\nx\n\n", 100, {"Invalid input.\n", "Press a key to continue.\n"},
       {"The following hbas"}},
      {"list 1,3 imports to the first port only", "1\n2\n1,3\n" + no_sets, 138,
       {"About to import to hba: 1\n"}, {"About to import to hba: 2", "About to import to hba: 3"}},
      {"ALL is not a list", "1\n2\nALL\n2\nALL\n2\nALL\n", 100, {"Your input was not valid, please try again\n"},
       {"About to import"}},
      {"no listed port present, asked again", "1\n2\n5,6\n3\n" + no_sets, 138,
       {"Mot all hbas specified by user were detected by itcli\n", "About to import to hba: 2\n"},
       {"Your input was not valid"}},
      {"all ports", "1\n1\n" + no_sets, 138, {"About to import to hba: 1\n", "About to import to hba: 2\n"}, {}},
      {"end of input at the sets", "1\n3\ny\n", 100, {"\tHBA Level Settings: ", "\tNetwork Settings: "},
       {"About to import"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    EXPECT_EQ(run(c.script, &out), c.rc) << out;
    for (const std::string& s : c.shown) EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
    for (const std::string& s : c.not_shown) EXPECT_EQ(out.find(s), std::string::npos) << s << "\n" << out;
  }
}

TEST_F(InteractiveImport, SetsAreMarkedAndAnUndefinedPairIsRefused) {
  std::string out;
  // Until the clone rule answers, no pair is defined: refused with 100,
  // nothing applied to the port.
  const std::string before(reinterpret_cast<const char*>(ports_[0]->ifw.IFW_image.iSCSIName));
  // The script takes record 2 onto the current port and then answers the seven sets. The answers
  // y, Y and yes with blanks around it count as yes; no and n do not, which is why the marks below
  // are 1, 1, 1, 0.
  EXPECT_EQ(run("2\n3\ny\nY\n yes \nno\nn\nn\nn\n", &out), 100) << out;
  EXPECT_EQ(Parameters[0].chosen, 1);
  EXPECT_EQ(Parameters[1].chosen, 1);
  EXPECT_EQ(Parameters[2].chosen, 1);
  EXPECT_EQ(Parameters[3].chosen, 0);
  EXPECT_EQ(occurrences(out, "About to import to hba: 2\n"), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ports_[1]->ifw.IFW_image.iSCSIName)),
            "iqn.2026-01.test:port1");
  EXPECT_EQ(ports_[1]->ifw.modified, 0);
  EXPECT_EQ(HBA_getCurrentInstance(), 1);
}

TEST_F(InteractiveImport, NoRecordsAndNoCurrentPort) {
  std::string out;
  // The count decides, not the list: list_ still holds records here, but a count of 0 means there
  // is nothing to choose from.
  auto o = tcixtest::capture([&] { EXPECT_EQ(hbaImport_userInputImport(list_, 0), 100); });
  EXPECT_NE((o.out + o.err).find("There were no hbas in this XML file.\n"), std::string::npos);
  for (auto*& slot : HBA_hbaTable) slot = nullptr;
  HBA_setCurrentInstance(-1);
  o = tcixtest::capture([&] { EXPECT_EQ(hbaImport_Menu(), 103); });
  EXPECT_NE((o.out + o.err).find("No HBAs Detected in system\n\n"), std::string::npos);
}

TEST_F(InteractiveImport, MenuItemReadsTheFileAndKeepsTheCurrentPort) {
  std::string out;
  {
    // After the file name come three wrong sources, each with a blank line for the key press,
    // which makes three refusals and a result of 100.
    zvtest::ScriptedConsole console(dir_.file("host.xml") + "\n9\n\n9\n\n9\n\n");
    auto o = tcixtest::capture([&] { EXPECT_EQ(hbaImport_ImportAndUserInput(), 100); });
    out = o.out + o.err + console.output();
  }
  EXPECT_NE(out.find("What is the filename you would like to get the HBA configuration from? "), std::string::npos);
  EXPECT_EQ(occurrences(out, "Invalid input.\n"), 3) << out;
  EXPECT_EQ(HBA_getCurrentInstance(), 1);
  {
    // An empty file name ends the item with 110.
    zvtest::ScriptedConsole console("\n");
    EXPECT_EQ(hbaImport_ImportAndUserInput(), 110);
  }
  importHbaTbl.active = 1;
  EXPECT_EQ(hbaImport_ExitMenu(), 0);
  EXPECT_EQ(importHbaTbl.active, 0);
}

}  // namespace
