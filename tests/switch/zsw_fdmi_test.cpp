// Adapters registered with the fabric's management server, read from a
// simulated switch: the paged lists, the per-entry groups, and the values
// that stand for "not given".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zsw_fabric.h"
#include "zsw_fabricapi.h"
#include "zvsim/switch_peer.h"
#include "peer_log.h"

namespace {

// Ties one simulated switch to one logged-in session for the length of a scope. Members are built
// in declaration order, so the peer is up and has an address before the constructor body connects
// to it.
struct Connected {
  zvsim::SwitchPeer peer;
  ZSW_SWITCH_HANDLE_T h = nullptr;
  explicit Connected(const zvsim::SwitchProfile& p = {}) : peer(p) {
    // A non-fatal check, since a fatal one cannot return from a constructor; a test then goes on
    // with whatever handle it has.
    EXPECT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &h), ZSW_SUCCESS);
  }
  ~Connected() {
    // The destructor body runs before the members are destroyed, so the session is closed while
    // the simulated switch still exists. The null test covers a connect that gave no handle.
    if (h != nullptr) zsw_Disconnect(h);
  }
  std::vector<std::string> since(std::size_t mark) const {
    return zvswtest::requests_since(peer.log(), mark);
  }
  // Counts logged requests after the mark that name an Oper.Fdmi. item. Feature and mode reads
  // under Oper.Switch. or Config.Switch. do not count, so a refused call can be shown to have read
  // no adapter data even if it asked about the switch first.
  std::size_t fdmiGets(std::size_t mark) const {
    std::size_t n = 0;
    for (const auto& line : since(mark))
      if (line.find("Oper.Fdmi.") != std::string::npos) ++n;
    return n;
  }
};

zvsim::SwitchProfile revision(std::uint32_t r) {
  zvsim::SwitchProfile p;
  p.flash_revision = r;
  return p;
}

const char* const kHba1 = "2000000000C0DD01";
const char* const kHba2 = "2000000000C0DD02";

// Gives each text item a value made of its own name and the last two digits of the id, such as
// OSSystemName-17, so a value copied into the wrong field or the wrong entry shows up.
void addAdapter(zvsim::SwitchPeer& peer, const std::string& id, const std::string& maker) {
  const std::string at = "Oper.Fdmi.Hba.IdWwn." + id + ".";
  for (const char* item : {"SerialNumber", "Model", "ModelDescr", "HardwareVer", "DriverVer", "OptionROMVer",
                           "FirmwareVer", "OSSystemName"})
    peer.set_attribute(at + item, std::string(item) + "-" + id.substr(14));
  peer.set_attribute(at + "Manufacturer", maker);
  // Fourteen fixed digits, two from the id and 77 make eighteen. Byte 7 of the parsed name must
  // therefore equal the id's last byte; reading the tail instead would put 0x77 there.
  peer.set_attribute(at + "NodeWwn", "1000000000C0DD" + id.substr(14) + "77");  // digits past 16 ignored
  peer.set_attribute(at + "MaxCTPayload", "2048");
  peer.set_attribute(at + "PortEntries", "2");
}

// Bitmap, speeds and frame size are left to the caller because the tests vary them, empty text
// included. The current speed is fixed and the two names come from the last digits of the port
// name.
void addPort(zvsim::SwitchPeer& peer, const std::string& wwn, const std::string& bitmap, const std::string& speeds,
             const std::string& frame) {
  const std::string at = "Oper.Fdmi.Hba.PortWwn." + wwn + ".";
  peer.set_attribute(at + "SupportedFC4Bitmap", bitmap);
  peer.set_attribute(at + "SupportedSpeed", speeds);
  peer.set_attribute(at + "CurrentSpeed", "4Gb/s");
  peer.set_attribute(at + "MaxFrameSize", frame);
  peer.set_attribute(at + "OSDeviceName", "/dev/sim" + wwn.substr(14));
  peer.set_attribute(at + "HostName", "host-" + wwn.substr(14));
}

// Needs at least sixteen hex digits and room for eight bytes. Each pair becomes one byte in
// reading order, so the digits that tell the test names apart land in out[7].
void wwn(const char* hex, std::uint8_t* out) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
}

// ---- Adapters ----------------------------------------------------------------------

