#include "diag/diagstate.h"

std::atomic<int> g_DiagState{0};
int g_iDiagResult = 0;
int g_iDiagTotalErrors = 0;
int g_TotalRun = 0;
int g_bDiagErr = 0;
