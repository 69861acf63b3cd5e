/*
 * Schedule page of a property sheet: it builds numbered Qt controls for the schedule type,
 * pattern, range and intervals, and highlights the days the pattern covers on a mini calendar.
 * SetSchedule gives the page a schedule and a working copy of it. LoadFromSchedule and
 * SaveToSchedule move values between that copy, the page's string and int fields, and the
 * controls, by way of UpdateData. A timer tick saves the controls into the copy and regenerates
 * the preview, and calendar clicks add or remove single days. Only OnOK writes the copy into the
 * real schedule, under the scheduler's lock, and hands a new schedule to the scheduler.
 */
#include "scheduler/PrPgDateRecurBasic.h"

#include "common/CivilDate.h"
#include "common/PropertySheet.h"
#include "platform/MessageBox.h"
#include "scheduler/BCGTimeIntervals.h"
#include "scheduler/DatePhraseGrammar.h"
#include "scheduler/FPSDateTimeCtrl.h"
#include "scheduler/FPSMiniCalendarCtrl.h"
#include "scheduler/Scheduler.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdint>
#include <mutex>

namespace {

// Controls are named "c" plus their id, "c1451" for the start date, and Control finds them by that
// name.
QString Id(int id) {
    return QStringLiteral("c%1").arg(id);
}

template <class Widget, class... Args> Widget* Make(int id, Args&&... args) {
    // The widget is created without a parent; adding it to a layout of the page makes the page its
    // parent and owner.
    auto* widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(Id(id));
    return widget;
}

// The controls each schedule type shows.
const std::vector<int> kDailyControls = {214, 217, 221, 219};
const std::vector<int> kWeeklyControls = {1454, 1436, 1455, 1437, 1438, 1439, 1441, 1440, 1442, 1443};
// 226 and 228, the offset's direction and day count, belong to the monthly panel and show and hide
// with it.
const std::vector<int> kMonthlyControls = {1457, 1458, 1459, 1460, 1461, 1462, 1463, 1464, 1465, 1466,
                                           1467, 1468, 1469, 1475, 1476, 1477, 1478, 226,  228};
const std::vector<int> kYearlyControls = {1470, 1471, 1472, 1007, 1473, 1474, 1008};
// Sunday to Saturday.
constexpr int kWeekdayBoxes[7] = {1437, 1438, 1439, 1441, 1440, 1442, 1443};
// The edits that take digits only.
constexpr int kNumberEdits[8] = {212, 1459, 1460, 1463, 1476, 1436, 217, 1472};
// Every control of the pattern and the range, which the enable box switches (not 1555 and 1579).
const std::vector<int> kPatternControls = {1573, 1430, 1431, 1432, 1433, 214,  219,  217,  221,  1454, 1436,
                                           1455, 1437, 1438, 1439, 1441, 1440, 1442, 1443, 1457, 1458, 1464,
                                           1459, 1460, 1461, 1462, 1463, 1465, 1475, 1476, 226,  228,  1466,
                                           1467, 1468, 1469, 1477, 1478, 1470, 1471, 1007, 1472, 1473, 1474,
                                           1008, 1451, 210,  211,  213,  212,  1452, 1577, 253,  255};

// The "%m-%d-%Y" text the preview keeps of a day; written digit by digit, since a tick writes one
// for every covered day.
std::string PreviewText(const COleDateTime& date) {
    // An invalid value, or one DateToSeconds cannot convert, falls back to the invariant
    // formatter.
    std::int64_t seconds = 0;
    if (date.GetStatus() != COleDateTime::valid ||
        !dates::Internal::DateToSeconds(static_cast<DATE>(date), seconds))
        return date.FormatInvariant("%m-%d-%Y");
    const dates::Internal::Civil c =
        dates::Internal::CivilFromDay(dates::Internal::FloorDiv(seconds, dates::Internal::kSecondsPerDay));
    std::string text = "00-00-0000";
    // put writes digits backward from position end, low digit first: 7 March 2024 writes "03" at 0
    // to 1, "07" at 3 to 4 and "2024" at 6 to 9, giving "03-07-2024"; a year of more than four
    // digits keeps its last four.
    const auto put = [&text](std::size_t end, int value, int digits) {
        for (int i = 0; i < digits; ++i, value /= 10)
            text[end - static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    };
    put(1, c.month, 2);
    put(4, c.day, 2);
    put(9, c.year, 4);
    return text;
}

int ReadNumber(const QString& text) {
    return scheduler::Internal::ReadInt(text.toStdString());
}

// The item data of the combo's selection; -1 when nothing is selected.
int SelectedData(const QComboBox* combo) {
    return combo->currentIndex() < 0 ? -1 : combo->currentData().toInt();
}

// Selects the first item whose data is the value; the selection stays when none is.
void SelectData(QComboBox* combo, int value) {
    const int index = combo->findData(value);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

int CheckedIndex(const QButtonGroup* group) {
    // checkedId gives the id a button was added with, here its index, and -1 when no button is
    // checked.
    return group->checkedId();
}

void CheckIndex(QButtonGroup* group, int index) {
    if (QAbstractButton* button = group->button(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps its checked button checked, so exclusivity is switched off while
    // every button is cleared; an index with no button, such as -1, leaves none checked.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(false);
    group->setExclusive(true);
}

void SetTextIfChanged(QLineEdit* edit, const QString& text) {
    // setText moves the cursor to the end; skipping equal text keeps the cursor in place while
    // UpdateData(false) runs from SelectRadio during typing.
    if (edit->text() != text)
        edit->setText(text);
}

} // namespace

CPrPgDateRecurBasic::CPrPgDateRecurBasic(QWidget* parent) : CPropertyPage(tr("Schedule"), parent) {
    setObjectName("schedulePage");
    const COleDateTime today = COleDateTime::GetCurrentTime();
    // Until LoadFromSchedule runs, the range defaults to today through 14 days later, in
    // "%m/%d/%Y".
    m_strStartDate = QString::fromStdString(today.FormatInvariant("%m/%d/%Y"));
    m_strEndDate = QString::fromStdString((today + COleDateTimeSpan(14.0)).FormatInvariant("%m/%d/%Y"));
    m_timer = new QTimer(this);
    m_timer->setInterval(kTimerMs);
    // The tick passes kTimerId so that OnTimer accepts it; the timer starts only in OnInitDialog.
    connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(kTimerId); });
}

CPrPgDateRecurBasic::~CPrPgDateRecurBasic() = default;

void CPrPgDateRecurBasic::SetSchedule(CSchedule* schedule, BOOL isNew) {
    // m_pRealSchedule points to the given schedule in both cases; a new one is also owned by the
    // page until OnOK hands it to the scheduler or OnCancel destroys it.
    m_pRealSchedule = schedule;
    m_bNewSchedule = isNew;
    m_ownedNewSchedule.reset(isNew ? schedule : nullptr);
    // Any earlier working copy is dropped, so a null schedule leaves none, and loading, saving and
    // the preview then do nothing.
    m_pWorkingCopy.reset();
    if (!schedule)
        return;
    m_pWorkingCopy = std::make_unique<CSchedule>();
    // Edits go into this copy; the real schedule changes only in OnOK.
    m_pWorkingCopy->CopyScheduleFrom(*schedule);
}

QWidget* CPrPgDateRecurBasic::Control(int id) const {
    // findChild searches all descendants and gives null for an id that was not built.
    return findChild<QWidget*>(Id(id));
}

// Building the page.

void CPrPgDateRecurBasic::BuildControls() {
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    // 1555 and 1579 stay out of kPatternControls, so the enable box and the delete button keep
    // working while the schedule is disabled.
    m_enable = Make<QCheckBox>(
        1555, tr("Enable this schedule   (if all schedules are disabled, service will be ON all the time)"));
    auto* remove = Make<QPushButton>(1579, tr("Delete this Schedule"));
    top->addWidget(m_enable, 1);
    top->addWidget(remove);
    layout->addLayout(top);

    auto* intervalsBox = new QGroupBox(tr("Intervals"));
    auto* intervalsLayout = new QVBoxLayout(intervalsBox);
    m_intervals = Make<CBCGTimeIntervals>(1573);
    intervalsLayout->addWidget(m_intervals);
    layout->addWidget(intervalsBox);

    // Schedule type and the controls of each type.
    auto* middle = new QHBoxLayout;
    auto* typeBox = new QGroupBox(tr("Schedule Type"));
    auto* typeLayout = new QVBoxLayout(typeBox);
    m_typeGroup = new QButtonGroup(this);
    const char* types[4] = {"Daily", "Weekly", "Monthly", "Yearly"};
    for (int i = 0; i < 4; ++i) {
        auto* radio = Make<QRadioButton>(1430 + i, tr(types[i]));
        // Button ids 0 to 3 are the type values stored in m_nType and passed to ShowTypeControls.
        m_typeGroup->addButton(radio, i);
        typeLayout->addWidget(radio);
    }
    middle->addWidget(typeBox);

    auto* pattern = new QWidget;
    auto* patternLayout = new QGridLayout(pattern);
    patternLayout->setContentsMargins(0, 0, 0, 0);

    auto* daily = new QWidget;
    auto* dailyLayout = new QGridLayout(daily);
    m_dailyGroup = new QButtonGroup(this);
    auto* everyNDays = Make<QRadioButton>(214, tr("Every"));
    auto* everyWeekday = Make<QRadioButton>(219, tr("Every weekday"));
    // The group ids are the daily kinds: 0 every n days, 1 every weekday.
    m_dailyGroup->addButton(everyNDays, 0);
    m_dailyGroup->addButton(everyWeekday, 1);
    dailyLayout->addWidget(everyNDays, 0, 0);
    dailyLayout->addWidget(Make<QLineEdit>(217), 0, 1);
    dailyLayout->addWidget(Make<QLabel>(221, tr("day(s)")), 0, 2);
    dailyLayout->addWidget(everyWeekday, 1, 0, 1, 3);

    auto* weekly = new QWidget;
    auto* weeklyLayout = new QGridLayout(weekly);
    weeklyLayout->addWidget(Make<QLabel>(1454, tr("Recur every")), 0, 0);
    weeklyLayout->addWidget(Make<QLineEdit>(1436), 0, 1);
    weeklyLayout->addWidget(Make<QLabel>(1455, tr("week(s) on:")), 0, 2, 1, 2);
    const char* days[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // i / 4 gives the row after the label line and i % 4 the column: Sunday to Wednesday fill row
    // 1 and Thursday to Saturday row 2.
    for (int i = 0; i < 7; ++i)
        weeklyLayout->addWidget(Make<QCheckBox>(kWeekdayBoxes[i], tr(days[i])), 1 + i / 4, i % 4);

    auto* monthly = new QWidget;
    auto* monthlyLayout = new QGridLayout(monthly);
    m_monthlyGroup = new QButtonGroup(this);
    auto* dayN = Make<QRadioButton>(1457, tr("Day"));
    auto* nth = Make<QRadioButton>(1458, tr("The"));
    auto* offset = Make<QRadioButton>(1464, tr("The"));
    // The group ids are the monthly kinds: 0 a day number, 1 the n-th day of a kind, 2 that day
    // moved by an offset.
    m_monthlyGroup->addButton(dayN, 0);
    m_monthlyGroup->addButton(nth, 1);
    m_monthlyGroup->addButton(offset, 2);
    monthlyLayout->addWidget(dayN, 0, 0);
    monthlyLayout->addWidget(Make<QLineEdit>(1459), 0, 1);
    monthlyLayout->addWidget(Make<QLabel>(1466, tr("of every")), 0, 3);
    monthlyLayout->addWidget(Make<QLineEdit>(1460), 0, 4);
    monthlyLayout->addWidget(Make<QLabel>(1467, tr("month(s)")), 0, 5);
    monthlyLayout->addWidget(nth, 1, 0);
    monthlyLayout->addWidget(Make<QComboBox>(1461), 1, 1);
    monthlyLayout->addWidget(Make<QComboBox>(1462), 1, 2);
    monthlyLayout->addWidget(Make<QLabel>(1468, tr("of every")), 1, 3);
    monthlyLayout->addWidget(Make<QLineEdit>(1463), 1, 4);
    monthlyLayout->addWidget(Make<QLabel>(1469, tr("month(s)")), 1, 5);
    monthlyLayout->addWidget(offset, 2, 0);
    monthlyLayout->addWidget(Make<QComboBox>(1465), 2, 1);
    monthlyLayout->addWidget(Make<QComboBox>(1475), 2, 2);
    monthlyLayout->addWidget(Make<QLabel>(1477, tr("of every")), 2, 3);
    monthlyLayout->addWidget(Make<QLineEdit>(1476), 2, 4);
    monthlyLayout->addWidget(Make<QLabel>(1478, tr("month(s)")), 2, 5);
    // The offset's direction and day count sit under the third line, on row 3.
    monthlyLayout->addWidget(Make<QComboBox>(226), 3, 1);
    monthlyLayout->addWidget(Make<QComboBox>(228), 3, 2);

    auto* yearly = new QWidget;
    auto* yearlyLayout = new QGridLayout(yearly);
    m_yearlyGroup = new QButtonGroup(this);
    auto* everyYear = Make<QRadioButton>(1470, tr("Every"));
    auto* nthInYear = Make<QRadioButton>(1471, tr("The"));
    m_yearlyGroup->addButton(everyYear, 0);
    m_yearlyGroup->addButton(nthInYear, 1);
    yearlyLayout->addWidget(everyYear, 0, 0);
    yearlyLayout->addWidget(Make<QComboBox>(1007), 0, 1);
    yearlyLayout->addWidget(Make<QLineEdit>(1472), 0, 2);
    yearlyLayout->addWidget(nthInYear, 1, 0);
    yearlyLayout->addWidget(Make<QComboBox>(1473), 1, 1);
    yearlyLayout->addWidget(Make<QComboBox>(1474), 1, 2);
    yearlyLayout->addWidget(Make<QComboBox>(1008), 1, 3);

    // One type shows at a time, so the four share a place.
    for (QWidget* panel : {daily, weekly, monthly, yearly})
        patternLayout->addWidget(panel, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    middle->addWidget(pattern, 1);
    layout->addLayout(middle);

    auto* rangeBox = new QGroupBox(tr("Range of Schedule"));
    auto* rangeLayout = new QGridLayout(rangeBox);
    m_startDate = Make<CFPSDateTimeCtrl>(1451);
    m_endDate = Make<CFPSDateTimeCtrl>(1452);
    m_rangeGroup = new QButtonGroup(this);
    auto* noEnd = Make<QRadioButton>(210, tr("No end date"));
    auto* endAfter = Make<QRadioButton>(211, tr("Ends after"));
    auto* endBy = Make<QRadioButton>(213, tr("Ends by:"));
    // The group ids are the range kinds: 0 no end date, 1 a count of occurrences, 2 an end date;
    // RefreshPreview treats 0 as unbounded.
    m_rangeGroup->addButton(noEnd, 0);
    m_rangeGroup->addButton(endAfter, 1);
    m_rangeGroup->addButton(endBy, 2);
    rangeLayout->addWidget(new QLabel(tr("Starts on:")), 0, 0);
    rangeLayout->addWidget(m_startDate, 0, 1);
    rangeLayout->addWidget(noEnd, 0, 2);
    rangeLayout->addWidget(endAfter, 1, 2);
    rangeLayout->addWidget(Make<QLineEdit>(212), 1, 3);
    rangeLayout->addWidget(new QLabel(tr("occurences")), 1, 4);
    rangeLayout->addWidget(endBy, 2, 2);
    rangeLayout->addWidget(m_endDate, 2, 3, 1, 2);
    layout->addWidget(rangeBox);

    auto* previewBox = new QGroupBox(tr("Preview && Edit Days in Schedule"));
    auto* previewLayout = new QHBoxLayout(previewBox);
    m_calendar = Make<CFPSMiniCalendarCtrl>(1577);
    auto* buttons = new QVBoxLayout;
    auto* clearRemoved = Make<QPushButton>(253, tr("Clear Removed Dates"));
    auto* clearAdded = Make<QPushButton>(255, tr("Clear Added Dates"));
    buttons->addWidget(clearRemoved);
    buttons->addWidget(clearAdded);
    buttons->addStretch(1);
    previewLayout->addWidget(m_calendar, 1);
    previewLayout->addLayout(buttons);
    layout->addWidget(previewBox);

    // Handlers.
    connect(m_enable, &QCheckBox::clicked, this, &CPrPgDateRecurBasic::OnEnableClicked);
    connect(remove, &QPushButton::clicked, this, &CPrPgDateRecurBasic::OnDelete);
    connect(clearRemoved, &QPushButton::clicked, this, &CPrPgDateRecurBasic::OnClearRemoved);
    connect(clearAdded, &QPushButton::clicked, this, &CPrPgDateRecurBasic::OnClearAdded);
    connect(m_calendar, &CFPSMiniCalendarCtrl::clicked, this, &CPrPgDateRecurBasic::OnCalendarClick);
    // idClicked passes the button's id, which is the type 0 to 3.
    connect(m_typeGroup, &QButtonGroup::idClicked, this, &CPrPgDateRecurBasic::ShowTypeControls);

    // Typing or choosing in a control selects the radio button of its line.
    const struct {
        // Each entry ties a control to the kind field and value of the radio button on its line.
        int id;
        int* field;
        int value;
    } lines[] = {{217, &m_nDailyKind, 0},    {212, &m_nRangeKind, 1},    {1452, &m_nRangeKind, 2},
                 {1459, &m_nMonthlyKind, 0}, {1460, &m_nMonthlyKind, 0}, {1461, &m_nMonthlyKind, 1},
                 {1462, &m_nMonthlyKind, 1}, {1463, &m_nMonthlyKind, 1}, {1465, &m_nMonthlyKind, 2},
                 {1475, &m_nMonthlyKind, 2}, {226, &m_nMonthlyKind, 2},  {228, &m_nMonthlyKind, 2},
                 {1476, &m_nMonthlyKind, 2}, {1007, &m_nYearlyKind, 0},  {1472, &m_nYearlyKind, 0},
                 {1473, &m_nYearlyKind, 1},  {1474, &m_nYearlyKind, 1},  {1008, &m_nYearlyKind, 1}};
    // textEdited and activated come only from the user, not from setText or setCurrentIndex, so
    // the UpdateData(false) inside SelectRadio does not set them off again.
    for (const auto& line : lines) {
        QWidget* control = Control(line.id);
        int* field = line.field;
        const int value = line.value;
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            connect(edit, &QLineEdit::textEdited, this, [this, field, value] { SelectRadio(field, value); });
        else if (auto* combo = qobject_cast<QComboBox*>(control))
            connect(combo, &QComboBox::activated, this, [this, field, value] { SelectRadio(field, value); });
    }
    for (int id : kNumberEdits) {
        // eventFilter knows these edits through m_numberEdits and filters their key presses.
        auto* edit = static_cast<QLineEdit*>(Control(id));
        edit->installEventFilter(this);
        m_numberEdits.push_back(edit);
    }
}

void CPrPgDateRecurBasic::FillCombos() {
    // Item data, not position, carries the stored value: ordinals 0 to 4, with 4 for Last, as
    // SetToOrdinalDayOfKind reads them.
    const QString ordinals[5] = {tr("First"), tr("Second"), tr("Third"), tr("Fourth"), tr("Last")};
    for (int id : {1461, 1465, 1473}) {
        auto* combo = static_cast<QComboBox*>(Control(id));
        // Clearing first lets the combos be filled again without doubled items.
        combo->clear();
        for (int i = 0; i < 5; ++i)
            combo->addItem(ordinals[i], i);
    }
    for (int id : {1462, 1475, 1474}) {
        auto* combo = static_cast<QComboBox*>(Control(id));
        combo->clear();
        combo->addItem(tr("Day"), 0);
        combo->addItem(tr("Weekday"), 1);
        combo->addItem(tr("Weekend day"), 2);
        // Day kinds are 0 any day, 1 weekday, 2 weekend day, then weekday + 2, so Sunday is 3 and
        // Saturday 9.
        for (int weekday = 1; weekday <= 7; ++weekday)
            combo->addItem(QString::fromStdString(COleDateTimeEx::GetDayName(weekday)), weekday + 2);
    }
    for (int id : {1007, 1008}) {
        auto* combo = static_cast<QComboBox*>(Control(id));
        combo->clear();
        for (int month = 1; month <= 12; ++month)
            combo->addItem(QString::fromStdString(COleDateTimeEx::GetMonthName(month)), month);
    }
    auto* direction = static_cast<QComboBox*>(Control(226));
    direction->clear();
    // The direction's item data is 0 for the "plus" item and 1 for "minus".
    direction->addItem(tr("plus"), 0);
    direction->addItem(tr("minus"), 1);
    auto* offsetDays = static_cast<QComboBox*>(Control(228));
    offsetDays->clear();
    for (int days = 1; days <= 31; ++days)
        offsetDays->addItem(QString::number(days) + " " + tr("days"), days);
}

BOOL CPrPgDateRecurBasic::OnInitDialog() {
    // The base setup runs first; the controls are then built and filled before any value loads
    // into them.
    CPropertyPage::OnInitDialog();
    BuildControls();
    FillCombos();
    ShowTypeControls(0);
    // The first item is selected as a default; LoadFromSchedule then selects the stored values,
    // and a value no item holds leaves this default.
    for (int id : {1008, 1474, 1473, 1007, 1462, 1461})
        static_cast<QComboBox*>(Control(id))->setCurrentIndex(0);
    LoadFromSchedule();
    m_enable->setChecked(m_nEnabled != 0);
    m_calendar->SetRowsAndColumns(1, 3);
    m_calendar->SetHighlightColor(QColor(192, 0, 0));
    // The highlight test uses the same PreviewText key as RefreshPreview, so a calendar day is
    // highlighted when its text is in the preview.
    m_calendar->SetHighlightCallback([this](const COleDateTime& day) { return InPreview(PreviewText(day)); });
    EnableControls(m_nEnabled);
    if (CPropertySheet* sheet = GetSheet())
        sheet->SetPageTitle(this, tr("Schedule %1").arg(sheet->GetPageIndex(this) + 1));
    m_timer->start();
    UpdateData(false);
    return TRUE;
}

// Moving values between the working copy, the fields and the controls.

void CPrPgDateRecurBasic::UpdateData(bool save) {
    // Before BuildControls there are no controls, so both directions do nothing.
    if (!IsCreated() || !m_typeGroup)
        return;
    const struct {
        int id;
        QString* field;
    } texts[] = {{217, &m_strEveryNDays},    {1436, &m_strEveryNWeeks},     {1459, &m_strMonthlyDay},
                 {1460, &m_strEveryNMonths}, {1463, &m_strEveryNMonthsNth}, {1476, &m_strEveryNMonthsOffset},
                 {1472, &m_strYearlyDay},    {212, &m_strOccurrences},      {1451, &m_strStartDate},
                 {1452, &m_strEndDate}};
    const struct {
        QButtonGroup* group;
        int* field;
    } radios[] = {{m_typeGroup, &m_nType},
                  {m_dailyGroup, &m_nDailyKind},
                  {m_monthlyGroup, &m_nMonthlyKind},
                  {m_yearlyGroup, &m_nYearlyKind},
                  {m_rangeGroup, &m_nRangeKind}};
    // Saving copies the controls into the fields; a radio group with nothing checked stores -1.
    if (save) {
        for (const auto& t : texts)
            *t.field = static_cast<QLineEdit*>(Control(t.id))->text();
        for (const auto& r : radios)
            *r.field = CheckedIndex(r.group);
        for (int i = 0; i < 7; ++i)
            m_weekdays[i] = static_cast<QCheckBox*>(Control(kWeekdayBoxes[i]))->isChecked() ? 1 : 0;
        return;
    }
    // Loading writes the fields into the controls; a kind with no button unchecks the whole group.
    for (const auto& t : texts)
        SetTextIfChanged(static_cast<QLineEdit*>(Control(t.id)), *t.field);
    for (const auto& r : radios)
        CheckIndex(r.group, *r.field);
    for (int i = 0; i < 7; ++i)
        static_cast<QCheckBox*>(Control(kWeekdayBoxes[i]))->setChecked(m_weekdays[i] != 0);
    m_enable->setChecked(m_nEnabled != 0);
}

void CPrPgDateRecurBasic::LoadFromSchedule() {
    if (!m_pWorkingCopy || !IsCreated() || !m_typeGroup)
        return;
    const CSchedule& s = *m_pWorkingCopy;
    m_strStartDate = QString::fromStdString(s.GetStartDate());
    m_strEndDate = QString::fromStdString(s.GetEndDate());
    m_intervals->RemoveAll();
    // A schedule without intervals shows one interval from one 00:00 to the next, a whole day.
    if (s.GetIntervalCount() == 0) {
        m_intervals->AddInterval(COleDateTime(1999, 1, 1, 0, 0, 0), COleDateTime(1999, 1, 2, 0, 0, 0), 0);
    } else {
        for (int i = 0; i < s.GetIntervalCount(); ++i) {
            COleDateTime start, end;
            s.GetInterval(i, start, end);
            m_intervals->AddInterval(start, end, 0);
        }
    }
    m_nType = s.GetType();
    m_strOccurrences = QString::number(s.GetOccurrences());
    m_strEveryNDays = QString::number(s.GetEveryNDays());
    m_strEveryNWeeks = QString::number(s.GetEveryNWeeks());
    m_strMonthlyDay = QString::number(s.GetMonthlyDay());
    m_strEveryNMonths = QString::number(s.GetEveryNMonths());
    m_strEveryNMonthsNth = QString::number(s.GetEveryNMonthsNth());
    m_strEveryNMonthsOffset = QString::number(s.GetEveryNMonthsOffset());
    m_strYearlyDay = QString::number(s.GetYearlyDay());
    m_nRangeKind = s.GetRangeKind();
    m_nDailyKind = s.GetDailyKind();
    m_nMonthlyKind = s.GetMonthlyKind();
    m_nYearlyKind = s.GetYearlyKind();
    const int weekdays[7] = {s.GetSunday(),   s.GetMonday(), s.GetTuesday(), s.GetWednesday(),
                             s.GetThursday(), s.GetFriday(), s.GetSaturday()};
    std::copy(std::begin(weekdays), std::end(weekdays), std::begin(m_weekdays));
    const struct {
        int id;
        int value;
    } combos[] = {{1461, s.GetMonthlyOrdinal()}, {1462, s.GetMonthlyDayKind()}, {1465, s.GetOffsetOrdinal()},
                  {1475, s.GetOffsetDayKind()},  {226, s.GetOffsetDirection()}, {228, s.GetOffsetDays()},
                  {1007, s.GetYearlyMonth()},    {1473, s.GetYearlyOrdinal()},  {1474, s.GetYearlyDayKind()},
                  {1008, s.GetYearlyNthMonth()}};
    for (const auto& c : combos)
        SelectData(static_cast<QComboBox*>(Control(c.id)), c.value);
    m_nEnabled = s.IsEnabled();
    // A stored type outside 0 to 3 leaves the shown panels as they were.
    if (m_nType >= 0 && m_nType <= 3)
        ShowTypeControls(m_nType);
    // The fields are written into the controls last, so the controls show the loaded values.
    UpdateData(false);
}

void CPrPgDateRecurBasic::SaveToSchedule() {
    if (!m_pWorkingCopy || !IsCreated() || !m_typeGroup)
        return;
    // The controls are read into the fields first, so the copy gets what is on screen.
    UpdateData(true);
    CSchedule& s = *m_pWorkingCopy;
    // Intervals are rebuilt from scratch; one that GetInterval does not report is skipped.
    s.ClearIntervals();
    for (short i = 0; i < m_intervals->GetCount(); ++i) {
        COleDateTime start, end;
        short flag = 0;
        if (m_intervals->GetInterval(i, start, end, flag))
            s.AddInterval(start, end);
    }
    s.SetStartDate(m_strStartDate.toStdString());
    s.SetEndDate(m_strEndDate.toStdString());
    s.SetType(static_cast<short>(m_nType));
    s.SetOccurrences(ReadNumber(m_strOccurrences));
    s.SetRangeKind(static_cast<short>(m_nRangeKind));
    s.SetDailyKind(static_cast<short>(m_nDailyKind));
    s.SetEveryNDays(ReadNumber(m_strEveryNDays));
    s.SetEveryNWeeks(ReadNumber(m_strEveryNWeeks));
    s.SetSunday(m_weekdays[0]);
    s.SetMonday(m_weekdays[1]);
    s.SetTuesday(m_weekdays[2]);
    s.SetWednesday(m_weekdays[3]);
    s.SetThursday(m_weekdays[4]);
    s.SetFriday(m_weekdays[5]);
    s.SetSaturday(m_weekdays[6]);
    s.SetMonthlyKind(static_cast<short>(m_nMonthlyKind));
    s.SetMonthlyDay(ReadNumber(m_strMonthlyDay));
    s.SetEveryNMonths(ReadNumber(m_strEveryNMonths));
    s.SetEveryNMonthsNth(ReadNumber(m_strEveryNMonthsNth));
    s.SetEveryNMonthsOffset(ReadNumber(m_strEveryNMonthsOffset));
    // A combo with nothing selected stores -1.
    const auto combo = [this](int id) { return SelectedData(static_cast<QComboBox*>(Control(id))); };
    s.SetMonthlyOrdinal(combo(1461));
    s.SetMonthlyDayKind(combo(1462));
    s.SetOffsetOrdinal(combo(1465));
    s.SetOffsetDayKind(combo(1475));
    s.SetOffsetDirection(combo(226));
    s.SetOffsetDays(combo(228));
    s.SetYearlyKind(static_cast<short>(m_nYearlyKind));
    s.SetYearlyDay(ReadNumber(m_strYearlyDay));
    s.SetYearlyMonth(combo(1007));
    s.SetYearlyNthMonth(combo(1008));
    s.SetYearlyOrdinal(combo(1473));
    s.SetYearlyDayKind(combo(1474));
    s.SetEnabled(m_nEnabled);
}

// The covered days.

bool CPrPgDateRecurBasic::RefreshPreview() {
    CFPSRecurringDates::FreeDateList(m_dates);
    std::vector<std::string> texts;
    if (m_pWorkingCopy) {
        // With no end date the generated days stop a month past the visible months: 3 months from
        // 1 March give 3 × 31 + 31 = 124 days, up to 3 July.
        if (m_pWorkingCopy->GetRangeKind() == 0) {
            // As far as the calendar shows, and a month more.
            const int month =
                m_calendar ? m_calendar->GetFirstVisibleMonth() : COleDateTime::GetCurrentTime().GetMonth();
            const int year =
                m_calendar ? m_calendar->GetFirstVisibleYear() : COleDateTime::GetCurrentTime().GetYear();
            const int months = m_calendar ? m_calendar->GetRows() * m_calendar->GetColumns() : 3;
            const COleDateTime end = COleDateTime(year, month, 1, 0, 0, 0) +
                                     COleDateTimeSpan(static_cast<double>(months * 31 + 31));
            m_pWorkingCopy->GenerateDatesUntil(m_dates, end);
        } else {
            m_pWorkingCopy->GenerateDatesInRange(m_dates);
        }
        texts.reserve(m_dates.size());
        for (const COleDateTime& date : m_dates)
            texts.push_back(PreviewText(date));
    }
    // An unchanged list returns false, so the tick repaints only after a change.
    if (texts == m_preview)
        return false;
    SetPreview(std::move(texts));
    return true;
}

void CPrPgDateRecurBasic::SetPreview(std::vector<std::string> texts) {
    // The lookup set is only marked stale here; InPreview rebuilds it on first use.
    m_preview = std::move(texts);
    m_previewSet.clear();
    m_previewSetValid = false;
}

bool CPrPgDateRecurBasic::InPreview(const std::string& text) const {
    // Built when first asked after a change: most ticks change nothing and draw nothing.
    if (!m_previewSetValid) {
        // InPreview is const, so the set and its flag are cached state that it fills from
        // m_preview.
        m_previewSet.insert(m_preview.begin(), m_preview.end());
        m_previewSetValid = true;
    }
    return m_previewSet.count(text) != 0;
}

void CPrPgDateRecurBasic::OnTimer(int id) {
    if (id != kTimerId)
        return;
    // Each tick saves the controls into the working copy, so the preview follows edits without
    // Apply.
    SaveToSchedule();
    if (RefreshPreview() && m_calendar)
        m_calendar->update();
}

void CPrPgDateRecurBasic::OnCalendarClick() {
    if (!m_calendar || !m_pWorkingCopy)
        return;
    const COleDateTime day = m_calendar->GetSelectedDate();
    // An empty selection, as this handler leaves it, is ignored.
    if (day.GetStatus() != COleDateTime::valid)
        return;
    const std::string text = PreviewText(day);
    // The message shows the day in the long date format of the regional settings.
    const std::string longDate = day.Format(COleDateTimeEx::GetLongDateFormat().c_str());
    std::vector<std::string> preview = m_preview;
    // A covered day moves from the added dates to the removed dates, any other day the other way;
    // the preview copy changes at once, so the highlight flips before the next tick regenerates
    // it.
    if (InPreview(text)) {
        std::erase(preview, text);
        SetPreview(std::move(preview));
        m_pWorkingCopy->RemoveAddedDate(day);
        m_pWorkingCopy->AddRemovedDate(day);
        platform::MessageBox(
            0,
            tr("%1 has been removed from the pattern.").arg(QString::fromStdString(longDate)).toStdString(),
            "", MB_OK);
    } else {
        preview.push_back(text);
        SetPreview(std::move(preview));
        m_pWorkingCopy->RemoveRemovedDate(day);
        m_pWorkingCopy->AddAddedDate(day);
        platform::MessageBox(
            0, tr("%1 has been added to the pattern.").arg(QString::fromStdString(longDate)).toStdString(),
            "", MB_OK);
    }
    // The selection is cleared after each click and the calendar repainted.
    COleDateTime none;
    none.SetStatus(COleDateTime::invalid);
    m_calendar->SetSelectedDate(none);
    m_calendar->update();
}

void CPrPgDateRecurBasic::OnClearRemoved() {
    if (!m_pWorkingCopy)
        return;
    m_pWorkingCopy->ClearRemovedDates();
    // RefreshPreview regenerates from the copy, now without the cleared dates.
    RefreshPreview();
    m_calendar->update();
}

void CPrPgDateRecurBasic::OnClearAdded() {
    if (!m_pWorkingCopy)
        return;
    m_pWorkingCopy->ClearAddedDates();
    RefreshPreview();
    m_calendar->update();
}

// The controls' own behaviour.

void CPrPgDateRecurBasic::OnEnableClicked() {
    m_nEnabled = m_enable->isChecked() ? 1 : 0;
    EnableControls(m_nEnabled);
}

void CPrPgDateRecurBasic::EnableControls(BOOL on) {
    if (!m_calendar)
        return;
    // The calendar and intervals are hidden rather than disabled; ids that were not built are
    // skipped.
    m_calendar->setVisible(on != FALSE);
    m_intervals->setVisible(on != FALSE);
    for (int id : kPatternControls)
        if (QWidget* control = Control(id))
            control->setEnabled(on != FALSE);
}

void CPrPgDateRecurBasic::ShowTypeControls(int type) {
    const std::vector<int>* lists[4] = {&kDailyControls, &kWeeklyControls, &kMonthlyControls,
                                        &kYearlyControls};
    // Only the controls of the given type show; a type outside 0 to 3 hides all four lists.
    for (int t = 0; t < 4; ++t)
        for (int id : *lists[t])
            if (QWidget* control = Control(id))
                control->setVisible(t == type);
}

void CPrPgDateRecurBasic::SelectRadio(int* field, int value) {
    // The controls are saved first, so the text just typed reaches its field; without this the
    // UpdateData(false) below would write the old field values back over it.
    UpdateData(true);
    *field = value;
    UpdateData(false);
}

bool CPrPgDateRecurBasic::NumberKeyPasses(const QKeyEvent& key) {
    // Every other key, including Delete, the arrows and Ctrl+V, is swallowed.
    switch (key.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        // Digits of the main keys and of the keypad; Qt gives both the same key codes.
        return key.key() >= Qt::Key_0 && key.key() <= Qt::Key_9;
    }
}

bool CPrPgDateRecurBasic::eventFilter(QObject* watched, QEvent* event) {
    // Returning true consumes the key press, so a rejected key never reaches the edit.
    if (event->type() == QEvent::KeyPress) {
        for (QLineEdit* edit : m_numberEdits)
            if (watched == edit)
                return !NumberKeyPasses(*static_cast<QKeyEvent*>(event));
    }
    return CPropertyPage::eventFilter(watched, event);
}

// The sheet's steps.

BOOL CPrPgDateRecurBasic::OnSetActive() {
    // Each activation reloads the controls from the working copy.
    LoadFromSchedule();
    return CPropertyPage::OnSetActive();
}

BOOL CPrPgDateRecurBasic::OnKillActive() {
    // Leaving the page or applying saves the controls into the working copy only; the real
    // schedule is written in OnOK.
    SaveToSchedule();
    return CPropertyPage::OnKillActive();
}

BOOL CPrPgDateRecurBasic::OnApply() {
    SaveToSchedule();
    return CPropertyPage::OnApply();
}

void CPrPgDateRecurBasic::OnOK() {
    SaveToSchedule();
    // The timer is stopped first, so no tick saves or regenerates while the copy is written.
    m_timer->stop();
    if (m_pWorkingCopy) {
        CScheduler* scheduler = m_pWorkingCopy->GetScheduler();
        // A default unique_lock holds nothing, so without a scheduler the copy is made unlocked.
        std::unique_lock<CSchedulerLock> lock;
        if (scheduler)
            lock = std::unique_lock<CSchedulerLock>(scheduler->Lock());
        if (m_pRealSchedule) {
            // The real schedule keeps the state it last posted (the tick may have posted since the
            // page opened); a change of its enabled value still resets it, so the tick posts again.
            const int ownState = m_pRealSchedule->GetState();
            const bool enabledChanges = m_pRealSchedule->IsEnabled() != m_pWorkingCopy->IsEnabled();
            m_pRealSchedule->CopyScheduleFrom(*m_pWorkingCopy);
            m_pRealSchedule->SetState(enabledChanges ? 0 : ownState);
        }
        if (m_bNewSchedule && m_ownedNewSchedule && scheduler) {
            // Ownership of the new schedule passes to the scheduler; m_pRealSchedule still points
            // to it, and m_bNewSchedule turns false so a later OnCancel does not destroy it.
            scheduler->AddSchedule(std::move(m_ownedNewSchedule));
            m_bNewSchedule = FALSE;
        }
    }
    CPropertyPage::OnOK();
}

void CPrPgDateRecurBasic::OnCancel() {
    m_timer->stop();
    // A new schedule never handed over is destroyed, and m_pRealSchedule is cleared since it
    // pointed to the same object.
    if (m_bNewSchedule) {
        m_ownedNewSchedule.reset();
        m_pRealSchedule = nullptr;
    }
    CPropertyPage::OnCancel();
}

void CPrPgDateRecurBasic::OnDelete() {
    if (platform::MessageBox(0, tr("Delete this schedule?").toStdString(), tr("Warning").toStdString(),
                             MB_ICONWARNING | MB_YESNO) != IDYES)
        return;
    m_timer->stop();
    if (m_pRealSchedule && m_pRealSchedule->GetScheduler()) {
        CScheduler* scheduler = m_pRealSchedule->GetScheduler();
        // The scheduler's lock is held while the schedule is removed; the page forgets it only
        // when RemoveSchedule reports success.
        std::lock_guard lock(scheduler->Lock());
        if (scheduler->RemoveSchedule(m_pRealSchedule))
            m_pRealSchedule = nullptr;
    }
    // The page then removes itself from the sheet, whether or not the removal succeeded.
    if (CPropertySheet* sheet = GetSheet())
        sheet->RemovePage(this);
}
