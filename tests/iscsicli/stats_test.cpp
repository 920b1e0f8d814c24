// Port statistics on a host with one chip of each generation: the readers
// against the simulated counters, the reset baselines and what a display
// makes of them, and the lines each generation shows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

#include "commands/options.h"
#include "tcix/tcix_frame.h"
#include "diag/stats/stats.h"
#include "port_table_fixture.h"
#include "zv/paths.h"
#include "zvsim/iscsi_stats.h"
#include "zvsim/iscsi.h"
#include <algorithm>

namespace {

namespace fx = zvsim::fixtures;
using Bytes = std::vector<std::uint8_t>;

// A one-port board of an older chip on the common driver.
fx::Adapter single(const char* serial, std::uint16_t device, const char* pci, int mac, int inst) {
  // The serial is also the part before the slash in the function names of k4010 and k4022, so a
  // serial changed here or in SetUp must change there too.
  fx::Adapter a(serial, "ZV4050");
  a.device(device).subsystem(0x0501).pci(pci).set("profile", "iscsi40xx").set("firmware_version", "3.0.1");
  char m[32];
  std::snprintf(m, sizeof m, "02:5a:1e:%02x:00:00", mac);
  a.add(fx::Function::iscsi(m)
            .set("iscsi_driver", "zva4xxx")
            .set("instance", inst)
            .set("board_id", 21)
            .set("chip_version", 1)
            .set("serial_number", serial)
            .set("port_number", 0)
            .set("fw_numbers", fx::Json::array({3, 0, 1, 49}))
            .set("boot_numbers", fx::Json::array({1, 3, 0, 7})));
  return a;
}

// The host's ports: instance, model, the function whose counters it serves.
struct Port {
  // Must match an instance number that SetUp hands to a board; the statistics calls find the port
  // by it.
  int inst;
  // Chooses the reader in read(), and is expected as the second header word of the port's baseline
  // file.
  std::uint32_t model;
  const char* function;
  // Length of the model's whole record, trailing values included. A baseline file is this plus 24
  // header bytes.
  std::size_t size;
};
const Port k4032{0, 0x4032, "ZVA0000001/0", sizeof(STATISTICSISCSI4032)};
const Port k8242{2, 0x8242, "ZVG0000003/0", sizeof(STATISTICSISCSI8242)};
const Port k4010{4, 0x4010, "ZV4010/0", sizeof(STATISTICSISCSI)};
const Port k4022{5, 0x4022, "ZV4022/0", sizeof(STATISTICSISCSIEXT)};
const Port kAll[] = {k4010, k4022, k4032, k8242};

// The buffer behind r must hold p.size bytes, since the casts drop all size checking. A model
// without a case falls to the 8242 reader, so a new one needs its own case or it would be read
// with the wrong record layout.
int read(const Port& p, void* r) {
  switch (p.model) {
    case 0x4010: return stats_4010_get_current(p.inst, static_cast<STATISTICSISCSI*>(r));
    case 0x4022: return stats_4022_get_current(p.inst, static_cast<STATISTICSISCSIEXT*>(r));
    case 0x4032: return stats_4032_get_current(p.inst, static_cast<STATISTICSISCSI4032*>(r));
    default: return stats_8242_get_current(p.inst, static_cast<STATISTICSISCSI8242*>(r));
  }
}

// Copied rather than cast because the byte buffers promise no alignment. The value is taken in
// host order, and the caller must have eight bytes left at p.
std::uint64_t u64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The labelled lines of a display, name -> value.
std::vector<std::pair<std::string, std::uint64_t>> parse(const std::string& out) {
  std::vector<std::pair<std::string, std::uint64_t>> rows;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t nl = out.find('\n', at);
    if (nl == std::string::npos) nl = out.size();
    const std::string l = out.substr(at, nl - at);
    const std::size_t colon = l.find(": ");
    // A label is padded to 27 characters, so its colon sits at index 27 and the number starts at
    // 29. Lines with their first ": " elsewhere are skipped, which is why the field form or an
    // empty display gives no rows.
    if (colon == 27) {
      std::string name = l.substr(0, 27);
      name.erase(name.find_last_not_of(' ') + 1);
      // Parsed as unsigned 64-bit because a counter may be 2^63 or more.
      rows.emplace_back(name, std::strtoull(l.c_str() + 29, nullptr, 10));
    }
    at = nl + 1;
  }
  return rows;
}