TEST(FdmiAdapters, ListedAcrossPagesAndCompleted) {
  Connected s;
  std::vector<std::string> ids;
  // Twenty-three names do not fit the first page: the request checked below continues after the
  // twentieth. The ids end in i + 1 in hex, so entry 22 ends in 17, which is 23 in decimal.
  for (int i = 0; i < 23; ++i) {
    char id[17];
    std::snprintf(id, sizeof id, "2000000000C0DD%02X", i + 1);
    ids.push_back(id);
    addAdapter(s.peer, id, "Maker " + std::to_string(i));
  }
  s.peer.set_paged_list("Oper.Fdmi.Hba.HbaEntryList", ids);
  std::uint32_t count = 99;
  ZSW_FDMI_HBA_ENTRY_T* list = nullptr;
  ASSERT_EQ(zsw_fdmiGetHBAEntries(s.h, &count, &list), ZSW_SUCCESS);
  ASSERT_EQ(count, 23u);
  ASSERT_NE(list, nullptr);
  // The second page is asked for by index 20 and the last name of the first page, ids[19].
  EXPECT_TRUE(s.peer.wait_for("get Oper.Fdmi.Hba.HbaEntryList.20." + ids[19], 0));
  std::uint8_t id[8];
  wwn(ids[22].c_str(), id);
  // Checks go to the last entry, which lies on the second page, so they cover both the page walk
  // and the reads that fill in an entry afterwards.
  EXPECT_EQ(std::memcmp(list[22].HBAIdentifier, id, 8), 0);
  EXPECT_STREQ(list[22].Manufacturer, "Maker 22");
  EXPECT_STREQ(list[22].OSName, "OSSystemName-17");
  EXPECT_EQ(list[22].NodeName[7], 0x17);
  EXPECT_EQ(list[22].MaximumCTPayload, 2048u);
  EXPECT_EQ(list[22].PortCount, 2u);
  zsw_libFreeMemory(list);
}

