#pragma once
// The boot-target display the boot-code commands share.

extern "C" {

// The persistent targets of a port that can be boot targets (only `target`
// unless it is -1): 0 when one was shown, else 112 with a line saying so.
int cl_DisplayAllBootable(int instance, int target);

}  // extern "C"
