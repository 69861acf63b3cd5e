/*
 * Runs the cell's side of the message traffic. Procedure takes each WM_COPYDATA and splits it by
 * dwData: control requests from `ctl` go to OnControl, and everything else is a camera record for
 * OnRecord. Attach makes the window and a named directory of two int32 ids, the cell window and
 * the camera window. RunControl reads that directory, and Publish rewrites it once the camera
 * process greets. Records sent to the camera are built by MakeRecord and carry the per-code
 * time-out of RecordTimeoutMs. Rights answers set the panel's events on a later turn of the event
 * loop.
 */
#include "outside/camerahost/HostCell.h"

#include "outside/camerahost/HostRecord.h"
#include "platform/Messages.h"

#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace camerahost {

namespace {

// Stops at the first zero byte or at size, whichever comes first. Control bytes, quotes and
// backslashes become \xHH, so a tab prints as \x09 and the logged text stays on one quoted line.
std::string Printable(const char* text, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size && text[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == '"' || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Reads only up to the first zero byte within size and splits on tabs, which is how RunControl
// joins its arguments. So "send\t16\thost" gives three words, and empty text gives none.
std::vector<std::string> Words(const char* bytes, std::size_t size) {
    std::vector<std::string> words;
    std::istringstream in(std::string(bytes, strnlen(bytes, size)));
    for (std::string word; std::getline(in, word, '\t');)
        words.push_back(word);
    return words;
}

// These names are the words accepted by --rights and by `ctl rights`, and the words printed after
// a rights answer.
const char* ModeName(RightsMode mode) {
    switch (mode) {
    case RightsMode::Grant:
        return "grant";
    case RightsMode::Refuse:
        return "refuse";
    case RightsMode::None:
        return "none";
    case RightsMode::One:
        return "one";
    }
    return "";
}

} // namespace

// Unknown text leaves mode as it was and returns false.
bool ParseRightsMode(const std::string& text, RightsMode& mode) {
    for (RightsMode m : {RightsMode::Grant, RightsMode::Refuse, RightsMode::None, RightsMode::One}) {
        if (text == ModeName(m)) {
            mode = m;
            return true;
        }
    }
    return false;
}

CCellArea::CCellArea(QWidget* parent) : QWidget(parent) {
    setMinimumSize(352, 288);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
}

// Keeps the embedded camera window filling the area whenever the area changes size.
void CCellArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (embedded.IsEmbedded())
        embedded.Fit(rect());
}

UINT RecordTimeoutMs(int code) {
    const bool quick =
        code == PanelCodeValue(PanelCode::Settings) || code == PanelCodeValue(PanelCode::ResetFullScreen);
    return quick ? 100 : 500;
}

// Builds a zero-filled record of kRecordBytes. The code sits in the first four bytes in native
// order and the tag at kTagOffset. The text is cut to kTextBytes - 1 bytes, so at least one zero
// byte stays in the text field.
std::vector<char> MakeRecord(int code, const std::string& argument, HWND cellWindow) {
    std::vector<char> record(kRecordBytes, 0);
    const std::int32_t value = code;
    std::memcpy(record.data(), &value, sizeof value);
    std::memcpy(record.data() + kTagOffset, kTag, std::strlen(kTag));
    if (code == PanelCodeValue(PanelCode::Settings)) {
        // The owner of the settings sheet: "host" is the cell itself, a number any window, none 0.
        const std::int32_t owner =
            argument == "host" ? static_cast<std::int32_t>(cellWindow) : std::atoi(argument.c_str());
        std::memcpy(record.data() + kTextOffset, &owner, sizeof owner);
    } else {
        std::memcpy(record.data() + kTextOffset, argument.data(), std::min(argument.size(), kTextBytes - 1));
    }
    return record;
}

CHostCell::CHostCell(QWidget* top, CCellArea* area, std::string camera, CPanelObjects& objects)
    : m_top(top), m_area(area), m_camera(std::move(camera)), m_objects(objects) {}

CHostCell::~CHostCell() {
    Release();
}

// The directory is published at once, so `ctl` can find the cell before the camera greets. Until
// then the camera slot holds 0.
bool CHostCell::Attach() {
    if (!m_window.Attach(m_top, [this](UINT message, WPARAM wParam, LPARAM lParam) {
            return Procedure(message, wParam, lParam);
        }))
        return false;
    if (m_directory.Create(HostDirectoryName(m_camera), 2 * sizeof(std::int32_t)) != ERROR_SUCCESS)
        return false;
    Publish();
    return true;
}

// Called after Attach and after each greeting from the camera process, so the directory always
// holds the current pair.
void CHostCell::Publish() {
    if (!m_directory.IsOpen())
        return;
    const std::int32_t ids[2] = {static_cast<std::int32_t>(m_window.Id()),
                                 static_cast<std::int32_t>(m_cameraWindow)};
    std::memcpy(m_directory.Data(), ids, sizeof ids);
}

// The embedded window is handed back before the cell window goes, and the directory is closed
// last. After that, `ctl` no longer finds this host.
void CHostCell::Release() {
    m_area->embedded.Release();
    m_window.Detach();
    m_directory.Close();
}

LRESULT CHostCell::Procedure(UINT message, WPARAM wParam, LPARAM lParam) {
    // Any other message is answered 0 without logging.
    if (message != WM_COPYDATA)
        return 0;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!data || !data->lpData)
        return 0;
    if (data->dwData == kControlData)
        return OnControl(*data);
    return OnRecord(wParam, *data);
}

