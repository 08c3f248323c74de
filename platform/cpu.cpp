/*
 * Adds each call's iterations to a running total and spends no time.
 */
#include "platform/cpu.h"

namespace gp58::cpu {

namespace {
uint64_t spun = 0;
}

void BusyLoop(uint32_t iterations) { spun += iterations; }

uint64_t BusyLoopIterations() { return spun; }

}  // namespace gp58::cpu
