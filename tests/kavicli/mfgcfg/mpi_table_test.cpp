// The MPI configuration table on simulated converged boards: a saved table
// changed in one field updates only that field and the checksums, the
// version cache, and a save after a failing one. One host a process: the
// simulator composes a board's flash once per process, so each program run
// holds one test whose steps run in turn.
#include "mpi_hosts.h"
#include "save_targets.h"

namespace {

using namespace mpitest;

// Adds up the little-endian 32-bit words of a range, wrapping modulo 2^32; a section whose
// checksum word is right sums to zero. The range must lie inside the buffer and n must be a
// multiple of four, since neither is checked here.
std::uint32_t word_sum(const Bytes& b, std::size_t at, std::size_t n) {
  std::uint32_t sum = 0;
  // The cast on the fourth byte matters: a byte promotes to int, and one of 0x80 or more shifted
  // left by 24 would run into the sign bit.
  for (std::size_t i = at; i < at + n; i += 4)
    sum += b[i] | b[i + 1] << 8 | b[i + 2] << 16 | static_cast<std::uint32_t>(b[i + 3]) << 24;
  return sum;
}

// The steps are plain methods rather than tests, so a failing ASSERT leaves just the method it
// stands in; the calling test has to look for a fatal failure itself.
class MpiTableSave : public MpiHost {
 protected:
  void ASavedTableChangedInOneFieldUpdatesOnlyThatFieldAndTheChecksums() {
    SDMDevice* port = listed(kChip15a0);
    ASSERT_NE(port, nullptr);
    const Bytes before = region(port, MPI_CFG_REGION);
    // The last of the three checked sections starts at 0xB00 and is 0x600 bytes long, so it ends
    // at 0x1100; a shorter region would make the offsets below read past the buffer.
    ASSERT_GE(before.size(), 0x1100u);
    const std::string saved = dir_.file("saved.dat");
    {
      Capture out;
      ASSERT_EQ(GetMpiCfgVersionFromAdapter(port), 0);
      ASSERT_EQ(SaveAdapterMpiCfgToDatFile(port, saved.c_str()), 0);
      const std::string text = out.take();
      EXPECT_THAT(text, HasSubstr("Saving current MPI config table of HBA instance " +
                                  std::to_string(port->DeviceNumber) + " - ZV8242 to " + saved + "..."));
      EXPECT_THAT(text, HasSubstr("Mpi Configuration v5.3.22 of HBA instance " + std::to_string(port->DeviceNumber) +
                                  " saved successfully."));
    }
    const std::string text = zvtest::read_file(saved);
    EXPECT_THAT(text, HasSubstr("FCoE % Link BW [0-64h] = 32\r\n")) << "50 percent";
    const std::string changed = dir_.file("changed.dat");
    // The new value is hexadecimal without a suffix: 4B is 75, inside the field's range, whose
    // upper end 64h is 100.
    zvtest::write_file(changed, with_value(text, "FCoE % Link BW", "4B"));
    {
      Capture out;
      ASSERT_EQ(UpdateAdapterMpiCfgFromDatFile(port, changed.c_str()), 0);
      EXPECT_THAT(out.take(), HasSubstr("Successful, please reboot for the change to take effect."));
    }
    const Bytes after = region(port, MPI_CFG_REGION);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0x50C], 0x4B);
    for (std::size_t i = 0; i < after.size(); ++i) {
      // Besides the field at 0x50C, the checksum word at offset 4 of each section may differ:
      // 0x004, 0x504 and 0xB04.
      const bool allowed = i == 0x50C || (i >= 0x504 && i < 0x508) || (i >= 0x4 && i < 0x8) || (i >= 0xB04 && i < 0xB08);
      if (!allowed) ASSERT_EQ(after[i], before[i]) << "offset 0x" << std::hex << i;
    }
    // The field lies in the section at 0x500, so that section's checksum has to move with it:
    // raising the low byte of a word from 0x32 to 0x4B adds 0x19, which the checksum must take
    // back.
    EXPECT_NE(Bytes(after.begin() + 0x504, after.begin() + 0x508), Bytes(before.begin() + 0x504, before.begin() + 0x508));
    for (auto [at, n] : {std::pair{0x000, 0x500}, {0x500, 0x600}, {0xB00, 0x600}})
      EXPECT_EQ(word_sum(after, static_cast<std::size_t>(at), static_cast<std::size_t>(n)), 0u) << at;
    EXPECT_TRUE(zvsim::fixtures::MpiTable::parse(after)->sums);
  }

  void TheVersionCacheShowsTheAdapterAndTheFile() {
    SDMDevice* port = listed(kChip15a0);
    const std::string saved = dir_.file("saved.dat");
    {
      Capture quiet;
      ASSERT_EQ(SaveMpiDataToFile(port, saved.c_str()), 0);
    }
    // The first step has already read the adapter's version into the cache; without this call the
    // N/A lines expected below would not appear.
    FreeMpiCfgVersion();
    {
      Capture out;
      PrintMpiCfgVersionFromAdapter(port);
      PrintMpiCfgFileVersionFromFile(1);
      const std::string t = out.take();
      EXPECT_THAT(t, HasSubstr("MPI Config Table (CNA ): \n\t    Current Version: N/A"));
      EXPECT_THAT(t, HasSubstr("MPI Config Table (File): \n\t    Current Version: N/A"));
    }
    const std::string newer = dir_.file("newer.dat");
    // The version is written as three hexadecimal pairs: 05, 0A and 00 read as 5.10.0.
    zvtest::write_file(newer, with_value(zvtest::read_file(saved), "Table Version", "050A00"));
    ASSERT_EQ(GetMpiCfgVersionFromAdapter(port), 0);
    // Only the sign of a text comparison is defined: the library's strcmp and a
    // folded constant differ in size.
    EXPECT_LT(CompareMpiCfgVersion(), 0) << "the file side was never filled: 0.0.0 against 5.3.22";
    ASSERT_EQ(GetMpiCfgVersionFromFile(port, newer.c_str()), 0);
    EXPECT_EQ(GetMpiBufferReadFromFile(), nullptr) << "freed after the version is read";
    {
      Capture out;
      PrintMpiCfgVersionFromAdapter(port);
      PrintMpiCfgFileVersionFromFile(1);
      PrintMpiCfgFileVersionFromFile(0);
      const std::string t = out.take();
      EXPECT_THAT(t, HasSubstr("(CNA ): \n\t    Current Version: v5.3.22\n"));
      EXPECT_THAT(t, HasSubstr("(File): \n\t    Current Version: v5.10.0\n"));
    }
    EXPECT_LT(CompareMpiCfgVersion(), 0) << "compared as text: 5.10.0 sorts before 5.3.22";
    // Reading a second file replaces the file side of the cache, and this file was saved from the
    // same adapter, so both sides now hold one version.
    ASSERT_EQ(GetMpiCfgVersionFromFile(port, saved.c_str()), 0);
    EXPECT_EQ(CompareMpiCfgVersion(), 0);
    const MpiCfgVersion* v = GetMpiCfgVersion();
    EXPECT_EQ(v->AdapterDataByte, 1);
    EXPECT_EQ(v->FileDataByte, 1);

    // The refusals have codes of their own: 121 for the K7X port, 1 for a file that does not exist
    // and 8 for a null port.
    EXPECT_EQ(GetMpiCfgVersionFromAdapter(listed(kK7x0)), 121);
    EXPECT_EQ(GetMpiCfgVersionFromFile(port, dir_.file("missing.dat").c_str()), 1);
    EXPECT_EQ(GetMpiCfgVersionFromAdapter(nullptr), 8);
  }

  void ASaveAfterAFailingOneWorks() {
    SDMDevice* port = listed(kChip15a0);
    const std::string good = zvtest::read_file(std::string(ZV_NVRAMDEFS) + "/mpicfg1.dat");
    // The prepare walk reads no range; the writer refuses this one.
    lay_template("mpicfg1.dat", without_line(good, "Config Data") + "Broken [5-5] = 0\r\n");
    const std::string saved = dir_.file("saved.dat");
    {
      Capture out;
      EXPECT_EQ(SaveAdapterMpiCfgToDatFile(port, saved.c_str()), 11);
      EXPECT_THAT(out.take(), HasSubstr("(ssvid or ssvid)!"));
    }
    // The failed save leaves this global flag set, so the save below also shows that a stale flag
    // does not stop the next one.
    EXPECT_EQ(g_AbortFlag, 1);
    // The good template has to be back before the second save, and it stays in place for the saves
    // that follow this step.
    lay_template("mpicfg1.dat");
    Capture out;
    EXPECT_EQ(SaveAdapterMpiCfgToDatFile(port, saved.c_str()), 0);
    // The broken template had its Config Data line taken out, so this line can only come from the
    // second save.
    EXPECT_THAT(zvtest::read_file(saved), HasSubstr("Config Data [0-FFh] = 1\r\n"));
  }
};