LRESULT CHostCell::OnRecord(WPARAM wParam, const COPYDATASTRUCT& data) {
    // Records too short to hold a code and tag are dropped unlogged. Longer ones are logged even
    // in answer-zero mode, with the text cut at kRecordBytes.
    if (data.cbData < kTextOffset)
        return 0;
    const char* bytes = static_cast<const char*>(data.lpData);
    std::int32_t code = 0;
    std::memcpy(&code, bytes, sizeof code);
    const std::size_t textSize = std::min<std::size_t>(data.cbData, kRecordBytes) - kTextOffset;
    const std::int32_t sender = platform::MessageSenderPid();
    Say("record code " + std::to_string(code) + " text \"" + Printable(bytes + kTextOffset, textSize) +
        "\" pid " + std::to_string(sender) + " from " + std::to_string(static_cast<HWND>(wParam)));
    // A tag field with no zero byte within kTagBytes is refused before strcmp, so the compare
    // stays inside the field.
    if (m_answerZero || strnlen(bytes + kTagOffset, kTagBytes) == kTagBytes ||
        std::strcmp(bytes + kTagOffset, kTag) != 0)
        return 0;
    switch (static_cast<PanelCode>(code)) {
    // The text is the display window's decimal id, and it is refused unless that window belongs to
    // the sending process. Only a greeting from the camera pid changes the window that `send` and
    // the directory use.
    case PanelCode::Greeting: {
        // The camera's display window, by its id; it must belong to the process that sent it.
        const HWND video =
            std::atoi(std::string(bytes + kTextOffset, strnlen(bytes + kTextOffset, textSize)).c_str());
        if (platform::GetWindowProcessId(video) != sender)
            return 0;
        if (sender == m_cameraPid) {
            m_cameraWindow = static_cast<HWND>(wParam);
            Publish();
        }
        const std::uint32_t native = platform::GetWindowNativeId(video);
        if (!native)
            Say("not embedded: the window has no native id");
        else if (m_area->embedded.Embed(m_area, native, m_area->rect()))
            Say("embedded " + std::to_string(native));
        else
            Say("not embedded: " + m_area->embedded.ErrorText());
        return 1;
    }
    case PanelCode::Rights: {
        // One answers 1 at once and sets no event. The other modes answer kRightsAccepted now and
        // act after this reply returns. None only logs.
        if (m_rightsMode == RightsMode::One)
            return 1;
        // The panel checks the rights after it answered, as its main window does with a posted request.
        const RightsMode mode = m_rightsMode;
        QTimer::singleShot(0, m_top, [this, mode] {
            if (mode == RightsMode::Grant)
                m_objects.Granted().Set();
            else if (mode == RightsMode::Refuse)
                m_objects.Refused().Set();
            Say(std::string("rights ") + ModeName(mode));
        });
        return kRightsAccepted;
    }
    // These codes are answered 1 with nothing else done.
    case PanelCode::Port:
    case PanelCode::Focus:
    case PanelCode::ZoomUsable:
    case PanelCode::FullScreen:
        return 1;
    default:
        return 0;
    }
}

