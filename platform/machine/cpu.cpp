/*
 * Busy loops take no time; the active machine counts their iterations.
 */
#include "platform/machine/cpu.h"

#include "platform/machine/machine_state.h"

namespace gp58::cpu {

void BusyLoop(uint32_t iterations) { platform::Current().state().busyLoopIterations += iterations; }

}  // namespace gp58::cpu