// Puts a port of each of the four models into the port table, and lets a test capture a display or
// rewrite a baseline file byte by byte. Baseline files and the field option outlive a single call,
// so TearDown clears both.
class Stats : public porttabletest::PortTable {
 protected:
  void SetUp() override {
    PortTable::SetUp();
    fx::HostDescription h;
    h.add(porttabletest::older_iscsi_adapter("ZVA0000001", "0000:0d:00", 0xA0, 0, 1));
    h.add(porttabletest::gen2("ZVG0000003", 2, 3));
    h.add(single("ZV4010", 0x4010, "0000:0a:00", 0x10, 4));
    h.add(single("ZV4022", 0x4022, "0000:0b:00", 0x22, 5));
    // The description has to be in use before load() fills the port table from it.
    use(h);
    ASSERT_EQ(load(), 0);
    // path() maps baseline names through the same sys_path, so this directory must exist before
    // the first reset writes into it.
    tmp_ = zv::sys_path("/tmp");
    zvtest::make_dirs(tmp_);
  }
  void TearDown() override {
    // Results of unlink are ignored, as most tests leave only some of these files. It does not
    // remove a directory, so a test that makes one at such a name must remove it itself.
    for (const Port& p : kAll)
      for (int level : {0, 1}) unlink(path(p, level).c_str());
    // The option sits in the global paramTable and would otherwise change the displays of the next
    // test.
    field_output(false);
    PortTable::TearDown();
  }
  static std::string path(const Port& p, int level) {
    return zv::sys_path(stats_get_reset_file_name(p.inst, level));
  }
  // Flag 0 shows the raw counters and flag 1 subtracts the stored baseline; level 0 is the adapter
  // and level 1 the port. The return code goes to rc only when the caller asks for it.
  static std::string show(int inst, int flag, int level, int* rc = nullptr) {
    int r = -1;
    std::string out = tcixtest::capture([&] { r = stats_displayStatsByInst(inst, flag, level); }).out;
    if (rc != nullptr) *rc = r;
    return out;
  }
  static void field_output(bool on) {
    paramEntry_t& row = paramTable[kOptFieldOutput];
    // The old value is released and cleared first, so switching on twice starts from an empty row
    // and switching off needs nothing more.
    if (row.value != nullptr) tcix_CoreFree(row.value);
    row.value = nullptr;
    if (!on) return;
    char fld[] = "-FLD";
    char* argv[] = {fld, nullptr};
    int i = 0;
    // The option goes through the real parser instead of being poked into the row. A failed ASSERT
    // here leaves only this helper, and the calling test runs on.
    ASSERT_EQ(searchParamTable(paramTable, "-FLD", 1, argv, &i), 0);
    ASSERT_EQ(checkFieldOutput(), 0);
  }
  // The baseline file of a port, as bytes, and written back.
  static Bytes baseline(const Port& p, int level) {
    const std::string s = zvtest::read_file(path(p, level));
    return Bytes(s.begin(), s.end());
  }
  static void put_baseline(const Port& p, int level, const Bytes& b) {
    zvtest::write_file(path(p, level), std::string(b.begin(), b.end()));
  }
  std::string tmp_;
};

TEST(StatsBytes, ReversalSwapsAroundTheMiddle) {
  // The return value is the number of swaps, size / 2: three bytes need one swap and keep their
  // middle byte, while one byte or none needs no swap.
  struct Case {
    Bytes in, out;
    int half;
  } cases[] = {{{1, 2, 3, 4}, {4, 3, 2, 1}, 2}, {{1, 2, 3}, {3, 2, 1}, 1}, {{7}, {7}, 0}, {{}, {}, 0}};
  for (auto& c : cases) {
    Bytes b = c.in;
    EXPECT_EQ(hbaDiag_chg_endian(b.data(), static_cast<unsigned>(b.size())), c.half);
    EXPECT_EQ(b, c.out);
  }
}

