#pragma once
// SIGINT and SIGTERM ask the reader to quit. The handler only notes it; the
// front end sees the note at the next frame and ends the program the way
// closing the window does, through the normal shutdown.
namespace gp58::platform {

// Installs the handler for both signals (a signal the process was started
// to ignore stays ignored). A second signal of the same kind, while the first
// is still being acted on, ends the process at once.
void CatchQuitSignals();

// Whether a quit signal has arrived and not been cleared.
bool QuitSignalled();
void ClearQuitSignal();

}  // namespace gp58::platform
