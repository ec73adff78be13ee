#pragma once
// Result codes of the sound layer. 0 is success; the small positive codes keep the values
// the program's messages were written for (4: the device is busy). Errors reported by
// PortAudio are passed on as PortAudio's own (negative) error numbers.

#include <string>

namespace kv {

using SoundResult = int;

inline constexpr SoundResult kSoundOk = 0;
inline constexpr SoundResult kSoundError = 1;            // unspecified failure
inline constexpr SoundResult kSoundBadDevice = 2;        // no such device, or device closed
inline constexpr SoundResult kSoundBusy = 4;             // already allocated by someone else
inline constexpr SoundResult kSoundInvalidHandle = 5;    // the stream is not open
inline constexpr SoundResult kSoundDeviceLost = 6;       // the device stopped answering
inline constexpr SoundResult kSoundNoMemory = 7;
inline constexpr SoundResult kSoundBadFormat = 32;       // format refused by the device
inline constexpr SoundResult kSoundStillPlaying = 33;    // buffers are still queued
inline constexpr SoundResult kSoundUnprepared = 34;      // header not prepared

// The text for a result: our own texts for the codes above, PortAudio's text for its codes.
std::string soundErrorText(SoundResult result);

} // namespace kv