// The save replaces its file whole or fails: a planted link, /dev/full and a
// file-size limit leave what stood there as it was.
void SavesLeaveWhatStoodThereAlone(const zvtest::TempDir& dir, SDMDevice* port) {
  const std::string whole = dir.file("whole.dat");
  int saved = -1;
  {
    Capture quiet;
    saved = SaveAdapterMpiCfgToDatFile(port, whole.c_str());
  }
  ASSERT_EQ(saved, 0);
  // Half the length of a complete save is passed on as the size limit, so a save that runs into it
  // is cut off midway.
  const std::size_t size = zvtest::read_file(whole).size();
  zvtest::expect_saves_harm_nothing(
      dir,
      [&](const std::string& path) {
        Capture quiet;
        return SaveAdapterMpiCfgToDatFile(port, path.c_str());
      },
      size / 2, [] { zvsim::DriverLog::clear(); });
}

// The order counts: the first step leaves 4B in the flash, the third swaps the installed template
// and puts it back, and the last needs a save that works. A fatal failure therefore ends the run,
// while a failed EXPECT lets the next step go on.
TEST_F(MpiTableSave, SaveChangeUpdateVersionsAndASaveAfterAFailure) {
  ASavedTableChangedInOneFieldUpdatesOnlyThatFieldAndTheChecksums();
  if (HasFatalFailure()) return;
  TheVersionCacheShowsTheAdapterAndTheFile();
  if (HasFatalFailure()) return;
  ASaveAfterAFailingOneWorks();
  if (HasFatalFailure()) return;
  SavesLeaveWhatStoodThereAlone(dir_, listed(kChip15a0));
}

}  // namespace
