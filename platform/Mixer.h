#pragma once
// Sound mixers (the waveform-audio mixer functions): the sound cards, each by its product name, and
// on one open card the two volumes the clip dialogs move, the master volume and the microphone
// (capture) level. Over ALSA the master is the simple control "Master" with a playback volume; the
// microphone is the first of "Capture" and "Mic" with a capture volume. A card without either has no
// such line. Changes made elsewhere are not announced: a user polls GetValue.
//
// One object holds at most one open card; Open closes the card it held first, and the destructor
// closes it. Tests install a factory of their own (CFakeMixer) with CMixerOverride.

#include <functional>
#include <memory>
#include <string>

namespace platform {

enum class MixerLine { Master, Microphone };

class IMixer {
public:
    virtual ~IMixer() = default;

    virtual int GetDeviceCount() = 0;
    // Empty for a device that does not exist.
    virtual std::string GetProductName(int device) = 0;
    virtual bool Open(int device) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // The volume control of a line of the open card: false without a card, the line or a volume.
    virtual bool GetVolumeControl(MixerLine line, long& minimum, long& maximum) = 0;
    virtual bool GetValue(MixerLine line, long& value) = 0;
    virtual bool SetValue(MixerLine line, long value) = 0;
};

// The machine's mixers, or what a CMixerOverride installed.
std::unique_ptr<IMixer> CreateMixer();

// While it lives, CreateMixer answers with what the factory makes.
class CMixerOverride {
public:
    explicit CMixerOverride(std::function<std::unique_ptr<IMixer>()> factory);
    ~CMixerOverride();
    CMixerOverride(const CMixerOverride&) = delete;
    CMixerOverride& operator=(const CMixerOverride&) = delete;
};

} // namespace platform
