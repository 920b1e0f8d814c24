#include "diag/diagstate.h"

#include "zv/interrupt.h"

std::atomic<int> g_DiagState{0};
int g_iDiagResult = 0;
int g_iDiagTotalErrors = 0;
int g_TotalRun = 0;
int g_bDiagErr = 0;

void diag_mark_running() {
  g_DiagState = kDiagRunning;
  // The signal's request is recorded before the handler asks the test to
  // stop: one of the two stores lands after this one.
  if (zv::interrupt_pending() != 0) g_DiagState = kDiagStop;
}