// Scripts the list replies one by one to reach page shapes that set_paged_list is not used for
// here: nothing at all, a trailing comma, a repeat and a malformed name.
TEST(FdmiAdapters, PageEdges) {
  struct Row {
    const char* name;
    std::vector<std::string> pages;  // by request: first, then after each page
    ZSW_RESULT_T rc;
    std::uint32_t count;
  };
  const Row rows[] = {
      {"empty first page", {""}, ZSW_SUCCESS, 0},
      {"page ending in a comma", {std::string(kHba1) + "," + kHba2 + ",", ""}, ZSW_SUCCESS, 2},
      // A switch that answers the same page again would be walked for ever.
      {"repeating page", {std::string(kHba1) + "," + kHba2, std::string(kHba2)}, ZSW_ERR_FAILED, 0},
      {"name that would split the next command", {std::string(kHba1) + ";x"}, ZSW_ERR_INVALID_RESPONSE, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Connected s;
    addAdapter(s.peer, kHba1, "One");
    addAdapter(s.peer, kHba2, "Two");
    const std::vector<std::string> pages = r.pages;
    // The counter is shared through a pointer because the handler is a const lambda that may be
    // copied when stored; a counter held by value could neither be advanced in it nor be shared
    // between copies.
    auto served = std::make_shared<std::size_t>(0);
    s.peer.on_sml_get("Oper.Fdmi.Hba.HbaEntryList.", [pages, served](const std::string&, int& error) {
      // Once the script is used up the switch answers with an error instead of a page, so a walk
      // that asks for more than the row foresees does not end as a success.
      if (*served >= pages.size()) {
        error = 4;
        return std::optional<std::string>();
      }
      return std::optional<std::string>(pages[(*served)++]);
    });
    std::uint32_t count = 7;
    // Starts as a non-null pointer that is no list, so finding null afterwards proves that the
    // call itself cleared it.
    ZSW_FDMI_HBA_ENTRY_T* list = reinterpret_cast<ZSW_FDMI_HBA_ENTRY_T*>(&count);
    EXPECT_EQ(zsw_fdmiGetHBAEntries(s.h, &count, &list), r.rc);
    EXPECT_EQ(count, r.count);
    // A zero count goes with a null list, both for the successful empty list and for the failed
    // walks.
    EXPECT_EQ(list == nullptr, r.count == 0);
    if (r.count == 2) EXPECT_STREQ(list[1].Manufacturer, "Two");
    zsw_libFreeMemory(list);
  }
}

// Two names are listed but only the first can be completed. The entry already filled in must not
// be handed out as a partial result, so the count drops from 7 to 0 and the list is null.
TEST(FdmiAdapters, CompletionFailureFreesEverything) {
  Connected s;
  addAdapter(s.peer, kHba1, "One");
  s.peer.set_paged_list("Oper.Fdmi.Hba.HbaEntryList", {kHba1, kHba2});  // the second has no attributes
  std::uint32_t count = 7;
  ZSW_FDMI_HBA_ENTRY_T* list = nullptr;
  EXPECT_NE(zsw_fdmiGetHBAEntries(s.h, &count, &list), ZSW_SUCCESS);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(list, nullptr);
}

TEST(FdmiAdapters, SingleReadEmptyPayloadAndAliasedIdentifier) {
  Connected s;
  addAdapter(s.peer, kHba1, "One");
  // Replaces the 2048 set by addAdapter with empty text, which has to read as 0xFFFFFFFF, the
  // value for a payload that was not given, and not as zero.
  s.peer.set_attribute(std::string("Oper.Fdmi.Hba.IdWwn.") + kHba1 + ".MaxCTPayload", "");
  ZSW_FDMI_HBA_ENTRY_T e;
  std::memset(&e, 0x5A, sizeof e);
  wwn(kHba1, e.HBAIdentifier);  // the identifier is read before the record is cleared
  ASSERT_EQ(zsw_fdmiGetHBAEntry(s.h, e.HBAIdentifier, &e), ZSW_SUCCESS);
  EXPECT_EQ(e.HBAIdentifier[7], 0x01);
  EXPECT_EQ(e.MaximumCTPayload, 0xFFFFFFFFu);
  EXPECT_STREQ(e.Manufacturer, "One");
  EXPECT_EQ(e.Manufacturer[255], '\0');

  // Names too long for their fields are cut, never overrun.
  s.peer.set_attribute(std::string("Oper.Fdmi.Hba.IdWwn.") + kHba1 + ".Model", std::string(300, 'M'));
  ASSERT_EQ(zsw_fdmiGetHBAEntry(s.h, e.HBAIdentifier, &e), ZSW_SUCCESS);
  // Of the 300 letters 255 are kept, leaving the last byte of the field for the terminator.
  EXPECT_EQ(std::strlen(e.Model), 255u);

  // A failed read leaves nothing behind.
  std::uint8_t other[8];
  wwn(kHba2, other);
  // Refilled so that the comparison with an all-zero record proves the failed read cleared the
  // record, down to the last byte.
  std::memset(&e, 0x5A, sizeof e);
  EXPECT_NE(zsw_fdmiGetHBAEntry(s.h, other, &e), ZSW_SUCCESS);
  const ZSW_FDMI_HBA_ENTRY_T zero{};
  EXPECT_EQ(std::memcmp(&e, &zero, sizeof e), 0);
}

// ---- Ports -------------------------------------------------------------------------

TEST(FdmiPorts, ValuesAndHostNameByRevision) {
  // The two revisions are one apart and mark the edge at which the host name starts to be read.
  const struct {
    std::uint32_t revision;
    bool hostName;
  } rows[] = {{0x04010000, false}, {0x04010001, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.revision);
    Connected s(revision(r.revision));
    std::string seventeen;
    // Separators alternate between a comma with a space and one without. Odd positions hold 2Gb/s
    // and even ones after the first hold 4Gb/s, so slot 15 must be 2Gb/s and the seventeenth
    // speed, a 4Gb/s, must be dropped.
    for (int i = 0; i < 17; ++i) seventeen += i == 0 ? "1Gb/s" : (i % 2 ? ", 2Gb/s" : ",4Gb/s");
    addPort(s.peer, "2100000000C0DD01", "", seventeen, "");
    std::uint8_t port[8];
    wwn("2100000000C0DD01", port);
    const std::size_t mark = s.peer.log().size();
    ZSW_FDMI_PORT_ENTRY_T e;
    std::memset(&e, 0x5A, sizeof e);
    ASSERT_EQ(zsw_fdmiGetHBAPortEntry(s.h, port, &e), ZSW_SUCCESS);
    // One read for each attribute addPort sets, less HostName on the earlier revision. There the
    // field must come back empty although the switch holds a value and the record was filled with
    // 0x5A.
    EXPECT_EQ(s.fdmiGets(mark), r.hostName ? 6u : 5u);
    for (std::uint8_t b : e.Fc4Types) EXPECT_EQ(b, 0xFF) << "empty bitmap reads as every type";
    EXPECT_EQ(e.MaximumFrameSize, 0xFFFFFFFFu);
    EXPECT_EQ(e.SupportedSpeeds[0], ZSW_LINKSPEED_1GIG);
    EXPECT_EQ(e.SupportedSpeeds[1], ZSW_LINKSPEED_2GIG);
    EXPECT_EQ(e.SupportedSpeeds[15], ZSW_LINKSPEED_2GIG) << "sixteen kept of seventeen";
    EXPECT_EQ(e.CurrentSpeed, ZSW_LINKSPEED_4GIG);
    EXPECT_STREQ(e.OSDeviceName, "/dev/sim01");
    EXPECT_STREQ(e.HostName, r.hostName ? "host-01" : "");
  }
}

TEST(FdmiPorts, ListedForOneAdapter) {
  Connected s;
  // The fifth and sixth digits, 01, form byte 2 of the type map. The closing FF lies beyond the 32
  // bytes and would spoil byte 31 if it were taken in.
  addPort(s.peer, "2100000000C0DD01", "0000010000000000000000000000000000000000000000000000000000000000FF", "4Gb/s",
          "2112");
  // Differs from the first port in each value passed, with a short bitmap and no speeds, so
  // entries filled from the wrong port are noticed. Empty speed text must read as unknown.
  addPort(s.peer, "2100000000C0DD02", "00", "", "1024");
  s.peer.set_paged_list(std::string("Oper.Fdmi.Hba.IdWwn.") + kHba1 + ".PortEntryList",
                        {"2100000000C0DD01", "2100000000C0DD02"});
  std::uint8_t hba[8];
  wwn(kHba1, hba);
  std::uint32_t count = 0;
  ZSW_FDMI_PORT_ENTRY_T* list = nullptr;
  ASSERT_EQ(zsw_fdmiGetHBAPortEntries(s.h, hba, &count, &list), ZSW_SUCCESS);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(list[0].PortName[7], 0x01);
  EXPECT_EQ(list[0].Fc4Types[2], 0x01);
  EXPECT_EQ(list[0].Fc4Types[31], 0x00) << "digits past 64 are not read";
  EXPECT_EQ(list[0].MaximumFrameSize, 2112u);
  EXPECT_EQ(list[1].SupportedSpeeds[0], ZSW_LINKSPEED_UNKNOWN);
  EXPECT_EQ(list[1].MaximumFrameSize, 1024u);
  zsw_libFreeMemory(list);
}

// ---- Checks ------------------------------------------------------------------------

TEST(FdmiChecks, RefusedBeforeAnyRead) {
  std::uint32_t count = 5;
  ZSW_FDMI_HBA_ENTRY_T* list = nullptr;
  EXPECT_EQ(zsw_fdmiGetHBAEntries(nullptr, &count, &list), ZSW_ERR_INVALID_PARAMETER);
  {
    zvsim::SwitchProfile old = revision(0x07000000);
    // The revision is above those used for the port test, so the refusal comes from the feature
    // attribute and not from an early revision.
    old.attributes["Oper.Switch.FDMIFeature"] = "False";
    Connected s(old);
    const std::size_t mark = s.peer.log().size();
    EXPECT_EQ(zsw_fdmiGetHBAEntries(s.h, &count, &list), ZSW_ERR_COMMAND_NOT_SUPPORTED);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(s.fdmiGets(mark), 0u);
  }
  {
    zvsim::SwitchProfile transparent = revision(0x07000000);
    // Both attributes are set: one says the switch has the transparent feature, the other that it
    // is in that mode. The refusal then names the mode, not a missing command.
    transparent.attributes["Oper.Switch.TransparentFeature"] = "True";
    transparent.attributes["Config.Switch.TransparentMode"] = "True";
    Connected s(transparent);
    const std::size_t mark = s.peer.log().size();
    ZSW_FDMI_PORT_ENTRY_T e;
    std::uint8_t port[8] = {};
    EXPECT_EQ(zsw_fdmiGetHBAPortEntry(s.h, port, &e), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
    EXPECT_EQ(s.fdmiGets(mark), 0u);
  }
  {
    // The profile is dereferenced unchecked, so the name must be one the simulator knows.
    Connected s(*zvsim::SwitchProfile::named("torvik"));
    EXPECT_EQ(zsw_fdmiGetHBAEntries(s.h, &count, &list), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  }
}

}  // namespace
