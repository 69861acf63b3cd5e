/*
 * Builds and runs the settings sheet. A fixed table maps each page class to its caption and icon,
 * AddPage makes pages from it, and lookups by class walk the pages the sheet holds. DoModal
 * records each run, then returns a recorded answer without showing anything, lets a test runner
 * drive the shown sheet, or runs the modal loop. g_requests, g_answer and g_runner are shared by
 * every sheet in the process and are read and written only under g_lock. Apply works on the active
 * page only, and navigating sets the Apply button from that page's own modified flag.
 */
#include "settings/SettingsTreePropSheet.h"

#include "platform/ForeignOwner.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "settings/SettingsHardwareCamera.h"
#include "settings/SettingsHardwareSysteminfoSystem.h"
#include "settings/SettingsHardwareTiltrax.h"
#include "settings/SettingsHardwareZoomsource.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsRemoteAccess.h"
#include "settings/SettingsRemoteAccessLiveCams.h"
#include "settings/SettingsSurveillanceAlarmsEmail.h"
#include "settings/SettingsSurveillanceAlarmsFTP.h"
#include "settings/SettingsSurveillanceAlarmsPager.h"
#include "settings/SettingsSurveillanceAlarmsSound.h"
#include "settings/SettingsSurveillanceCapture.h"
#include "settings/SettingsSurveillanceGuardTour.h"
#include "settings/SettingsSurveillanceMotion.h"
#include "settings/SettingsTreePropPage.h"

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <mutex>

namespace {

// Guards the three globals below.
std::mutex g_lock;
std::vector<SettingsSheetRequest> g_requests;
// 0 means runs show the sheet; any other value answers them unseen.
int g_answer = 0;
CSettingsTreePropSheet::Runner g_runner;

// One tree entry: the class that builds it, its "::"-separated tree caption, and the image index
// PageIcon colours.
struct PageRow {
    const CRuntimeClass* pageClass;
    const char* caption;
    int icon;
};

// The pages in the order of the tree.
const PageRow kPages[] = {
    {RUNTIME_CLASS(CSettingsTreePropPage), "Surveillance", 8},
    {RUNTIME_CLASS(CSettingsSurveillanceMotion), "Surveillance::Motion", 4},
    {RUNTIME_CLASS(CSettingsSurveillanceCapture), "Surveillance::Capture", 6},
    {RUNTIME_CLASS(CSettingsSurveillanceAlarms), "Surveillance::Alarms", 3},
    {RUNTIME_CLASS(CSettingsSurveillanceAlarmsEmail), "Surveillance::Alarms::E-mail", 12},
    {RUNTIME_CLASS(CSettingsSurveillanceAlarmsFTP), "Surveillance::Alarms::FTP", 13},
    {RUNTIME_CLASS(CSettingsSurveillanceAlarmsSound), "Surveillance::Alarms::Sound", 14},
    {RUNTIME_CLASS(CSettingsSurveillanceAlarmsPager), "Surveillance::Alarms::Pager", 15},
    {RUNTIME_CLASS(CSettingsSurveillanceGuardTour), "Surveillance::Guard Tour", 5},
    {RUNTIME_CLASS(CSettingsTreePropPage), "Hardware", 7},
    {RUNTIME_CLASS(CSettingsHardwareTiltrax), "Hardware::Tiltrax", 1},
    {RUNTIME_CLASS(CSettingsHardwareCamera), "Hardware::Camera", 2},
    {RUNTIME_CLASS(CSettingsHardwareZoomsource), "Hardware::Zoom Device", 0},
    {RUNTIME_CLASS(CSettingsHardwareSysteminfoSystem), "Hardware::System Info", 10},
    {RUNTIME_CLASS(CSettingsRemoteAccess), "Remote Access", 16},
    {RUNTIME_CLASS(CSettingsRemoteAccessLiveCams), "Remote Access::Skeyra Live Cams", 17},
};

// Chooses the page's class by the row's runtime class. Classes with no case here, the plain
// parents and CSettingsSurveillanceAlarms, get the base class. Only that fallback is given the
// row's caption.
CSettingsTreePropPage* MakePage(const PageRow& row, ISettingsHost* host) {
    const QString caption = row.caption;
    const CRuntimeClass* c = row.pageClass;
    if (c == RUNTIME_CLASS(CSettingsSurveillanceMotion))
        return new CSettingsSurveillanceMotion(host);
    if (c == RUNTIME_CLASS(CSettingsSurveillanceCapture))
        return new CSettingsSurveillanceCapture(host);
    if (c == RUNTIME_CLASS(CSettingsSurveillanceAlarmsEmail))
        return new CSettingsSurveillanceAlarmsEmail(host);
    if (c == RUNTIME_CLASS(CSettingsSurveillanceAlarmsFTP))
        return new CSettingsSurveillanceAlarmsFTP(host);
    if (c == RUNTIME_CLASS(CSettingsSurveillanceAlarmsSound))
        return new CSettingsSurveillanceAlarmsSound(host);
    if (c == RUNTIME_CLASS(CSettingsSurveillanceAlarmsPager))
        return new CSettingsSurveillanceAlarmsPager(host);
    if (c == RUNTIME_CLASS(CSettingsSurveillanceGuardTour)) {
        auto* page = new CSettingsSurveillanceGuardTour(host);
        // The address the main window publishes, chosen when it opened the sheet.
        if (host)
            page->SetPublishedAddress(host->GetPublishedAddress());
        return page;
    }
    if (c == RUNTIME_CLASS(CSettingsHardwareTiltrax))
        return new CSettingsHardwareTiltrax(host);
    if (c == RUNTIME_CLASS(CSettingsHardwareCamera))
        return new CSettingsHardwareCamera(host);
    if (c == RUNTIME_CLASS(CSettingsRemoteAccessLiveCams))
        return new CSettingsRemoteAccessLiveCams(host);
    if (c == RUNTIME_CLASS(CSettingsHardwareSysteminfoSystem))
        return new CSettingsHardwareSysteminfoSystem(host);
    if (c == RUNTIME_CLASS(CSettingsHardwareZoomsource))
        return new CSettingsHardwareZoomsource(host);
    if (c == RUNTIME_CLASS(CSettingsRemoteAccess))
        return new CSettingsRemoteAccess(host);
    // The plain parents.
    return new CSettingsTreePropPage(c, caption, host);
}

// The tree's pictures: one colour per image index.
QIcon PageIcon(int index) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The hue steps 47 degrees per index and wraps at 360: index 4 gives 188, index 8 gives 376 %
    // 360 = 16.
    painter.setBrush(QColor::fromHsv((index * 47) % 360, 170, 200));
    painter.setPen(QColor(40, 40, 40));
    // The 13-pixel square starts at 1.5 and ends at 14.5, which leaves room for the pen inside the
    // 16-pixel image.
    painter.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    return QIcon(pixmap);
}

} // namespace

