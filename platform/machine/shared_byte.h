#pragma once
// The one byte of emulated memory that the program and a sound output on
// another thread both touch: the playing module's global volume, which the
// program's fade writes and the player reads as it renders. Relaxed atomic
// loads and stores, as the timer interrupt and the program shared it; no
// lock is needed. (Compiler built-ins: the same form in every build.)
#include <cstdint>

namespace gp58::platform {

inline uint8_t LoadSharedByte(const uint8_t& byte) { return __atomic_load_n(&byte, __ATOMIC_RELAXED); }
inline void StoreSharedByte(uint8_t& byte, uint8_t value) { __atomic_store_n(&byte, value, __ATOMIC_RELAXED); }

}  // namespace gp58::platform