TEST(StatsBytes, ClampsAndAbsentRecords) {
  EXPECT_EQ(stats_A_minus_B(5, 3), 2u);
  // An unsigned 3 - 5 would wrap to a huge number; the helper stops at 0 instead.
  EXPECT_EQ(stats_A_minus_B(3, 5), 0u);
  EXPECT_EQ(stats_A_minus_B_v2(3, 3), 0u);
  STATISTICSISCSI a{}, b{};
  // A missing record gives -1, which cannot be mistaken for a count of lowered counters such as 0
  // or 1.
  EXPECT_EQ(stats_4010_neg_cnt(&a, nullptr), -1);
  EXPECT_EQ(stats_8242_neg_cnt(nullptr, nullptr, 0), -1);
  EXPECT_EQ(stats_4010_diff(&a, &a, nullptr), 100);
  EXPECT_EQ(stats_4010_diff(&a, &a, &b), 0);
  // A high word that is lower makes the whole value lower.
  a.MACTxFramesCount = 0x00000001FFFFFFFFull;
  // The low words alone would mislead: 0xFFFFFFFF in a is above 0 in b. The high words, 1 against
  // 2, must decide, so one counter counts as lower.
  b.MACTxFramesCount = 0x0000000200000000ull;
  EXPECT_EQ(stats_4010_neg_cnt(&a, &b), 1);
}

TEST_F(Stats, ReadersGiveEveryCounterInHostOrder) {
  for (const Port& p : kAll) {
    SCOPED_TRACE(p.function);
    // The 0xEE fill makes a slot that the reader never wrote recognisable afterwards.
    Bytes r(p.size, 0xEE);
    ASSERT_EQ(read(p, r.data()), 0);
    const Bytes block = zvsim::iscsi_stats_block(p.function, p.size);
    // Each counter the display shows is the simulated counter itself.
    const std::string out = show(p.inst, 0, 1) + show(p.inst, 0, 0);
    ASSERT_FALSE(parse(out).empty());
    // Bytes taken up by 64-bit counters: 0x118 is 35 slots, 0x220 is 68 and 0x290 is 82. What
    // follows in the record is not compared in this loop.
    const std::size_t counters = p.model == 0x4010 ? 0x118 : p.model == 0x4022 ? 0x220 : 0x290;
    for (std::size_t at = 0; at < counters; at += 8) {
      // Offset 0x68 is slot 13. Leaving it out of the 35 slots gives the 34 lines this model
      // displays.
      if (p.model == 0x4010 && at == 0x68) {
        // The unnamed slot stays as the device library left it.
        EXPECT_EQ(u64(&r[at]), 0xEEEEEEEEEEEEEEEEull);
        continue;
      }
      EXPECT_EQ(u64(&r[at]), u64(&block[at])) << std::hex << at;
    }
  }
  // The trailing values stay as delivered.
  STATISTICSISCSI8242 direct{};
  ASSERT_EQ(SDGetStatisticsiSCSI8242(HBA_GetDevice(k8242.inst), &direct), 0u);
  STATISTICSISCSI8242 mine{};
  ASSERT_EQ(stats_8242_get_current(k8242.inst, &mine), 0);
  // Compares the 384 bytes from 0x290 to 1040 with a direct library read, so a conversion that ran
  // on past the counters would show up here.
  EXPECT_EQ(0, std::memcmp(reinterpret_cast<std::uint8_t*>(&direct) + 0x290,
                           reinterpret_cast<std::uint8_t*>(&mine) + 0x290, 1040 - 0x290));
}

