#pragma once
// The processor's busy loops. The original paused with fixed loops of a few
// iterations whose length followed the processor's speed; here a busy loop
// costs no time (nothing depends on its length): the active machine counts
// the iterations, so that a pause can be seen in its state.
#include <cstdint>

namespace gp58::cpu {

void BusyLoop(uint32_t iterations);

}  // namespace gp58::cpu
