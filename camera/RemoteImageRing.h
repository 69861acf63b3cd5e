#pragma once
// CRemoteImageRing: the last 120 live images written for remote viewers (files "<folder><name>.jpg"),
// each with the head position it was taken at. A new name equal to the newest one is raised by one
// character, so two images never share a file; the file of a reused slot is deleted (unless the
// new image takes its very name and replaces it), so at most 120 exist. Used on the GUI thread only (the
// image requests), hence no lock.

#include <array>
#include <string>

class CRemoteImageRing {
public:
    static constexpr int kSlots = 120;

    CRemoteImageRing();
    // The folder of the image files, ending in a separator (at most 256 characters are kept).
    void SetFolder(const std::string& folder);
    // The newest name with its two values; "" (values unchanged) while the ring is empty.
    std::string GetCurrent(int& first, int& second) const;
    // Stores a new slot and answers its index; name may come back raised (see above).
    int Add(std::string& name, int first, int second);

    // "9" -> "a", "z" -> "A", "Z" -> "Z0", any other last character + 1.
    static std::string RaiseName(const std::string& name);

private:
    struct Slot {
        std::string name;
        int first = 0;
        int second = 0;
        bool used = false;
    };
    std::array<Slot, kSlots> m_slots;
    int m_current = -1;
    int m_previous = -1;
    std::string m_folder;
};

// The index of the image encoder for mimeType (such as "image/jpeg") among ours, with its format
// name in encoder; -1 (encoder unchanged) when there is none.
int GetEncoderClsid(const std::string& mimeType, std::string& encoder);
