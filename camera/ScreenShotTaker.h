#pragma once
// CScreenShotTaker: the named block through which another program of this user reads the camera's
// current frame: the 40-byte bitmap header, then the pixel rows, nothing else. The block is
// owner-only. Its size is chosen at the open; an existing block smaller than that cannot be opened.

#include "platform/NamedMapping.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <string>

class CScreenShotTaker {
public:
    // The name's suffix after the instance name, and the smallest block: header, 1024 x 768 pixels
    // of 3 bytes and 4 bytes more.
    static constexpr const char* kNameSuffix = "8A58EE48-A1B8-4f25-AE6C-AE7F8877640A";
    static constexpr std::size_t kMinimumSize = 2359340;

    CScreenShotTaker() = default;
    virtual ~CScreenShotTaker() { Close(); }
    CScreenShotTaker(const CScreenShotTaker&) = delete;
    CScreenShotTaker& operator=(const CScreenShotTaker&) = delete;

    // Closes, then creates or opens the block "<prefix><suffix>" of size bytes. The window is not
    // used.
    BOOL Create(const std::string& prefix, HWND window, std::size_t size);
    BOOL Close();
    BYTE* GetView() const { return static_cast<BYTE*>(m_mapping.Data()); }
    std::size_t GetSize() const { return m_mapping.Size(); }

    // The size an open asks for with frames of this size.
    static std::size_t BlockSizeFor(int width, int height);

private:
    platform::CNamedMapping m_mapping;
};
