// Ports the load leaves out: a device that does not open, a port whose
// read fails (dropped, unlinked, closed), configuration code 11 and the model
// filters of code 1.
#include "port_ops.h"
#include "port_table_fixture.h"

namespace {

using namespace porttabletest;

class PortTableFaults : public PortTable {};

// B0's open fails (its portal cannot be read): it gets no entry, is said
// with its number, and the ports after it keep theirs, so a command naming
// one of them acts on that port.
TEST_F(PortTableFaults, PortThatDoesNotOpenKeepsItsNumber) {
  use_standard_host([](fx::Adapter&, fx::Adapter& b, fx::Adapter&) {
    b.set("functions", Json::array());
    b.add(fx::Function::iscsi("02:5a:1e:b0:00:00")
              .set("iscsi_driver", "zva4xxx").set("instance", 1).set("board_id", 21)
              .set("serial_number", "ZVB0000002").set("portal_status", 6));
    b.add(fx::Function::iscsi("02:5a:1e:b0:00:01")
              .set("iscsi_driver", "zva4xxx").set("instance", 3).set("board_id", 21)
              .set("serial_number", "ZVB0000002").set("port_number", 1));
  });
  std::string lines;
  int rc = -1;
  const auto said = tcixtest::capture([&] { rc = HBA_initHBATable(); });
  ASSERT_EQ(rc, 0) << said.out;
  const char* slots[] = {"ZVA0000001", nullptr, "ZVA0000001", "ZVB0000002", "ZVG0000003", "ZVG0000003"};
  for (int slot = 0; slot < 6; ++slot) {
    const bool loaded = slots[slot] != nullptr;
    EXPECT_EQ(said.out.find("Loading iSCSI Instance: " + std::to_string(slot + 1) + " ") != std::string::npos, loaded)
        << said.out;
    if (!loaded) {
      EXPECT_EQ(HBA_getHBA(slot), nullptr) << slot;
      continue;
    }
    ASSERT_NE(HBA_getHBA(slot), nullptr) << slot;
    EXPECT_EQ(serial(slot), slots[slot]) << slot;
    EXPECT_EQ(HBA_getHBA(slot)->tableInst, slot);
  }
  EXPECT_NE(said.err.find("iSCSI port 1 could not be opened (0x"), std::string::npos) << said.err;
  EXPECT_EQ(tcix::ports_left_out(), 1);
  EXPECT_NE(tcix::port_left_out(1), 0u);
  EXPECT_EQ(tcix::port_left_out(2), 0u);
  EXPECT_EQ(HBA_getHBA(6), nullptr);
  EXPECT_EQ(HBA_getHBA(3)->hbaNumber, 1);
  EXPECT_EQ(HBA_getHBA(3)->hbaPort, 0);
  EXPECT_EQ(HBA_getCurrentInstance(), 0);
  EXPECT_EQ(open_handles(), 5);
}

// The first port cannot be opened: the first port loaded is the current one.
TEST_F(PortTableFaults, FirstPortLeftOutLeavesTheNextCurrent) {
  use_standard_host([](fx::Adapter& a, fx::Adapter&, fx::Adapter&) {
    a.set("functions", Json::array());
    a.add(fx::Function::iscsi("02:5a:1e:a0:00:00")
              .set("iscsi_driver", "zva4xxx").set("instance", 0).set("board_id", 21)
              .set("serial_number", "ZVA0000001").set("portal_status", 6));
    a.add(fx::Function::iscsi("02:5a:1e:a0:00:01")
              .set("iscsi_driver", "zva4xxx").set("instance", 2).set("board_id", 21)
              .set("serial_number", "ZVA0000001").set("port_number", 1));
  });
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(HBA_getHBA(0), nullptr);
  ASSERT_NE(HBA_getHBA(1), nullptr);
  EXPECT_EQ(HBA_getCurrentInstance(), 1);
}

// Reads of the running InitFW, port by port, in the order the load made them.
std::vector<std::string> initfw_reads() {
  std::vector<std::string> out;
  for (const zvsim::IscsiRequestSeen& r : zvsim::IscsiDriver::requests())
    if (r.request == 0x10 && r.sub_code == 1 && r.address == isdm::kInitFwRam) out.push_back(r.function);
  return out;
}

// The last port's InitFW read fails: the port is dropped after it joined its
// adapter, so the adapter record lets go of it and its device is closed.
TEST_F(PortTableFaults, PortWhoseReadFailsIsDroppedUnlinkedAndClosed) {
  use_standard_host();
  zvsim::IscsiDriver::clear_requests();
  ASSERT_EQ(load(), 0);
  const std::vector<std::string> reads = initfw_reads();
  const auto first_g1 = std::find(reads.begin(), reads.end(), "ZVG0000003/1");
  ASSERT_NE(first_g1, reads.end());
  HBA_cleanHBATable();
  updatedLast = 0;
  zvsim::IscsiDriver::set_fault(0x10, 1, {.after = static_cast<std::uint32_t>(first_g1 - reads.begin()), .status = 6,
                                          .address = isdm::kInitFwRam});
  std::string lines;
  int rc = -1;
  const auto said = tcixtest::capture([&] { rc = HBA_initHBATable(); });
  lines = said.out;
  ASSERT_EQ(rc, 0);
  ASSERT_NE(HBA_getHBA(4), nullptr);
  EXPECT_EQ(HBA_getHBA(5), nullptr);
  // The dropped port is named by its number, which no other port takes, and
  // by what the user sees of it, its model and MAC address.
  EXPECT_NE(said.err.find("iSCSI port 5 (DUV8242, 02-5A-1E-E8-00-01) could not be read (0x"), std::string::npos)
      << said.err;
  const hbaParent_t* g = HBA_getHBA(4)->parent;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->port0, HBA_getHBA(4));
  EXPECT_EQ(g->port1, nullptr);
  EXPECT_EQ(open_handles(), 5);
  EXPECT_EQ(globalDevice[5].handle, 0);
  EXPECT_EQ(lines.find("Loading iSCSI Instance: 6"), std::string::npos);
}

