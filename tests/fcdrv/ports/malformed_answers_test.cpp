// The enumeration against a driver that breaks its own rules: a port count
// no host has and texts that fill their whole fields. The scripted driver of
// the fuzz targets answers in place of the simulator.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fake_driver.h"
#include "ports/zv_api_enum.h"
#include "ports/zv_api_records.h"

namespace {

// Feeds the enumeration from a hand-written switch instead of the simulator: a count of 2^40,
// texts with no terminator, and numbers wider than the fields they end up in. Instance 0 alone
// gets a host number and other instances get status 1, so one record remains to check. The counter
// below is raised by each host number query and zeroed by the test before it lists, which shows
// where the loop over instances stopped.
std::uint64_t g_host_no_calls = 0;

void answer(std::uint64_t id, void* record) {
  switch (id) {
    case ZV_GET_HBA_CNT: {
      auto* r = static_cast<zv_hba_cnt_cb*>(record);
      r->hba_cnt = std::uint64_t{1} << 40;
      return;
    }
    case ZV_GET_HOST_NO: {
      auto* r = static_cast<zv_host_no_cb*>(record);
      ++g_host_no_calls;
      if (r->inst == 0)
        r->host_no = 100;
      else
        r->status = 1;
      return;
    }
    case ZV_GET_HBA_NODE: {
      auto* r = static_cast<zv_hba_node_cb*>(record);
      std::memset(r->node.model, 'M', sizeof r->node.model);
      std::memset(r->node.serial_num, 'S', sizeof r->node.serial_num);
      r->node.interface_type = 1;
      return;
    }
    case ZV_GET_HBA_PORT:
      return;
    case ZV_GET_HBA_CHIP: {
      auto* r = static_cast<zv_hba_chip_cb*>(record);
      r->chip.device_id = 0x2532;
      // Expected back as device 31 and function 7: 0xFFFF >> 3 cut to five bits is 31, and the low
      // three bits are 7.
      r->chip.pci_dev_func = 0xFFFF;
      r->chip.pcie_link_cap = 0x12345678;
      // One bit wider than the record keeps: 0x1FF is expected as 0xFF.
      r->chip.port_num = 0x1FF;
      return;
    }
    default:
      return;
  }
}

TEST(MalformedAnswers, AreReadWithinTheirBounds) {
  g_host_no_calls = 0;
  fake::answer = [](std::uint64_t id, std::span<std::uint8_t> record) { answer(id, record.data()); };
  ASSERT_EQ(zvfcapi_enumerate_ports(nullptr), 0u);
  EXPECT_EQ(g_host_no_calls, zv::fcdrv::kMaxPortInstances) << "a count no host has is cut";

  zv_priv_db* p = zvfcapi_get_pdb_from_user_instance(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(zvfcapi_get_pdb_from_user_instance(1), nullptr);
  ASSERT_NE(p->hw_info, nullptr);
  EXPECT_EQ(std::string(p->hw_info->model), std::string(127, 'M')) << "terminated inside its field";
  EXPECT_EQ(std::string(p->hw_info->serial_num), std::string(127, 'S'));
  EXPECT_EQ(zvfcapi_get_pdb_from_adaptername(("zelvor-" + std::string(127, 'M') + "-0").c_str()), p);
  EXPECT_EQ(p->hw_info->pci_dev_num, 31);
  EXPECT_EQ(p->hw_info->pci_func_num, 7);
  EXPECT_EQ(p->hw_info->pcie_link_cap, 0x5678);
  EXPECT_EQ(p->hw_info->port_num, 0xFF);

  // A plain TEST has no fixture TearDown, so both lists are emptied here.
  zvfcapi_free_all_hw_info();
  zvfcapi_free_all_pdb();
}

}  // namespace
