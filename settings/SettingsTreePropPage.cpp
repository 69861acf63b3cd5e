/*
 * Implements the shared base of the settings pages: the modified flag passed on to the property
 * page, error balloons, the empty-page layout of the plain pages, lookups into the settings tree,
 * schedule buttons, message boxes owned by the sheet, and the alarm delay selector. Every control
 * is made through Named, so Control<T>(id) can find it later by its "c<id>" object name.
 * LoadDelay, StoreDelay and the delay getters use the found controls directly, so
 * MakeDelaySelector must have run on the same page before them. CWaitCursor and PageNumber are
 * small helpers the pages share.
 */
#include "settings/SettingsTreePropPage.h"

#include "common/Helpers.h"
#include "common/PropertySheet.h"
#include "common/Settings.h"
#include "platform/MessageBox.h"
#include "scheduler/ScheduleButtonST.h"
#include "settings/DelaySelector.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsTreePropSheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

CSettingsTreePropPage::CSettingsTreePropPage(const CRuntimeClass* runtimeClass, const QString& caption,
                                             ISettingsHost* host)
    : CPropertyPage(caption), m_class(runtimeClass), m_host(host) {}

CSettingsTreePropPage::~CSettingsTreePropPage() = default;

// Any non-zero value is stored as TRUE (5 becomes TRUE), so IsModified returns only TRUE or FALSE.
// The base call passes the flag on, and the sheet's Apply button follows it.
void CSettingsTreePropPage::SetModified(BOOL modified) {
    m_modified = modified ? TRUE : FALSE;
    CPropertyPage::SetModified(m_modified);
}

// The page is made active first, so the control lies on the shown page when its centre is mapped
// to screen coordinates. The text is kept even without a control, so LastBalloon still reports it.
BOOL CSettingsTreePropPage::ShowErrorBalloon(QWidget* control, const QString& html) {
    CPropertySheet* sheet = GetSheet();
    if (sheet)
        sheet->SetActivePage(this);
    m_lastBalloon = html;
    if (control)
        QToolTip::showText(control->mapToGlobal(control->rect().center()), html, control);
    // Brings the sheet to the front, so the balloon is seen above other windows.
    if (sheet) {
        sheet->raise();
        sheet->activateWindow();
    }
    return TRUE;
}

BOOL CSettingsTreePropPage::OnInitDialog() {
    // The plain parents: the empty-page text with the last part of their caption, and the hidden
    // "." button of their dialog.
    auto* layout = new QVBoxLayout(this);
    // Pages of the other classes that come here have no controls of their own yet.
    if (m_class != RUNTIME_CLASS(CSettingsTreePropPage) &&
        m_class != RUNTIME_CLASS(CSettingsSurveillanceAlarms))
        return TRUE;
    // Outside a CSettingsTreePropSheet the text stays empty, and the label shows nothing.
    QString text;
    if (auto* sheet = qobject_cast<CSettingsTreePropSheet*>(GetSheet()))
        text = QString::fromStdString(sheet->GetEmptyPageText());
    // "Surveillance::Alarms" gives "Alarms"; a caption without "::", such as "Hardware", gives the
    // whole caption.
    const QString name = GetCaption().split("::").back();
    // QString::replace changes every "%s" in the text, not only the first.
    auto* label = new QLabel(text.replace("%s", name), this);
    label->setObjectName("emptyPageText");
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    // Named so that Control<QPushButton>(281) finds it; it is hidden at once.
    auto* dot = Named(new QPushButton(".", this), 281);
    dot->hide();
    return TRUE;
}

// Null when there is no host, the host has no settings, or the path is not in the tree.
CSettings* CSettingsTreePropPage::FindSection(const std::string& path) {
    CSettings* root = m_host ? m_host->GetSettings() : nullptr;
    return root ? root->FindNode(path) : nullptr;
}

