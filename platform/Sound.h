#pragma once
// Sounds over ALSA (PlaySound with SND_FILENAME or SND_RESOURCE, SND_SYNC or SND_ASYNC, and
// MessageBeep): PCM WAV files of 8, 16, 24 or 32 bits, and the suite's built-in sounds, played on
// the device named by $CORVANTA_SOUND_DEVICE (default "default"). An asynchronous sound replaces the
// one that plays. Without a sound device every call fails at once; nothing waits for a device.

#include "platform/WinTypes.h"

#include <string>

namespace platform {

// Built-in sounds: the camera's shutter, its default alarm, and the chime of a remote user who asks
// to talk or writes on the message board (8-bit mono, 22050 Hz, 1.1 s).
inline constexpr int kSoundShutter = 761;
inline constexpr int kSoundAlarm = 943;
inline constexpr int kSoundRemoteRequest = 840;

// True when the sound was played to its end (synchronous) or has started (asynchronous); false
// for a file that cannot be read or is not a PCM WAV file, an unknown resource, or no device.
// Waits: a synchronous sound for its length, and at most 2 s more for a device that stops taking
// data.
bool PlaySoundFile(const std::string& path, bool async);
bool PlaySoundResource(int id, bool async);
// Stops an asynchronous sound (PlaySound with a null name).
void StopSound();
// A short beep, asynchronous. The type (MB_OK, MB_ICONHAND ...) is accepted and not told apart.
bool MessageBeep(UINT type);

} // namespace platform
