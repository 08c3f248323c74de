#pragma once
// The processor's busy loops. The original paused with fixed loops of a few
// iterations whose length followed the processor's speed; here a busy loop
// costs no time (nothing depends on its length), and the iterations are only
// counted so that tests can see a pause was made.
#include <cstdint>

namespace gp58::cpu {

void BusyLoop(uint32_t iterations);
// Iterations spun since the program started.
uint64_t BusyLoopIterations();

}  // namespace gp58::cpu