TEST_F(Stats, AReadFaultLeavesTheRecordAndFailsResetAndDisplay) {
  struct Case {
    Port port;
    std::uint32_t sub_code;
  } cases[] = {{k4010, 2}, {k4032, 14}, {k8242, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port.function);
    // The sub-code has to be the one the model's reader issues, 2 for the 4010 and 14 for the
    // other two, or the fault would not hit the read.
    zvsim::IscsiDriver::set_fault(0x03, c.sub_code, {.status = 6});
    Bytes r(c.port.size, 0xEE);
    EXPECT_EQ(read(c.port, r.data()), 135);
    // The caller's record must be untouched on failure, not half filled or zeroed.
    EXPECT_EQ(r, Bytes(c.port.size, 0xEE));
    EXPECT_EQ(stats_reset_statistics_implementation(c.port.inst, 1), 135);
    // A reset must have the counters before it creates its file, so a failed read leaves no
    // baseline behind.
    EXPECT_NE(access(path(c.port, 1).c_str(), F_OK), 0);
    int rc = 0;
    EXPECT_EQ(show(c.port.inst, 1, 1, &rc), "");
    EXPECT_EQ(rc, 135);
    zvsim::IscsiDriver::reset_faults();
  }
}

TEST_F(Stats, NoPortAndNoStatisticsModel) {
  // No board in SetUp has instance 9. Reset and unreset report this as 113, the display as 103.
  EXPECT_EQ(stats_reset_statistics_implementation(9, 1), 113);
  EXPECT_EQ(stats_UNreset_statistics_implementation(9, 1), 113);
  int rc = 0;
  EXPECT_EQ(show(9, 1, 1, &rc), "");
  EXPECT_EQ(rc, 103);
  // A model without statistics: nothing shown, no file.
  HBA_getHBA(k4010.inst)->hbaModel = 0x4000;
  // A model without statistics counts as success, not as an error, so only the absent file shows
  // that the reset did nothing.
  EXPECT_EQ(stats_reset_statistics_implementation(k4010.inst, 1), 0);
  EXPECT_NE(access(path(k4010, 1).c_str(), F_OK), 0);
  EXPECT_EQ(show(k4010.inst, 1, 1, &rc), "");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(stats_UNreset_statistics_implementation(k4010.inst, 1), 0);
}

TEST_F(Stats, LinesShownPerGenerationAndLevel) {
  struct Case {
    Port port;
    std::size_t adapter, port_level;
  } cases[] = {{k4010, 34, 34}, {k4022, 31, 37}, {k4032, 32, 50}, {k8242, 1, 81}};
  // The 4010 shows the same number of lines at both levels. The other models split their counters
  // between the levels: 31 + 37 = 68, 32 + 50 = 82 and 1 + 81 = 82, matching the slots in their
  // records.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port.function);
    for (int flag : {0, 2}) {
      EXPECT_EQ(parse(show(c.port.inst, flag, 0)).size(), c.adapter);
      EXPECT_EQ(parse(show(c.port.inst, flag, 1)).size(), c.port_level);
    }
  }
  const std::string ecc = show(k8242.inst, 0, 0);
  EXPECT_EQ(ecc.rfind("ECCErrorCorrectionCount    : ", 0), 0u) << ecc;
  // The second generation's port level puts the MAC error counters after
  // multicast and broadcast, and never shows ECC errors.
  const auto rows = parse(show(k8242.inst, 0, 1));
  // Rows count from 0. Row 27, between multicast and the CRC errors, is the broadcast line.
  EXPECT_EQ(rows[25].first, "MACRxFramesDropped");
  EXPECT_EQ(rows[26].first, "MACRxMulticast");
  EXPECT_EQ(rows[28].first, "MACCRCErrorCount");
  EXPECT_EQ(rows[31].first, "MACRxLengthErrorCountSmall");
  for (const auto& r : rows) EXPECT_NE(r.first, "ECCErrorCorrectionCount");
}