// Every port's InitFW read fails: none is kept unless code 11 says to keep
// ports whatever their reads answered.
TEST_F(PortTableFaults, Code11KeepsPortsWhoseReadsFailed) {
  struct Case {
    bool code11;
    int rc, ports;
  } cases[] = {{false, 0, 0}, {true, 0, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code11);
    SetUp();
    use_standard_host();
    zvsim::IscsiDriver::set_fault(0x10, 1, {.status = 6, .address = isdm::kInitFwRam});
    if (c.code11) {
      tcix_cfg_text_t& t = cfg_get_trace_cfg_values()->config_text[11 - 5];
      std::snprintf(t.value, sizeof t.value, "L");
      t.is_set = 1;
    }
    // Entries were made (and dropped): 0 although none stays; 103 is kept
    // for a load that made none.
    EXPECT_EQ(load(), c.rc);
    int kept = 0;
    while (kept < kHbaTableSlots && HBA_getHBA(kept) != nullptr) ++kept;
    EXPECT_EQ(kept, c.ports);
    EXPECT_EQ(open_handles(), c.ports);
    EXPECT_EQ(HBA_getCurrentInstance(), c.ports > 0 ? 0 : -1);
    TearDown();
  }
}

TEST_F(PortTableFaults, ModelFiltersHideAndCloseDevices) {
  struct Case {
    int code1;
    int rc;
    std::vector<const char*> slots;
  } cases[] = {
      {0x4, 0, {"ZVA0000001", "ZVB0000002", "ZVA0000001", "ZVB0000002"}},
      {0x1, 0, {"ZVG0000003", "ZVG0000003"}},
      {0x3, TCIX_ERR_BAD_INSTANCE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code1);
    SetUp();
    use_standard_host();
    cfg_get_trace_cfg_values()->config_num[1].value = c.code1;
    EXPECT_EQ(load(), c.rc);
    for (std::size_t slot = 0; slot < c.slots.size(); ++slot) {
      ASSERT_NE(HBA_getHBA(static_cast<int>(slot)), nullptr) << slot;
      EXPECT_EQ(serial(static_cast<int>(slot)), c.slots[slot]) << slot;
    }
    EXPECT_EQ(HBA_getHBA(static_cast<int>(c.slots.size())), nullptr);
    EXPECT_EQ(open_handles(), static_cast<int>(c.slots.size()));
    TearDown();
  }
}

