/*
 * Chooses which head the host's CTiltrax client uses. The combo's items carry each head's handle
 * as item data, with -1 for "No Tiltrax". OnInitDialog attaches a message window and registers it
 * for the client's status messages, which OnDeviceStatus uses to add and remove entries. It then
 * fills the list from the client's enumeration and selects the handle in use (m_inUse). Test
 * switches the client to the selected head and moves it on a one-second timer; StopTest sends it
 * to 0, 0 and switches back to m_inUse. OnApply makes the selection the client's device and the
 * new m_inUse.
 */
#include "settings/SettingsHardwareTiltrax.h"

#include "common/Buffer.h"
#include "head/Tiltrax.h"
#include "platform/MessageBox.h"
#include "settings/SettingsHost.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// The square of test moves; the step goes on from where the last test stopped.
int g_testStep = 0;
// The four relative moves add up to zero on both axes (-1000-1000+1000+1000 = 0 and
// -1000+1000+1000-1000 = 0), so each full cycle ends where it began. g_testStep is shared by every
// instance of the page.
const float kTestMoves[4][2] = {{-1000, -1000}, {-1000, 1000}, {1000, 1000}, {1000, -1000}};

} // namespace

CSettingsHardwareTiltrax::CSettingsHardwareTiltrax(ISettingsHost* host)
    : CSettingsTreePropPage(RUNTIME_CLASS(CSettingsHardwareTiltrax), "Hardware::Tiltrax", host) {}

// The client's registration is removed only if it succeeded, by registering window 0 with message
// 0 in the same slot; the window is detached afterwards.
CSettingsHardwareTiltrax::~CSettingsHardwareTiltrax() {
    if (m_registered)
        if (CTiltrax* head = Head())
            head->register_window(0, 0, kNotificationSlot);
    m_window.Detach();
}

CTiltrax* CSettingsHardwareTiltrax::Head() const {
    return GetHost() ? GetHost()->GetTiltrax() : nullptr;
}

QComboBox* CSettingsHardwareTiltrax::List() const {
    return Control<QComboBox>(303);
}

// The description is cut to 1023 characters before parsing. Both "extended_name" and "version"
// must be present; for example, handle 3 with name "X" and version "1.2" gives "Plug_3. X (1.2)".
bool CSettingsHardwareTiltrax::Describe(CTiltrax& head, int handle, std::string& text) {
    std::string description;
    if (!head.get_description(handle, description))
        return false;
    if (description.size() > 1023)
        description.resize(1023);
    CBuffer buffer;
    buffer.Append(description);
    std::string name, version;
    text.clear();
    if (buffer.GetValue("extended_name", name) && buffer.GetValue("version", version)) {
        char line[1200];
        std::snprintf(line, sizeof line, "Plug_%d. %s (%s)", handle, name.c_str(), version.c_str());
        text = line;
    }
    return true;
}

BOOL CSettingsHardwareTiltrax::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("The Tiltrax being used:", this));
    auto* inUse = Named(new QLineEdit(this), 300);
    inUse->setReadOnly(true);
    layout->addWidget(inUse);
    layout->addWidget(new QLabel("Select a new Tiltrax located at:", this));
    auto* row = new QHBoxLayout;
    auto* list = Named(new QComboBox(this), 303);
    row->addWidget(list, 1);
    auto* test = Named(new QPushButton("&Test", this), 1047);
    test->setDefault(true);
    test->setEnabled(false);
    row->addWidget(test);
    layout->addLayout(row);
    layout->addStretch(1);
    connect(list, &QComboBox::activated, this, [this] { OnSelectionChange(); });
    connect(test, &QPushButton::clicked, this, [this] { OnTest(); });

    // The callback sends kStatusMessage to OnDeviceStatus and the kTestTimer tick to OnTestTimer;
    // every message returns 0.
    m_window.Attach(this, [this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == kStatusMessage)
            return OnDeviceStatus(wParam, lParam);
        if (message == WM_TIMER && wParam == kTestTimer)
            OnTestTimer();
        return 0;
    });
    CTiltrax* head = Head();
    // m_registered records whether registration succeeded, so the destructor unregisters only in
    // that case.
    if (head)
        m_registered = head->register_window(m_window.Id(), kStatusMessage, kNotificationSlot);
    m_inUse = head ? head->get_device_handle() : -1;
    ShowInUse(m_inUse);
    FillList();
    return TRUE;
}

void CSettingsHardwareTiltrax::ShowInUse(int handle) {
    auto* edit = Control<QLineEdit>(300);
    if (handle == -1) {
        edit->setText("No Tiltrax");
        return;
    }
    std::string text;
    // If there is no head, no description or an empty text, the field keeps whatever it showed
    // before.
    if (CTiltrax* head = Head(); head && Describe(*head, handle, text) && !text.empty())
        edit->setText(QString::fromStdString(text));
}

void CSettingsHardwareTiltrax::AddEntry(const QString& text, int handle) {
    // The list is sorted by text.
    QComboBox* list = List();
    // The entry goes before the first item that compares greater, ignoring case, so equal texts go
    // after existing ones; for example, "b" inserted into "A", "C" lands at index 1.
    int at = 0;
    while (at < list->count() && QString::compare(list->itemText(at), text, Qt::CaseInsensitive) <= 0)
        ++at;
    list->insertItem(at, text, handle);
}

