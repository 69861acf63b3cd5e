#pragma once
// A mixer for tests: the cards it is given (a name, whether they have a microphone line, the two
// volumes), every open, close and value set in one log, shared by every CFakeMixer made on the same
// cards, so a test sees what a dialog did after the dialog went.

#include "platform/Mixer.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct FakeMixerCard {
    std::string name;
    bool microphone = true;
    long master = 50;
    long microphoneLevel = 30;
};

class CFakeMixerCards {
public:
    explicit CFakeMixerCards(std::vector<FakeMixerCard> cards) : m_cards(std::move(cards)) {}

    // "open 1", "close 1", "set 1 master 70", "set 2 microphone 5".
    std::vector<std::string> Log() const;
    FakeMixerCard Card(int device) const;
    // A change made elsewhere, as another program would.
    void SetLevel(int device, MixerLine line, long value);

private:
    friend class CFakeMixer;
    mutable std::mutex m_lock;
    std::vector<FakeMixerCard> m_cards;
    std::vector<std::string> m_log;
};

class CFakeMixer : public IMixer {
public:
    explicit CFakeMixer(std::shared_ptr<CFakeMixerCards> cards) : m_cards(std::move(cards)) {}
    ~CFakeMixer() override { Close(); }

    int GetDeviceCount() override;
    std::string GetProductName(int device) override;
    bool Open(int device) override;
    void Close() override;
    bool IsOpen() const override { return m_open >= 0; }
    bool GetVolumeControl(MixerLine line, long& minimum, long& maximum) override;
    bool GetValue(MixerLine line, long& value) override;
    bool SetValue(MixerLine line, long value) override;

    static constexpr long kMaximum = 100;

private:
    bool HasLine(MixerLine line) const;
    std::shared_ptr<CFakeMixerCards> m_cards;
    int m_open = -1;
};

// A CreateMixer factory over these cards.
std::function<std::unique_ptr<IMixer>()> FakeMixerFactory(std::shared_ptr<CFakeMixerCards> cards);

} // namespace platform
