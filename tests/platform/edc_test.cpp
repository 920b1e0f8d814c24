// The EDC chip on a board's I2C bus: its version bytes, its status whose
// error count follows the described sequence, and reads only.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "records_nvram.h"
#include "tempdir.h"
#include "zvsim/driver.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"

namespace {

using namespace zvsim::fixtures;
using R = zvsim::rec::I2cOp;
using Bytes = std::vector<std::uint8_t>;

struct I2c {
  std::uint32_t status = 0;
  Bytes data;
};

// The request is written field by field at R's own offsets into a zeroed byte record, and the
// answer is read back from that same record. Each memcpy size must match the width of its field.
// Sub code 2 reads; the test below sends 1 to show that a write is refused.
I2c i2c(std::uint64_t host_no, std::uint32_t sub_code, std::uint16_t device, std::uint16_t offset, std::uint16_t option,
        std::uint16_t length) {
  Bytes record(sizeof(R), 0);
  std::memcpy(record.data() + offsetof(R, host_no), &host_no, 8);
  std::memcpy(record.data() + offsetof(R, sub_code), &sub_code, 4);
  std::memcpy(record.data() + offsetof(R, device), &device, 2);
  std::memcpy(record.data() + offsetof(R, offset), &offset, 2);
  std::memcpy(record.data() + offsetof(R, option), &option, 2);
  std::memcpy(record.data() + offsetof(R, length), &length, 2);
  // Zero here means only that the invocation went through. A refused read also passes this check,
  // because the refusal is in the record's own status, which callers compare with 1 or 6.
  EXPECT_EQ(zvsim::invoke(zvsim::Channel::fc, 29, record, true), 0u);
  I2c r;
  std::memcpy(&r.status, record.data() + offsetof(R, status), 4);
  // The buffer is copied whatever the status, so data means something only after a successful
  // read. The length must fit in the record's buffer, or the range would run past the vector's
  // end.
  r.data.assign(record.begin() + offsetof(R, buffer), record.begin() + offsetof(R, buffer) + length);
  return r;
}

TEST(Edc, TheBoardsChipAnswersItsVersionsAndStatus) {
  zvtest::TempDir dir("edc");
  ScopedEnv state("ZV_SIM_STATE", dir.file("state"));
  HostDescription d;
  d.add(Adapter("SN-E", "ZV2742").device(0x2071).subsystem(0x0176).pci("0000:21:00")
            .set("edc", {{"address", "0xE8"}, {"version_a", "01.05"}, {"version_b", "02.1a"}, {"error_counts", {3, 1, 0}}})
            .add(Function::fc("e0", "20:00:02:5a:1e:00:0e:00", "21:00:02:5a:1e:00:0e:00"))
            .add(Function::fc("e1", "20:00:02:5a:1e:00:0e:01", "21:00:02:5a:1e:00:0e:01")));
  d.fc_port("e0", 50).fc_port("e1", 51);
  ScopedHost host(d, dir.file("host.json"));

  EXPECT_EQ(i2c(50, 2, 0xE8, 1, 0xC000, 2).data, (Bytes{0x01, 0x05})) << "version A";
  EXPECT_EQ(i2c(50, 2, 0xE8, 0x37, 0xC000, 2).data, (Bytes{0x02, 0x1a})) << "version B";
  // The order of the reads matters, since each one moves the sequence on. Host 50 gets 3, 1, 0 and
  // then stays at the last value, while host 51, on the same adapter, starts again at 3.
  struct Read {
    std::uint64_t host_no;
    Bytes status;
  } reads[] = {{50, {3, 0, 0}}, {50, {1, 0, 0}}, {50, {0, 0, 0}}, {50, {0, 0, 0}}, {51, {3, 0, 0}}};
  for (const Read& r : reads) EXPECT_EQ(i2c(r.host_no, 2, 0xE8, 0, 0x8000, 3).data, r.status) << r.host_no;

  EXPECT_EQ(i2c(50, 1, 0xE8, 0, 0x8000, 1).status, 1u) << "no writes";
  EXPECT_EQ(i2c(50, 2, 0xE8, 0, 0x1234, 1).status, 1u) << "an unknown option";
  // The start at 0xF0 plus 0x20 bytes would run through 0x10F. It gives status 6, unlike the 1 of
  // the other refusals.
  EXPECT_EQ(i2c(50, 2, 0xE8, 0xF0, 0xC000, 0x20).status, 6u) << "beyond the chip";
  EXPECT_EQ(i2c(50, 2, 0xEA, 0, 0xC000, 2).status, 1u) << "no device there";
}

TEST(Edc, ADescriptionGivesAFreeAddressAndReadableVersions) {
  zvtest::TempDir dir("edcdesc");
  auto load = [&](const Json& edc) {
    HostDescription d;
    d.add(Adapter("SN-E", "M").device(0x2071).pci("0000:21:00").set("edc", edc).add(
        Function::fc("e0", "20:00:02:5a:1e:00:0e:00", "21:00:02:5a:1e:00:0e:00")));
    return zvsim::load_host_file(d.write(dir.file("host.json")));
  };
  EXPECT_EQ(load({{"address", 0xE8}}).adapters[0].edc->error_counts, (Bytes{0}));
  // Refused in turn: the address 0xA2, a version of three parts, a missing address and an empty
  // list of error counts. Leaving the counts out is allowed and gives a single 0, as checked
  // above.
  for (const Json& bad : {Json{{"address", "0xA2"}}, Json{{"address", 0xE8}, {"version_a", "1.5.2"}},
                          Json{{"version_a", "01.05"}}, Json{{"address", 0xE8}, {"error_counts", Json::array()}}})
    EXPECT_THROW(load(bad), zvsim::DescriptionError) << bad.dump();
}

}  // namespace
