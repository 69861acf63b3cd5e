#pragma once
// CHostCell: the panel's camera cell as camera-host plays it. Its window is the camera's parent
// ("ph="): it answers the camera's records as a cell does (100 to a rights request, 1 to codes 0,
// 3, 9, 17 and 18, 0 to anything else, or 0 to everything when told to), shows the camera's display
// window inside itself (X11), logs every record with the process that really sent it, answers a
// rights request with an event by its mode, and carries out the control requests of
// `camera-host ctl`. GUI thread only.

#include "outside/camerahost/PanelObjects.h"
#include "platform/EmbeddedWindow.h"
#include "platform/MessageWindow.h"
#include "platform/NamedMapping.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace camerahost {

// What follows a rights request: the granted or the refused event, neither (the test sets one
// later), or the answer 1 of a panel that knows no rights.
enum class RightsMode { Grant, Refuse, None, One };
bool ParseRightsMode(const std::string& text, RightsMode& mode);

// The black area that the camera's display window fills.
class CCellArea : public QWidget {
public:
    explicit CCellArea(QWidget* parent);
    platform::CEmbeddedWindow embedded;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class CHostCell {
public:
    CHostCell(QWidget* top, CCellArea* area, std::string camera, CPanelObjects& objects);
    ~CHostCell();

    // Makes the window and names it (and, later, the camera's window) for `camera-host ctl`.
    bool Attach();
    HWND Id() const { return m_window.Id(); }

    void SetAnswerZero(bool zero) { m_answerZero = zero; }
    void SetRightsMode(RightsMode mode) { m_rightsMode = mode; }
    // The camera process, whose records are the only ones this cell embeds windows for.
    void SetCameraPid(std::int32_t pid) { m_cameraPid = pid; }
    // Called when a control request asks for the cell to go.
    void OnDestroyRequest(std::function<void()> destroy) { m_destroy = std::move(destroy); }

    // Hands the embedded window back and lets the window id go (the camera's parent watch sees it).
    void Release();

private:
    LRESULT Procedure(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnRecord(WPARAM wParam, const COPYDATASTRUCT& data);
    LRESULT OnControl(const COPYDATASTRUCT& data);
    // Sends a record to the camera's window with the cell's time-out for that code.
    LRESULT SendToCamera(int code, const std::string& argument);
    void Publish();
    // Lets the relations mutex go when "hold" took it; false when it was not held.
    bool ReleaseHold();

    QWidget* m_top;
    CCellArea* m_area;
    std::string m_camera;
    CPanelObjects& m_objects;
    platform::CMessageWindow m_window;
    platform::CNamedMapping m_directory;
    HWND m_cameraWindow = 0;
    std::int32_t m_cameraPid = 0;
    bool m_answerZero = false;
    RightsMode m_rightsMode = RightsMode::Grant;
    std::function<void()> m_destroy;
    bool m_holding = false; // the relations mutex, by "hold"
};

// The record of one code as the cell sends it: the code, the tag, and the argument (code 16: a
// window id in the first four bytes; others: the text).
std::vector<char> MakeRecord(int code, const std::string& argument, HWND cellWindow);
// The time-out the panel's cell sends a code with.
UINT RecordTimeoutMs(int code);

} // namespace camerahost
