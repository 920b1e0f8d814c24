#pragma once
// Core event handling and polling loop: the pieces the other core units use.
// TODO(pending): the event handlers and polling loop come with the device list.

extern "C" {

// The agent configuration file: the configuration directory followed by
// "agent.properties". Holds the built-in name; it is mapped when opened.
extern char g_configurationFileName[512];

int CorePreInitialize(void);
int CoreForceSingleRefresh(void);

}  // extern "C"