CScheduleButtonST* CSettingsTreePropPage::MakeScheduleButton(int id, const char* name, int message,
                                                             const char* caption) {
    auto* button = Named(new CScheduleButtonST(this), id);
    button->setText(tr("Schedule"));
    button->SetScheduleName(name);
    button->SetScheduleMessage(message);
    button->SetScheduleCaption(caption);
    // Without a host the button gets a null scheduler.
    button->SetScheduleHost(m_host ? m_host->GetScheduleHost() : nullptr);
    return button;
}

int CSettingsTreePropPage::Box(const std::string& text, const std::string& caption, UINT type) {
    // Owned by the sheet: the window manager keeps the box above it, where the user sees it.
    auto* sheet = qobject_cast<CSettingsTreePropSheet*>(GetSheet());
    // Window id 0 when the page is not in a CSettingsTreePropSheet, so the box then has no owner.
    return platform::MessageBox(sheet ? sheet->GetSafeHwnd() : 0, text, caption, type);
}

// Does nothing when the page has no control of that number.
void CSettingsTreePropPage::Focus(int id) {
    if (QWidget* control = Control<QWidget>(id))
        control->setFocus(Qt::OtherFocusReason);
}

QLayout* CSettingsTreePropPage::MakeDelaySelector(const QString& after) {
    auto* row = new QHBoxLayout;
    auto* enable = Named(new QCheckBox(tr("Delay at least"), this), 1518);
    auto* number = Named(new QComboBox(this), 288);
    for (const std::string& text : DelaySelector::NumberTexts())
        number->addItem(QString::fromStdString(text));
    auto* unit = Named(new QComboBox(this), 1519);
    for (const std::string& text : DelaySelector::UnitTexts())
        unit->addItem(QString::fromStdString(text));
    // Both lists start with nothing selected, so currentText is "" until LoadDelay or the user
    // picks an entry.
    number->setCurrentIndex(-1);
    unit->setCurrentIndex(-1);
    row->addWidget(enable);
    row->addWidget(number);
    row->addWidget(unit);
    row->addWidget(new QLabel(after, this));
    row->addStretch(1);
    // clicked and activated fire only on user actions, not on setChecked or setCurrentIndex, so
    // LoadDelay fills the controls without marking the page modified.
    connect(enable, &QCheckBox::clicked, this, [this] { SetModified(TRUE); });
    connect(number, &QComboBox::activated, this, [this] { SetModified(TRUE); });
    connect(unit, &QComboBox::activated, this, [this] { SetModified(TRUE); });
    return row;
}

void CSettingsTreePropPage::LoadDelay(DWORD enabled, DWORD seconds) {
    // DelaySelector turns the stored seconds into a list position and a unit index, which fill the
    // two lists.
    const DelaySelector::Selection selection = DelaySelector::Load(seconds);
    Control<QCheckBox>(1518)->setChecked(enabled != 0);
    Control<QComboBox>(288)->setCurrentIndex(selection.position);
    Control<QComboBox>(1519)->setCurrentIndex(selection.unit);
}

DWORD CSettingsTreePropPage::StoreDelay(DWORD stored) const {
    // Hands the number's index, the unit's text and the old value to DelaySelector, which works
    // out the value to store.
    return DelaySelector::Store(Control<QComboBox>(288)->currentIndex(), DelayUnitText(), stored);
}

BOOL CSettingsTreePropPage::DelayEnabled() const {
    return Control<QCheckBox>(1518)->isChecked() ? TRUE : FALSE;
}

std::string CSettingsTreePropPage::DelayNumberText() const {
    return Control<QComboBox>(288)->currentText().toStdString();
}

std::string CSettingsTreePropPage::DelayUnitText() const {
    return Control<QComboBox>(1519)->currentText().toStdString();
}

CWaitCursor::CWaitCursor() {
    // Qt keeps override cursors on a stack: each object pushes one here and pops it in its
    // destructor, so nested wait cursors unwind in order.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

CWaitCursor::~CWaitCursor() {
    QApplication::restoreOverrideCursor();
}

int PageNumber(const std::string& text) {
    return AtoiSigned(text);
}