// The record names the cell window in wParam. A failed or timed-out send returns kNoReply, which
// is kept apart from any value the camera answers.
LRESULT CHostCell::SendToCamera(int code, const std::string& argument) {
    std::vector<char> record = MakeRecord(code, argument, m_window.Id());
    COPYDATASTRUCT data{kRecordData, static_cast<DWORD>(record.size()), record.data()};
    DWORD_PTR result = 0;
    if (!platform::SendMessageTimeout(m_cameraWindow, WM_COPYDATA, static_cast<WPARAM>(m_window.Id()),
                                      reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, RecordTimeoutMs(code),
                                      &result))
        return kNoReply;
    return static_cast<LRESULT>(result);
}

// Every command answers 1 or 0, except send, whose answer is the camera's reply or kNoReply.
LRESULT CHostCell::OnControl(const COPYDATASTRUCT& data) {
    const std::vector<std::string> words = Words(static_cast<const char*>(data.lpData), data.cbData);
    if (words.empty())
        return 0;
    const std::string& command = words[0];
    const std::string first = words.size() > 1 ? words[1] : std::string();
    const std::string second = words.size() > 2 ? words[2] : std::string();
    Say("control " + command + (first.empty() ? "" : " " + first) + (second.empty() ? "" : " " + second));
    if (command == "send" && !first.empty()) {
        // Before a greeting the camera window is 0, so nothing is sent.
        if (!platform::IsWindow(m_cameraWindow))
            return kNoReply;
        return SendToCamera(std::atoi(first.c_str()), second);
    }
    if (command == "rights") {
        RightsMode mode;
        if (!ParseRightsMode(first, mode))
            return 0;
        m_rightsMode = mode;
        return 1;
    }
    if (command == "event") {
        if (first == "granted")
            return m_objects.Granted().Set() ? 1 : 0;
        if (first == "refused")
            return m_objects.Refused().Set() ? 1 : 0;
        return 0;
    }
    if (command == "relations")
        return m_objects.UpdateRelations(ParseRelations(first)) ? 1 : 0;
    if (command == "status")
        return m_objects.SetStatus(first, static_cast<BYTE>(std::atoi(second.c_str()))) ? 1 : 0;
    if (command == "flag")
        return m_objects.SetLowFlag(first, static_cast<BYTE>(std::atoi(second.c_str()))) ? 1 : 0;
    if (command == "hold") {
        // Held on this thread, which owns it, until the time is up, or without a time until "release".
        if (m_holding || !m_objects.HoldRelations())
            return 0;
        m_holding = true;
        const int ms = std::atoi(first.c_str());
        if (ms > 0)
            QTimer::singleShot(ms, m_top, [this] { ReleaseHold(); });
        return 1;
    }
    if (command == "release")
        return ReleaseHold() ? 1 : 0;
    // Deferred, so the reply reaches `ctl` before the application quits.
    if (command == "destroy") {
        if (m_destroy)
            QTimer::singleShot(0, m_top, m_destroy);
        return 1;
    }
    return 0;
}

// Clears the flag before letting the mutex go, so a timer that fires after a "release" finds
// nothing held and does nothing.
bool CHostCell::ReleaseHold() {
    if (!m_holding)
        return false;
    m_holding = false;
    m_objects.ReleaseRelations();
    return true;
}

} // namespace camerahost