// A 0x4010 board on firmware 1.0 found first: its delayed-ack row becomes
// read-only, and stays so for the table's other users.
TEST_F(PortTableFaults, OldFirmwareOfTheFirstPortMakesDelayedAckReadOnly) {
  struct Case {
    const char* firmware;
    int minor;
    bool read_only;
  } cases[] = {{"1.0.2", 0, true}, {"1.1.0", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firmware);
    SetUp();
    HBAParam[HBAP_AFW_Delayed_Ack].type = kParamOnOff;
    fx::Adapter old("ZV40100001", "ZV4010");
    old.device(0x4010).pci("0000:0c:00").set("firmware_version", c.firmware);
    old.add(fx::Function::iscsi("02:5a:1e:40:10:00")
                .set("iscsi_driver", "zva4010")
                .set("instance", 0)
                .set("board_id", 2)
                .set("serial_number", "ZV40100001")
                .set("fw_numbers", Json::array({1, c.minor, 2, 0})));
    fx::HostDescription h;
    h.add(old).add(gen2("ZVG0000003", 0, 1));
    use(h);
    std::string lines;
    ASSERT_EQ(load(&lines), 0) << lines;
    ASSERT_NE(HBA_getHBA(0), nullptr);
    EXPECT_EQ(HBA_getHBA(0)->hbaModel, 0x4010u);
    EXPECT_EQ(HBA_getHBA(0)->IPv6Supported, 0);
    EXPECT_EQ((HBAParam[HBAP_AFW_Delayed_Ack].type & kParamReadOnly) != 0, c.read_only);
    TearDown();
  }
  HBAParam[HBAP_AFW_Delayed_Ack].type = 0;
}

}  // namespace

namespace {

// A second-generation board whose VPD cannot be read gives no serial number
// from flash: its ports stay, with the serial number the portal reports,
// not an empty one.
TEST_F(PortTableFaults, PortWhoseVpdCannotBeReadKeepsThePortalsSerialNumber) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  // Where the board keeps its VPD: the address of the raw read.
  int g0 = -1;
  for (int slot = 0; slot < 32 && g0 < 0; ++slot)
    if (HBA_getHBA(slot) != nullptr && HBA_getHBA(slot)->hbaModel >= 0x8000) g0 = slot;
  ASSERT_GE(g0, 0);
  zvsim::IscsiDriver::clear_requests();
  std::uint8_t raw[1024];
  ASSERT_EQ(SDGetVPDInfoV2Raw(HBA_getHBA(g0)->device, raw), SDMGT_NONE);
  std::uint32_t vpd_at = 0;
  for (const zvsim::IscsiRequestSeen& r : zvsim::IscsiDriver::requests())
    if (r.request == 0x10 && r.sub_code == 1) vpd_at = r.address;
  ASSERT_NE(vpd_at, 0u);
  HBA_cleanHBATable();
  zvsim::IscsiDriver::set_fault(0x10, 1, {.status = 6, .address = vpd_at});
  std::string lines;
  ASSERT_EQ(load(&lines), 0) << lines;
  int gen2 = 0;
  for (int slot = 0; slot < 32; ++slot) {
    const hbaEntry_t* h = HBA_getHBA(slot);
    if (h == nullptr || h->hbaModel < 0x8000) continue;
    ++gen2;
    EXPECT_EQ(serial(slot), "ZVG0000003") << slot;
  }
  EXPECT_EQ(gen2, 2) << lines;
}

}  // namespace