TEST_F(Stats, FieldFormOnlyOnTheOldestChip) {
  field_output(true);
  const std::string out = show(k4010.inst, 0, 1);
  std::string values = out;
  while (!values.empty() && values.front() == '\n') values.erase(0, 1);
  EXPECT_EQ(std::count(values.begin(), values.end(), '\n'), 1) << out;
  EXPECT_EQ(std::count(values.begin(), values.end(), '|'), 33) << out;
  // With the option still on, this model keeps its 50 labelled lines.
  EXPECT_EQ(parse(show(k4032.inst, 0, 1)).size(), 50u);
  // A counter at or above 2^63: negative in the field form, not in the labels.
  STATISTICSISCSI r{};
  // This is 2^63 + 1: read as signed it is -9223372036854775807, as unsigned 9223372036854775809.
  // It is the first counter, so the field form must begin with it.
  r.MACTxFramesCount = 0x8000000000000001ull;
  const std::string field = tcixtest::capture([&] { displayStatsByField(&r); }).out;
  EXPECT_EQ(field.find("-9223372036854775807|0|"), field.find_first_not_of('\n')) << field;
  const std::string labels = tcixtest::capture([&] { displayStatsForUsers(&r); }).out;
  EXPECT_NE(labels.find("MACTxFramesCount           : 9223372036854775809\n"), std::string::npos) << labels;
}

