/*
 * Implements IMixer over ALSA and supplies the factory that CreateMixer uses. CAlsaMixer lists the
 * card indices once when it is built, maps a device number to a position in that list, and opens
 * the card through the simple-mixer address "hw:<index>". The volume calls look up the line's
 * element on the open mixer each time, and they fail without an open card. While a CMixerOverride
 * lives, the factory it installed under a lock replaces CAlsaMixer in CreateMixer.
 */
#include "platform/Mixer.h"

#include <alsa/asoundlib.h>

#include <mutex>
#include <vector>

namespace platform {

namespace {

std::mutex g_factoryLock;
std::function<std::unique_ptr<IMixer>()> g_factory;

// The cards of the machine by their index, read once per mixer object.
std::vector<int> CardIndices() {
    std::vector<int> cards;
    int card = -1;
    // snd_card_next starts from -1 and yields -1 after the last card, and a nonzero return also
    // ends the loop with the cards found so far. For cards 0 and 2 the list is {0, 2}, so device 1
    // is card 2.
    while (snd_card_next(&card) == 0 && card >= 0)
        cards.push_back(card);
    return cards;
}

class CAlsaMixer : public IMixer {
public:
    CAlsaMixer() : m_cards(CardIndices()) {}
    ~CAlsaMixer() override { Close(); }

    int GetDeviceCount() override { return static_cast<int>(m_cards.size()); }

    std::string GetProductName(int device) override {
        if (device < 0 || device >= GetDeviceCount())
            return {};
        char* name = nullptr;
        if (snd_card_get_name(m_cards[static_cast<std::size_t>(device)], &name) != 0 || !name)
            return {};
        std::string text(name);
        // ALSA allocates the name string, so it is freed here once it has been copied.
        free(name);
        return text;
    }

    bool Open(int device) override {
        // Closing first means a failed Open leaves the object closed rather than still on the
        // previous card.
        Close();
        if (device < 0 || device >= GetDeviceCount())
            return false;
        const std::string address = "hw:" + std::to_string(m_cards[static_cast<std::size_t>(device)]);
        snd_mixer_t* mixer = nullptr;
        if (snd_mixer_open(&mixer, 0) != 0)
            return false;
        if (snd_mixer_attach(mixer, address.c_str()) != 0 ||
            snd_mixer_selem_register(mixer, nullptr, nullptr) != 0 || snd_mixer_load(mixer) != 0) {
            // Any failure after snd_mixer_open closes the handle, so m_mixer is set only for a
            // fully loaded mixer.
            snd_mixer_close(mixer);
            return false;
        }
        m_mixer = mixer;
        return true;
    }

    void Close() override {
        if (m_mixer)
            snd_mixer_close(m_mixer);
        m_mixer = nullptr;
    }

    bool IsOpen() const override { return m_mixer != nullptr; }

    bool GetVolumeControl(MixerLine line, long& minimum, long& maximum) override {
        snd_mixer_elem_t* element = Element(line);
        if (!element)
            return false;
        const int result = line == MixerLine::Master
                               ? snd_mixer_selem_get_playback_volume_range(element, &minimum, &maximum)
                               : snd_mixer_selem_get_capture_volume_range(element, &minimum, &maximum);
        return result == 0;
    }

    bool GetValue(MixerLine line, long& value) override {
        snd_mixer_elem_t* element = Element(line);
        if (!element)
            return false;
        // Changes made by other programs since the last look.
        snd_mixer_handle_events(m_mixer);
        // This reads only the front-left channel, while SetValue writes every channel.
        const int result =
            line == MixerLine::Master
                ? snd_mixer_selem_get_playback_volume(element, SND_MIXER_SCHN_FRONT_LEFT, &value)
                : snd_mixer_selem_get_capture_volume(element, SND_MIXER_SCHN_FRONT_LEFT, &value);
        return result == 0;
    }

    bool SetValue(MixerLine line, long value) override {
        snd_mixer_elem_t* element = Element(line);
        if (!element)
            return false;
        const int result = line == MixerLine::Master ? snd_mixer_selem_set_playback_volume_all(element, value)
                                                     : snd_mixer_selem_set_capture_volume_all(element, value);
        return result == 0;
    }

private:
    snd_mixer_elem_t* Find(const char* name, bool capture) {
        snd_mixer_selem_id_t* id = nullptr;
        // The alloca storage lasts until this method returns, which covers the find below.
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_index(id, 0);
        snd_mixer_selem_id_set_name(id, name);
        snd_mixer_elem_t* element = snd_mixer_find_selem(m_mixer, id);
        if (!element)
            return nullptr;
        const bool has = capture ? snd_mixer_selem_has_capture_volume(element) != 0
                                 : snd_mixer_selem_has_playback_volume(element) != 0;
        return has ? element : nullptr;
    }

    snd_mixer_elem_t* Element(MixerLine line) {
        if (!m_mixer)
            return nullptr;
        if (line == MixerLine::Master)
            return Find("Master", false);
        // The microphone falls back to "Mic" when "Capture" is missing or has no capture volume.
        if (snd_mixer_elem_t* capture = Find("Capture", true))
            return capture;
        return Find("Mic", true);
    }

    std::vector<int> m_cards;
    snd_mixer_t* m_mixer = nullptr;
};

} // namespace

std::unique_ptr<IMixer> CreateMixer() {
    {
        std::lock_guard guard(g_factoryLock);
        // The factory runs while the lock is held, so an override cannot be removed in the middle
        // of the call.
        if (g_factory)
            return g_factory();
    }
    return std::make_unique<CAlsaMixer>();
}

CMixerOverride::CMixerOverride(std::function<std::unique_ptr<IMixer>()> factory) {
    std::lock_guard guard(g_factoryLock);
    g_factory = std::move(factory);
}

CMixerOverride::~CMixerOverride() {
    std::lock_guard guard(g_factoryLock);
    // Destruction clears whatever factory is installed, including one set by a later override.
    g_factory = nullptr;
}

} // namespace platform