int CSettingsHardwareTiltrax::FindEntry(int handle) const {
    return List()->findData(handle);
}

void CSettingsHardwareTiltrax::SelectHandle(int handle) {
    int at = FindEntry(handle);
    List()->setCurrentIndex(at >= 0 ? at : FindEntry(-1));
}

void CSettingsHardwareTiltrax::FillList() {
    QComboBox* list = List();
    list->clear();
    AddEntry("No Tiltrax", -1);
    if (CTiltrax* head = Head(); head && head->start_enumeration()) {
        for (int handle = head->next_device(nullptr); handle >= 0; handle = head->next_device(nullptr)) {
            std::string text;
            // Enumerated entries get the suffix " Ok"; entries added later from status messages do
            // not.
            if (Describe(*head, handle, text) && !text.empty())
                AddEntry(QString::fromStdString(text + " Ok"), handle);
        }
    }
    SelectHandle(m_inUse);
}

// The running test is stopped before anything else, so the head returns to 0, 0 and the client is
// back on m_inUse.
void CSettingsHardwareTiltrax::OnSelectionChange() {
    StopTest();
    const int at = List()->currentIndex();
    if (at < 0)
        return;
    auto* test = Control<QPushButton>(1047);
    test->setText("&Test");
    test->setEnabled(List()->itemData(at).toInt() != -1);
    SetModified(TRUE);
}

void CSettingsHardwareTiltrax::OnTest() {
    if (m_testing) {
        StopTest();
        return;
    }
    const int at = List()->currentIndex();
    if (at < 0) {
        Box("Please select a Tiltrax from the list!", "Lumivue", MB_OK);
        return;
    }
    const int handle = List()->itemData(at).toInt();
    CTiltrax* head = Head();
    if (handle == -1 || !head)
        return;
    // A head that cannot be opened moves the list to "No Tiltrax"; nothing is applied until
    // OnApply.
    if (!head->use_device(handle, true)) {
        Box("Failed to open the selected Tiltrax!", "Lumivue", MB_OK);
        SelectHandle(-1);
        return;
    }
    // A tick every 1000 ms calls OnTestTimer, which makes one move of the square per second.
    m_window.SetTimer(kTestTimer, 1000);
    Control<QPushButton>(1047)->setText("&Stop");
    m_testing = true;
}

void CSettingsHardwareTiltrax::OnTestTimer() {
    if (CTiltrax* head = Head())
        head->move_by(kTestMoves[g_testStep][0], kTestMoves[g_testStep][1]);
    g_testStep = (g_testStep + 1) % 4;
}

void CSettingsHardwareTiltrax::StopTest() {
    if (!m_testing)
        return;
    if (CTiltrax* head = Head()) {
        head->move_to(0, 0);
        // The test borrowed the client, so it is switched back to the handle last applied.
        head->use_device(m_inUse, true);
    }
    m_window.KillTimer(kTestTimer);
    Control<QPushButton>(1047)->setText("&Test");
    m_testing = false;
}

LRESULT CSettingsHardwareTiltrax::OnDeviceStatus(WPARAM status, LPARAM handle) {
    const int device = static_cast<int>(handle);
    // Status messages for handle -1 are ignored, so the "No Tiltrax" entry can never be removed or
    // duplicated.
    if (device == -1)
        return 0;
    const int at = FindEntry(device);
    // When the removed head was selected, the selection falls back to "No Tiltrax".
    if (status == HEAD_DEVICE_REMOVED) {
        if (at >= 0) {
            const bool selected = List()->currentIndex() == at;
            List()->removeItem(at);
            if (selected)
                SelectHandle(-1);
        }
    } else if (status == HEAD_DEVICE_INITIALIZED && at < 0) {
        std::string text;
        // A newly started head that is not yet listed is added; the selection then moves to it
        // only if it is the head in use, and otherwise to "No Tiltrax".
        if (CTiltrax* head = Head(); head && Describe(*head, device, text)) {
            AddEntry(QString::fromStdString(text), device);
            SelectHandle(device == m_inUse ? device : -1);
        }
    }
    return 0;
}

BOOL CSettingsHardwareTiltrax::OnApply() {
    const int at = List() ? List()->currentIndex() : -1;
    // If the page was never created, its controls do not exist, so only the base apply runs.
    if (!IsCreated())
        return CSettingsTreePropPage::OnApply();
    if (at < 0)
        return FALSE;
    StopTest();
    const int handle = List()->itemData(at).toInt();
    // The in-use field is updated before the switch is tried.
    ShowInUse(handle);
    if (handle != m_inUse) {
        CTiltrax* head = Head();
        // Choosing "No Tiltrax" (-1) is accepted even when use_device fails; m_inUse then becomes
        // -1.
        const bool used = head && head->use_device(handle, true);
        if (!used && handle != -1) {
            Box("Failed to open the selected Tiltrax!", "Lumivue", MB_OK);
            SelectHandle(-1);
            return FALSE;
        }
    }
    m_inUse = handle;
    return CSettingsTreePropPage::OnApply();
}

// StopTest is called only when the page was created, since it touches the Test button.
void CSettingsHardwareTiltrax::OnCancel() {
    if (IsCreated())
        StopTest();
    CSettingsTreePropPage::OnCancel();
}
