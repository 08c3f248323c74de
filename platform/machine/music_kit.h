#pragma once
// The music kit: plays a Scream Tracker 3 module image held in conventional
// memory in the background, beside the program, the way the DOS kit played
// it from the timer interrupt. The program calls init, play, fade out and
// deinit; the player runs on the front end's sound output.
#include <cstdint>

namespace gp58::musickit {

// The image's global volume, 0 to 64, lowered by FadeOut.
constexpr uint16_t kGlobalVolumeOffset = 0x30;

// Selects the sound device: 0 when the machine has one, 0xFFFF when it has
// none (the module is played all the same, to no one).
uint16_t Init();
// Starts the module image that begins at the first byte of the DOS memory
// block at `segment`; it plays on by itself until Deinit. The kit reads the
// image from memory, never from a file.
void Play(uint16_t segment);
// Lowers the image's global-volume byte by 1 per vertical retrace until it
// is 0, and returns only then: the music has faded to silence.
void FadeOut(uint16_t segment);
// Stops playing; the kit no longer touches the image.
void Deinit();

// Whether the kit can play the image in the block at `segment`: a module
// the player does not take is refused before it is played.
bool CanPlay(uint16_t segment);

}  // namespace gp58::musickit