TEST_F(Stats, BaselineCycle) {
  for (const Port& p : kAll) {
    SCOPED_TRACE(p.function);
    ASSERT_EQ(stats_reset_statistics_implementation(p.inst, 1), 0);
    struct stat st{};
    // lstat looks at the name itself, so the mode checked is not that of a link's target.
    ASSERT_EQ(lstat(path(p, 1).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const Bytes b = baseline(p, 1);
    // The header is six 32-bit words, 24 bytes, followed directly by the record as the reader
    // returned it.
    ASSERT_EQ(b.size(), 24 + p.size);
    std::uint32_t head[6];
    std::memcpy(head, b.data(), 24);
    EXPECT_EQ(head[0], 0x1ABCDEF9u);
    EXPECT_EQ(head[1], p.model);
    EXPECT_EQ(head[2], static_cast<std::uint32_t>(p.inst));
    EXPECT_EQ(head[3], 2u);
    EXPECT_EQ(head[4] | head[5], 0u);
    // Nothing moved: every counter shows 0, the raw display does not.
    for (const auto& r : parse(show(p.inst, 1, 1))) EXPECT_EQ(r.second, 0u) << r.first;
    // Counters 5 above the baseline show 5.
    Bytes moved = b;
    const auto raw = parse(show(p.inst, 0, 1));
    const std::size_t counters = p.model == 0x4010 ? 0x118 : p.model == 0x4022 ? 0x220 : 0x290;
    for (std::size_t at = 0; at < counters; at += 8) {
      const std::uint64_t v = u64(&b[24 + at]);
      // A counter below 5 keeps its stored value. Subtracting would wrap it far above the live
      // counter, and the whole baseline would then be dropped.
      if (v >= 5) {
        const std::uint64_t w = v - 5;
        std::memcpy(&moved[24 + at], &w, 8);
      }
    }
    put_baseline(p, 1, moved);
    const auto shown = parse(show(p.inst, 1, 1));
    ASSERT_EQ(shown.size(), raw.size());
    // A raw 12 has a stored 7 and shows 5; a raw 3 has a stored 3 and shows 0.
    for (std::size_t k = 0; k < shown.size(); ++k)
      EXPECT_EQ(shown[k].second, raw[k].second >= 5 ? 5u : 0u) << shown[k].first;
    // One counter below its baseline: raw counters and the baseline is gone.
    Bytes ahead = b;
    // The largest 64-bit value, put into the second counter, puts that baseline above the live
    // counter. A single such counter is enough to discard the file for all of them.
    const std::uint64_t big = ~0ull;
    std::memcpy(&ahead[24 + 8], &big, 8);
    put_baseline(p, 1, ahead);
    EXPECT_EQ(parse(show(p.inst, 1, 1)), raw);
    EXPECT_NE(access(path(p, 1).c_str(), F_OK), 0);
  }
}

TEST_F(Stats, LevelsKeepTheirOwnBaselines) {
  // An adapter-level reset leaves the port level raw.
  ASSERT_EQ(stats_reset_statistics_implementation(k4032.inst, 0), 0);
  EXPECT_EQ(parse(show(k4032.inst, 1, 1)), parse(show(k4032.inst, 0, 1)));
  for (const auto& r : parse(show(k4032.inst, 1, 0))) EXPECT_EQ(r.second, 0u) << r.first;
  // Unreset removes the file, and the adapter level shows raw counters again.
  EXPECT_EQ(stats_UNreset_statistics_implementation(k4032.inst, 0), 0);
  EXPECT_NE(access(path(k4032, 0).c_str(), F_OK), 0);
  EXPECT_EQ(parse(show(k4032.inst, 1, 0)), parse(show(k4032.inst, 0, 0)));

  // The second generation's adapter level subtracts only ECC errors; its
  // port level everything but them.
  ASSERT_EQ(stats_reset_statistics_implementation(k8242.inst, 0), 0);
  ASSERT_EQ(stats_reset_statistics_implementation(k8242.inst, 1), 0);
  STATISTICSISCSI8242 cur{}, base{}, out{};
  ASSERT_EQ(stats_8242_get_current(k8242.inst, &cur), 0);
  base = cur;
  // Each chosen counter is one below the current value, so a subtracted counter gives exactly 1
  // and one outside the level stays at the 0 that out started with.
  base.ECCErrorCorrectionCount = cur.ECCErrorCorrectionCount - 1;
  base.MACTxFramesCount = cur.MACTxFramesCount - 1;
  base.ExtraCount32B[3] = cur.ExtraCount32B[3] - 1;
  EXPECT_EQ(stats_8242_diff(&out, &cur, &base, 0), 0);
  EXPECT_EQ(out.ECCErrorCorrectionCount, 1u);
  EXPECT_EQ(out.MACTxFramesCount, 0u);
  // Cleared so that the ECC result of the level 0 call cannot be taken for one of level 1.
  out = STATISTICSISCSI8242{};
  EXPECT_EQ(stats_8242_diff(&out, &cur, &base, 1), 0);
  EXPECT_EQ(out.ECCErrorCorrectionCount, 0u);
  EXPECT_EQ(out.MACTxFramesCount, 1u);
  EXPECT_EQ(out.ExtraCount32B[3], 1u);
  // A baseline above the counter only at a level that does not compare it
  // keeps the baseline.
  base = cur;
  base.ECCErrorCorrectionCount = cur.ECCErrorCorrectionCount + 1;
  EXPECT_EQ(stats_8242_neg_cnt(&cur, &base, 1), 0);
  EXPECT_EQ(stats_8242_neg_cnt(&cur, &base, 0), 1);
}

TEST_F(Stats, RejectedBaselinesAreKeptAndIgnored) {
  ASSERT_EQ(stats_reset_statistics_implementation(k4022.inst, 1), 0);
  const Bytes good = baseline(k4022, 1);
  // Stored counters are lowered by 5 so that an accepted baseline would show 5s. Only then does a
  // display equal to the raw one prove that the file was ignored.
  Bytes lower = good;
  for (std::size_t at = 24; at < 24 + 0x220; at += 8) {
    const std::uint64_t v = u64(&good[at]);
    const std::uint64_t w = v >= 5 ? v - 5 : v;
    std::memcpy(&lower[at], &w, 8);
  }
  const auto raw = parse(show(k4022.inst, 0, 1));
  struct Case {
    const char* what;
    std::size_t at;  // the header word changed, or the length kept
    bool cut;
  } cases[] = {{"signature", 0, false}, {"model", 4, false}, {"instance", 8, false},
               {"version", 12, false},  {"short", 24 + 935, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy, so it breaks one thing only. Flipping 0x40 changes the
    // first byte of a header word; on a little-endian host instance 5 becomes 69. The short case
    // keeps 959 bytes.
    Bytes b = lower;
    if (c.cut) b.resize(c.at);
    else b[c.at] ^= 0x40;
    put_baseline(k4022, 1, b);
    EXPECT_EQ(parse(show(k4022.inst, 1, 1)), raw);
    // A file that is not recognised stays byte for byte, unlike a valid baseline that is above the
    // counters, which is deleted.
    EXPECT_EQ(baseline(k4022, 1), b);
  }
  // Reserved words are not compared.
  Bytes reserved = lower;
  // Byte 16 starts the fifth header word, which a reset writes as 0. The baseline must still be
  // applied, so the display differs from the raw one.
  reserved[16] = 1;
  put_baseline(k4022, 1, reserved);
  EXPECT_NE(parse(show(k4022.inst, 1, 1)), raw);
}

TEST_F(Stats, PlantedNamesAreNeitherReadNorWrittenThrough) {
  // A link at the name is not read, and a reset replaces the link, never
  // writing to its target.
  ASSERT_EQ(stats_reset_statistics_implementation(k4010.inst, 1), 0);
  const std::string real = tmp_ + "/elsewhere.bin";
  // The genuine baseline moves aside and a link takes its name, so the contents would pass every
  // header check if the link were followed.
  ASSERT_EQ(rename(path(k4010, 1).c_str(), real.c_str()), 0);
  ASSERT_EQ(symlink(real.c_str(), path(k4010, 1).c_str()), 0);
  Bytes b = baseline(k4010, 1);
  const std::uint64_t zero = 0;
  std::memcpy(&b[24], &zero, 8);  // a readable baseline would leave MACTxFramesCount raw
  zvtest::write_file(real, std::string(b.begin(), b.end()));
  const auto raw = parse(show(k4010.inst, 0, 1));
  EXPECT_EQ(parse(show(k4010.inst, 1, 1)), raw);
  ASSERT_EQ(stats_reset_statistics_implementation(k4010.inst, 1), 0);
  struct stat st{};
  ASSERT_EQ(lstat(path(k4010, 1).c_str(), &st), 0);
  // A regular file at the name means the link itself was replaced; the next check shows its former
  // target was not written.
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(zvtest::read_file(real), std::string(b.begin(), b.end()));
  // TearDown knows only the baseline names, so the link's target is removed here.
  unlink(real.c_str());

  // A directory at the name: the display shows raw counters, a reset fails.
  ASSERT_EQ(unlink(path(k4010, 1).c_str()), 0);
  ASSERT_EQ(mkdir(path(k4010, 1).c_str(), 0700), 0);
  EXPECT_EQ(parse(show(k4010.inst, 1, 1)), raw);
  EXPECT_EQ(stats_reset_statistics_implementation(k4010.inst, 1), 125);
  // Unreset reports success even though the directory stays in place.
  EXPECT_EQ(stats_UNreset_statistics_implementation(k4010.inst, 1), 0);
  struct stat d{};
  EXPECT_EQ(stat(path(k4010, 1).c_str(), &d), 0);
  EXPECT_TRUE(S_ISDIR(d.st_mode));
  rmdir(path(k4010, 1).c_str());
}

TEST_F(Stats, ResetWithoutAWritableTmpReportsTheWrite) {
  const std::string moved = tmp_ + ".away";
  ASSERT_EQ(rename(tmp_.c_str(), moved.c_str()), 0);
  // Without the directory no file can be created, and the code is the same 125 as for a directory
  // at the name. EXPECT lets the test go on to the rename back even if this fails.
  EXPECT_EQ(stats_reset_statistics_implementation(k4032.inst, 1), 125);
  ASSERT_EQ(rename(moved.c_str(), tmp_.c_str()), 0);
}

TEST_F(Stats, FileNameCarriesTheLevelInstanceAndASafeUser) {
  const std::string port = stats_get_reset_file_name(2, 1);
  EXPECT_EQ(port.rfind("/tmp/czvitcli-port-stats.2.", 0), 0u) << port;
  EXPECT_EQ(port.substr(port.size() - 4), ".bin");
  const std::string hba = stats_get_reset_file_name(7, 0);
  EXPECT_EQ(hba.rfind("/tmp/czvitcli-hba-stats.7", 0), 0u) << hba;
  // The search starts at index 5, just past "/tmp/". No further slash may follow, so the user part
  // cannot move the file into another directory.
  EXPECT_EQ(hba.find('/', 5), std::string::npos) << hba;
}

}  // namespace
