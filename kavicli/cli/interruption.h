#pragma once
// A termination signal (SIGINT, SIGHUP, SIGTERM) is a request to end the
// command line, which the command's own thread honours at a point where
// nothing is half written and nothing in use gets freed: a test or walk
// stops at its next step, a write sequence finishes or is not started, a
// prompt returns. The command then cleans up on that thread and ends by the
// signal.
namespace zvcli {

// The signal a pending request carries, or 0. Only a process whose command
// line installed the handlers ever has one.
int interrupt_signal();

// Ends the command here when a request is pending: clean-up, the terminal
// put back, the safe writer's temporary files removed, then the signal's own
// end. Does nothing off the command's thread. Called only where nothing is
// half done: between two ports of a walk, at a prompt, before a first change.
void honour_interrupt();

// Called before a command changes an adapter (flash, NVRAM) or writes a
// file: a request that came before its first change ends it here, with
// nothing changed. Once something has changed, the command goes on to its
// end, and its result stands (it is what was done).
void begin_change();

// Whether the command is asked to end and has changed nothing yet: a walk
// or a wait stops here, and the command ends by the signal at its next
// step. Seen on every thread of the process whose command line installed
// the handlers.
bool stop_requested();

// Where a wait or a request was cut short by a signal: the command ends
// here when it has changed nothing yet (nothing is half done, and what
// failed was only its waiting); once it has changed something, it goes on
// with that step failed. Does nothing off the command's thread.
void honour_unless_changed();

// Waits until standard input has something to read; a request while waiting
// ends the command (honour_interrupt). A prompt calls it before a read that
// may block: a signal that came just before the read would otherwise be
// missed until the next key.
void await_input();

}  // namespace zvcli
