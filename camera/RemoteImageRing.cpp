/*
 * Keeps a ring of kSlots named image slots, each with two int values and a file under the folder.
 * Add steps the ring, may raise the new name, and deletes the file of the slot it overwrites.
 * GetCurrent reads back the newest slot. GetEncoderClsid separately looks up a Qt image writer
 * format by MIME type.
 */
#include "camera/RemoteImageRing.h"

#include <QByteArray>
#include <QImageWriter>
#include <filesystem>
#include <system_error>

CRemoteImageRing::CRemoteImageRing() = default;

void CRemoteImageRing::SetFolder(const std::string& folder) {
    m_folder = folder.substr(0, 256);
}

std::string CRemoteImageRing::GetCurrent(int& first, int& second) const {
    if (m_current < 0 || !m_slots[static_cast<std::size_t>(m_current)].used)
        return {};
    const Slot& slot = m_slots[static_cast<std::size_t>(m_current)];
    first = slot.first;
    second = slot.second;
    return slot.name;
}

std::string CRemoteImageRing::RaiseName(const std::string& name) {
    if (name.empty())
        return "0";
    std::string raised = name;
    char& last = raised.back();
    if (last == '9')
        last = 'a';
    else if (last == 'z')
        last = 'A';
    else if (last == 'Z')
        raised += '0';
    else
        ++last;
    return raised;
}

int CRemoteImageRing::Add(std::string& name, int first, int second) {
    // m_current starts at -1, so the first Add fills slot 0, then 1, 2 and so on; after slot 119
    // it wraps back to 0.
    m_current = (m_current + 1) % kSlots;
    m_previous = m_current == 0 ? kSlots - 1 : m_current - 1;
    const Slot& previous = m_slots[static_cast<std::size_t>(m_previous)];
    // This is a prefix test: the previous name only has to begin with name. After "img9", a new
    // "img" becomes "imga", and an empty name matches any used slot.
    if (previous.used && previous.name.compare(0, name.size(), name) == 0)
        name = RaiseName(previous.name);
    Slot& slot = m_slots[static_cast<std::size_t>(m_current)];
    // A reused slot's file goes, unless the new picture takes that very name: it replaces the file
    // whole, and a viewer fetching the old one meanwhile finds it still there.
    if (slot.used && slot.name != name) {
        std::error_code ignored; // a file already gone changes nothing
        std::filesystem::remove(m_folder + slot.name + ".jpg", ignored);
    }
    slot.name = name;
    slot.first = first;
    slot.second = second;
    slot.used = true;
    return m_current;
}

int GetEncoderClsid(const std::string& mimeType, std::string& encoder) {
    const QList<QByteArray> types = QImageWriter::supportedMimeTypes();
    for (int i = 0; i < types.size(); ++i) {
        if (types[i].toStdString() != mimeType)
            continue;
        const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(types[i]);
        if (formats.isEmpty())
            return -1;
        // Only the first format Qt lists for the type is given back, and the answer is the type's
        // index in supportedMimeTypes.
        encoder = formats.front().toStdString();
        return i;
    }
    return -1;
}