CSettingsTreePropSheet::CSettingsTreePropSheet(const std::string& caption, HWND owner, int firstPage,
                                               ISettingsHost* host)
    : CPropertySheet(QString::fromStdString(caption), nullptr, firstPage), m_owner(owner), m_host(host) {
    UseTreeNavigation();
    setObjectName("settingsSheet");
    // The handler answers 0 to every message; the window is there to give the sheet an id that
    // GetSafeHwnd returns.
    m_window.Attach(this, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    // setParent with the current flags keeps the sheet a window of its own, since Qt's
    // one-argument setParent resets the window flags.
    if (QWidget* window = qobject_cast<QWidget*>(platform::WindowObject(owner)))
        setParent(window->window(), windowFlags());
}

CSettingsTreePropSheet::~CSettingsTreePropSheet() = default;

void CSettingsTreePropSheet::AddPage(const CRuntimeClass* page) {
    // Counts the pages of this class already held and skips that many table rows of the class.
    // CSettingsTreePropPage has two rows: the first call adds "Surveillance", the second adds
    // "Hardware", and a third finds no row and adds nothing.
    int taken = 0;
    for (int i = 0; i < GetPageCount(); ++i)
        if (auto* p = qobject_cast<CSettingsTreePropPage*>(GetPage(i)); p && p->GetRuntimeClass() == page)
            ++taken;
    for (const PageRow& row : kPages) {
        if (row.pageClass != page || taken-- > 0)
            continue;
        CSettingsTreePropPage* made = MakePage(row, m_host);
        CPropertySheet::AddPage(made);
        SetPageIcon(made, PageIcon(row.icon));
        return;
    }
}

void CSettingsTreePropSheet::SetActivePage(const CRuntimeClass* page) {
    for (int i = 0; i < GetPageCount(); ++i)
        if (auto* p = qobject_cast<CSettingsTreePropPage*>(GetPage(i)); p && p->GetRuntimeClass() == page)
            CPropertySheet::SetActivePage(i);
}

const CRuntimeClass* CSettingsTreePropSheet::GetActivePageClass() const {
    // With no active page, the start index decides. The result is null when that index holds no
    // CSettingsTreePropPage.
    const int index = GetActivePage() ? GetActiveIndex() : GetStartIndex();
    auto* page = qobject_cast<CSettingsTreePropPage*>(GetPage(index));
    return page ? page->GetRuntimeClass() : nullptr;
}

CSettingsTreePropPage* CSettingsTreePropSheet::FindPage(const CRuntimeClass* page) const {
    for (int i = 0; i < GetPageCount(); ++i)
        if (auto* p = qobject_cast<CSettingsTreePropPage*>(GetPage(i)); p && p->GetRuntimeClass() == page)
            return p;
    return nullptr;
}

int CSettingsTreePropSheet::DoModal() {
    // The record keeps the caption, the owner, the active class and the class of every page, in
    // sheet order.
    SettingsSheetRequest request{windowTitle().toStdString(), m_owner, GetActivePageClass(), {}};
    for (int i = 0; i < GetPageCount(); ++i)
        if (auto* p = qobject_cast<CSettingsTreePropPage*>(GetPage(i)))
            request.pages.push_back(p->GetRuntimeClass());
    int answer = 0;
    Runner runner;
    {
        std::lock_guard guard(g_lock);
        g_requests.push_back(request);
        // Answer and runner are read in one locked block. A non-zero answer wins, even over a
        // runner, and nothing is shown.
        answer = g_answer;
        runner = g_runner;
    }
    if (answer != 0)
        return answer;
    // An owner that gave the sheet no parent in the constructor belongs to another process.
    const bool foreign = m_owner && !parentWidget();
    if (runner) {
        // Shown before the foreign owner is set, so the native window it needs already exists.
        show();
        if (foreign)
            platform::SetForeignOwner(this, platform::GetWindowNativeId(m_owner), QPoint(40, 40));
        runner(*this);
        // A runner that leaves the sheet open ends with Cancel, so the result is rejected and the
        // run answers IDCANCEL.
        if (isVisible())
            PressCancel();
        return result() == QDialog::Accepted ? IDOK : IDCANCEL;
    }
    // Blocks input to every other window of the application while the loop runs.
    setWindowModality(Qt::ApplicationModal);
    if (foreign) {
        show();
        platform::SetForeignOwner(this, platform::GetWindowNativeId(m_owner), QPoint(40, 40));
    }
    // Only the base's kIdOk maps to IDOK; every other result becomes IDCANCEL.
    return CPropertySheet::DoModal() == kIdOk ? IDOK : IDCANCEL;
}

void CSettingsTreePropSheet::PressApply() {
    CPropertyPage* page = GetActivePage();
    // When the apply step fails, the page stays modified and Apply stays enabled.
    if (!page || !page->OnApply())
        return;
    // The cast reaches the page's own SetModified, which also clears m_modified, the flag
    // OnNavigated reads.
    if (auto* settingsPage = qobject_cast<CSettingsTreePropPage*>(page))
        settingsPage->SetModified(FALSE);
    else
        page->SetModified(FALSE);
    ApplyButton()->setEnabled(false);
}

void CSettingsTreePropSheet::OnNavigated() {
    auto* page = qobject_cast<CSettingsTreePropPage*>(GetActivePage());
    // A page that is not a CSettingsTreePropPage leaves Apply disabled.
    ApplyButton()->setEnabled(page && page->IsModified());
}

std::vector<SettingsSheetRequest> CSettingsTreePropSheet::Requests() {
    std::lock_guard guard(g_lock);
    // Returns a copy, so the caller reads it without holding the lock.
    return g_requests;
}

void CSettingsTreePropSheet::SetRecordedAnswer(int answer) {
    std::lock_guard guard(g_lock);
    g_answer = answer;
}

void CSettingsTreePropSheet::SetRunner(Runner runner) {
    std::lock_guard guard(g_lock);
    g_runner = std::move(runner);
}
