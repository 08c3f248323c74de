/*
 * Sets a process-wide flag when SIGINT or SIGTERM arrives; the front end polls it with
 * QuitSignalled and resets it with ClearQuitSignal.
 */
#include "platform/host/quit_signal.h"

#include <signal.h>

#include <atomic>
#include <initializer_list>

namespace gp58::platform {

namespace {

std::atomic<bool> quitSignalled{false};
// Lock-free, so storing it from the signal handler is async-signal-safe.
static_assert(std::atomic<bool>::is_always_lock_free);

void NoteQuit(int) { quitSignalled.store(true); }

}  // namespace

void CatchQuitSignals() {
  for (const int signal : {SIGINT, SIGTERM}) {
    struct sigaction previous {};
    ::sigaction(signal, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = NoteQuit;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action after the first signal, so a second one ends the
    // process; SA_RESTART resumes interrupted system calls.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    ::sigaction(signal, &action, nullptr);
  }
}

bool QuitSignalled() { return quitSignalled.load(); }

void ClearQuitSignal() { quitSignalled.store(false); }

}  // namespace gp58::platform
