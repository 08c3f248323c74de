#pragma once
// The host side of the emulated machine: time, input, presentation and sound.
// One front end sits behind the machine; the program logic never sees it.
// The ways a front end can end a run are here too, for every front end and
// for the code that starts runs (platform/host/run_program.h).
#include <stdexcept>
#include <string>

namespace gp58::platform {

class Machine;

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // The machine has reached the start of the next display frame (a vertical
  // retrace). The front end presents the display as it now stands and hands
  // the machine the input that is due by this frame. A real-time front end
  // sleeps until the frame's time; a virtual clock returns at once.
  virtual void Frame(Machine& machine) = 0;

  // The program polls for input and nothing has changed since its last poll:
  // wait for the next frame. A front end that has no more input to give (the
  // end of a script) may end the run here by throwing InputExhausted.
  virtual void Idle(Machine& machine) = 0;

  // A file the program wrote is closed with every byte written: its bytes
  // are in `written` (a hidden file in the folder), about to be put in place
  // as `path`. A front end that keeps the folder somewhere else as well (the
  // browser page's storage) keeps the file there now; false fails the close
  // as a disk that fills up does, and the file is not put in place.
  virtual bool KeepFile(Machine& machine, const std::string& written, const std::string& path) {
    (void)machine;
    (void)written;
    (void)path;
    return true;
  }
};

// Thrown by a front end that can give the waiting program no more input.
struct InputExhausted {
  const char* why;
};

// Thrown by a front end whose user closed the window: the program leaves
// through its normal shutdown path.
struct QuitRequested {};

// Thrown by a front end that cannot go on (an output it cannot write); the
// run ends with what() as its message.
struct FrontEndFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace gp58::platform
