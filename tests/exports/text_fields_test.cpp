// Every fixed text field the iSCSI device library fills from outside (the
// driver's and the low-level library's answers, the flash) ends with its
// terminator inside the field, with the longest text each source can hold:
// one that fills its own field with no terminator. A caller that prints the
// field reads nothing past it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "roads.h"
#include "sdadapter.h"
#include "sdprops.h"

namespace {

using namespace iscsitest;

struct Field {
  const char* name;
  const void* at;
  std::size_t size;
  std::string expected;  // what the field holds: the text cut inside it
};

template <typename T>
Field field(const char* name, const T& f, const std::string& text) {
  return Field{name, &f, sizeof f, text.substr(0, sizeof f - 1)};
}

void expect_terminated(const std::vector<Field>& fields) {
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    const char* text = static_cast<const char*>(f.at);
    const std::size_t n = strnlen(text, f.size);
    ASSERT_LT(n, f.size) << "no terminator inside the field";
    EXPECT_EQ(std::string(text, n), f.expected);
  }
}

class TextFields : public Roads {};

// The node record's name, iSCSI name and alias as the driver gives them,
// each filling the driver's field: on the pass-through road and on the
// low-level library's.
TEST_F(TextFields, NodeRecordFromTheDriversAnswer) {
  const std::string device(128, 'd'), name = "iqn.2026-01.com.zelvor:" + std::string(256 - 23, 'n'),
                    alias(32, 'a');
  older_ports_ = {port("02:5a:1e:00:40:00", 0, "zva4022"),
                  port("02:5a:1e:00:40:01", 1, "zva4022")
                      .set("device_name", device)
                      .set("iscsi_name", name)
                      .set("alias", alias)};
  use_host(port("02:5a:1e:00:82:00", 0), port("02:5a:1e:00:82:01", 1));
  open(kOlder, "zva4022", 1, isdm::kModel4022, 1);
  for (Road r : {Road::mailbox, Road::library}) {
    SCOPED_TRACE(name_of(r));
    road(kOlder, r);
    HBAISCSINODE n;
    std::memset(&n, 'x', sizeof n);
    ASSERT_EQ(SDGetHbaDeviceNodePropertyiSCSI(kOlder, &n), 0u);
    expect_terminated({field("DeviceName", n.DeviceName, device),
                       field("iSCSIName", n.NodeInfoISCSI.iSCSIName, name),
                       field("Alias", n.NodeInfoISCSI.Alias, alias)});
  }
}

// A Gen2 port's alias read from its parameters region, whose bytes there
// are all text.
TEST_F(TextFields, AliasFromTheParametersRegion) {
  road(kGen2, Road::mailbox);
  const std::string alias(65, 'p');
  put_flash("ZVGEN2", 0x100000 + 159, std::vector<std::uint8_t>(alias.begin(), alias.end()));
  HBALEVELPARAMSISCSI p;
  std::memset(&p, 'x', sizeof p);
  ASSERT_EQ(SDGetHBALevelParams(kGen2, &p), 0u);
  expect_terminated({field("Alias", p.Alias, alias)});
}

}  // namespace
