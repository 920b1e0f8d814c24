// A host of one iSCSI port: an invalid port index names the one valid value.
#include <gtest/gtest.h>

#include <string>

#include "cmdline_fixture.h"

namespace {

namespace fx = zvsim::fixtures;

class OnePort : public porttabletest::PortTable {};

TEST_F(OnePort, AnInvalidPortNamesTheOneValue) {
  fx::Adapter a("ZVS0000001", "ZV4061");
  a.device(0x4032).subsystem(0x0501).pci("0000:0d:00").set("profile", "iscsi40xx").set("firmware_version", "3.0.1");
  a.add(fx::Function::iscsi("02:5a:1e:a0:00:00")
            .set("iscsi_driver", "zva4xxx")
            .set("instance", 0)
            .set("board_id", 21)
            .set("chip_version", 1)
            .set("serial_number", "ZVS0000001")
            .set("port_number", 0)
            .set("fw_numbers", fx::Json::array({3, 0, 1, 49}))
            .set("boot_numbers", fx::Json::array({1, 3, 0, 7})));
  fx::HostDescription h;
  h.add(a);
  use(h);
  ASSERT_EQ(load(), 0);
  ASSERT_NE(HBA_getHBA(0), nullptr);
  ASSERT_EQ(HBA_getHBA(1), nullptr);

  std::string word = "2";
  char* args[] = {word.data(), nullptr};
  int rc = -1;
  auto o = tcixtest::capture([&] { rc = cl_HBACFG_params(1, args); });
  EXPECT_EQ(rc, 100);
  EXPECT_EQ(o.out, "Specified Port index: \"2\" is invalid. Expected value: 0 (Use -i to view more details).\n");
  // 1 passes the index check (the port below it) but names an empty slot.
  word = "1";
  EXPECT_EQ(cl_HBACFG_params(1, args), 100);  // no port in slot 1
  word = "0";
  EXPECT_EQ(cl_HBACFG_params(1, args), 0);
  cltest::clear_option_rows();
}

}  // namespace
