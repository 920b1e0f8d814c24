#pragma once
// For tests that link the stand-in's objects: what Panic does instead of
// ending the process. The hook gets the formatted message; when it returns,
// so does Panic, and the caller goes on.
namespace vmkmgmt {

using PanicHook = void (*)(const char* message);
// Returns the previous hook; nullptr puts the abort back.
PanicHook set_panic_hook(PanicHook hook);

}  // namespace vmkmgmt
