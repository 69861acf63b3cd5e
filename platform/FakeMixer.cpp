/*
 * Test mixers over a shared CFakeMixerCards: every CFakeMixer made by FakeMixerFactory reads and
 * writes the same cards and appends to the same log under the cards' m_lock, while each mixer
 * keeps only the index it has open.
 */
#include "platform/FakeMixer.h"

namespace platform {

namespace {

const char* LineName(MixerLine line) {
    return line == MixerLine::Master ? "master" : "microphone";
}

} // namespace

std::vector<std::string> CFakeMixerCards::Log() const {
    std::lock_guard guard(m_lock);
    return m_log;
}

// at throws std::out_of_range for a device outside the list.
FakeMixerCard CFakeMixerCards::Card(int device) const {
    std::lock_guard guard(m_lock);
    return m_cards.at(static_cast<std::size_t>(device));
}

void CFakeMixerCards::SetLevel(int device, MixerLine line, long value) {
    std::lock_guard guard(m_lock);
    FakeMixerCard& card = m_cards.at(static_cast<std::size_t>(device));
    (line == MixerLine::Master ? card.master : card.microphoneLevel) = value;
}

// Each call makes a new mixer, and all of them share the same cards.
std::function<std::unique_ptr<IMixer>()> FakeMixerFactory(std::shared_ptr<CFakeMixerCards> cards) {
    return [cards] { return std::make_unique<CFakeMixer>(cards); };
}

int CFakeMixer::GetDeviceCount() {
    std::lock_guard guard(m_cards->m_lock);
    return static_cast<int>(m_cards->m_cards.size());
}

std::string CFakeMixer::GetProductName(int device) {
    std::lock_guard guard(m_cards->m_lock);
    if (device < 0 || device >= static_cast<int>(m_cards->m_cards.size()))
        return {};
    return m_cards->m_cards[static_cast<std::size_t>(device)].name;
}

bool CFakeMixer::Open(int device) {
    // Called before taking the lock because Close takes m_lock itself and std::mutex is not
    // recursive; reopening logs "close" and then "open".
    Close();
    std::lock_guard guard(m_cards->m_lock);
    if (device < 0 || device >= static_cast<int>(m_cards->m_cards.size()))
        return false;
    m_open = device;
    m_cards->m_log.push_back("open " + std::to_string(device));
    return true;
}

void CFakeMixer::Close() {
    if (m_open < 0)
        return;
    std::lock_guard guard(m_cards->m_lock);
    m_cards->m_log.push_back("close " + std::to_string(m_open));
    m_open = -1;
}

// Takes no lock; each caller here already holds m_lock.
bool CFakeMixer::HasLine(MixerLine line) const {
    if (m_open < 0)
        return false;
    // Master exists on every open card; the microphone line exists only when the card has one.
    return line == MixerLine::Master || m_cards->m_cards[static_cast<std::size_t>(m_open)].microphone;
}

bool CFakeMixer::GetVolumeControl(MixerLine line, long& minimum, long& maximum) {
    std::lock_guard guard(m_cards->m_lock);
    if (!HasLine(line))
        return false;
    minimum = 0;
    maximum = kMaximum;
    return true;
}

bool CFakeMixer::GetValue(MixerLine line, long& value) {
    std::lock_guard guard(m_cards->m_lock);
    if (!HasLine(line))
        return false;
    const FakeMixerCard& card = m_cards->m_cards[static_cast<std::size_t>(m_open)];
    value = line == MixerLine::Master ? card.master : card.microphoneLevel;
    return true;
}

bool CFakeMixer::SetValue(MixerLine line, long value) {
    std::lock_guard guard(m_cards->m_lock);
    if (!HasLine(line))
        return false;
    FakeMixerCard& card = m_cards->m_cards[static_cast<std::size_t>(m_open)];
    (line == MixerLine::Master ? card.master : card.microphoneLevel) = value;
    // For example, "set 1 master 70"; reads log nothing.
    m_cards->m_log.push_back("set " + std::to_string(m_open) + " " + LineName(line) + " " +
                             std::to_string(value));
    return true;
}

} // namespace platform
