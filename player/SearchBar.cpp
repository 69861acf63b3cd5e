/*
 * Implements the search bar: editable lists for a root folder, a day, a start time and a duration.
 * Choosing or entering a root queues a scan job; its results fill the day list, and a change of
 * day, time or duration queues a play-list job. One worker thread runs one job at a time and takes
 * only the latest one queued. A job number compared with m_current under m_lock lets a newer job,
 * or closing, stop the running job and drop its result. The worker reports by posting kJobDone to
 * the bar's message window, and roots added by the user are stored under the user's key.
 */
#include "player/SearchBar.h"

#include "common/CameraRecordsKey.h"
#include "common/FolderPicker.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "player/ComboBoxSuper.h"
#include "player/PlayPanel.h"
#include "player/SearchParsers.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>

#include <cstring>

namespace {

constexpr int kValueRole = CComboBoxSuper::kValueRole;

// Trims only spaces: "  abc " gives "abc", and text made only of spaces gives an empty string.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Text(const QComboBox* box) {
    return box->currentText().toStdString();
}

// A text value read into a 260-byte buffer: missing, unreadable or not text gives "".
std::string ReadText(HKEY root, const std::string& path, const char* name) {
    platform::CRegKey key;
    if (key.Create(root, path) != ERROR_SUCCESS)
        return "";
    // The buffer is kPathChars long; the size passed leaves its last byte free.
    char buffer[CSearchBar::kPathChars] = {};
    DWORD type = 0, size = sizeof buffer - 1;
    if (key.QueryValue(name, &type, buffer, &size) != ERROR_SUCCESS || type != REG_SZ)
        return "";
    // Terminates at the size returned, in case the stored value carries no terminator, never past
    // the buffer's last byte.
    buffer[std::min<DWORD>(size, sizeof buffer - 1)] = '\0';
    return std::string(buffer, ::strnlen(buffer, sizeof buffer));
}

// Gives an empty list when the key cannot be opened, and stops at the first index whose
// enumeration fails.
std::vector<std::string> SubKeys(HKEY root, const std::string& path) {
    std::vector<std::string> names;
    platform::CRegKey key;
    if (key.Open(root, path) != ERROR_SUCCESS)
        return names;
    std::string name;
    for (DWORD i = 0; key.EnumKey(i, name) == ERROR_SUCCESS; ++i)
        names.push_back(name);
    return names;
}

// Enter in a list's edit field starts the bar's search and goes no further: the dialog around the
// bar would take it for its default button (play/pause, or the browse button). A key press reaches
// the combo box, which has the focus and hands keys to its edit field directly, past the edit
// field's filters: the filter watches both.
class EnterFilter : public QObject {
public:
    EnterFilter(QObject* parent, std::function<void()> pressed)
        : QObject(parent), m_pressed(std::move(pressed)) {}

protected:
    // Consumes Return and Enter and calls the callback; every other event goes on unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_pressed();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_pressed;
};

} // namespace

CSearchBar::CSearchBar(QWidget* parent, CPlayPanel& panel, const CCommandLineOptions& options, FolderAsk ask)
    : QWidget(parent), m_panel(panel), m_options(options), m_ask(std::move(ask)) {
    setObjectName("searchBar");
    if (!m_ask) {
        // Returns the chosen folder only when Browse returns 2, and an empty string otherwise,
        // which OnBrowse treats as cancelled.
        m_ask = [](QWidget* owner, const std::string& title, const std::string& start) {
            CFolderPicker picker;
            picker.SetTitle(title.c_str());
            picker.SetInitialFolder(start.c_str());
            char path[CFolderPicker::kPathChars] = {};
            return picker.Browse(owner, path) == 2 ? std::string(path) : std::string();
        };
    }
    // Attached before any list exists, so the Enter filters and OnInitDialog can post to the
    // window.
    m_window.Attach(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        return WindowProc(message, wParam, lParam);
    });
    // The labels are created in the order Path, Date, Time, Duration; LayOut relies on
    // findChildren returning them in that order.
    auto makeList = [this](const char* label, int id, bool sorted, QComboBox* box) {
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setObjectName(QString::number(id));
        if (sorted)
            box->model()->sort(0);
        new QLabel(label, this);
        auto* enter =
            new EnterFilter(box, [this, id] { platform::PostMessage(m_window.Id(), kEnterPressed, 0, id); });
        box->installEventFilter(enter);
        box->lineEdit()->installEventFilter(enter);
        return box;
    };
    m_path = new CComboBoxSuper(this);
    makeList("Path", kPathId, true, m_path);
    m_date = makeList("Date", kDateId, true, new QComboBox(this));
    m_time = makeList("Time", kTimeId, true, new QComboBox(this));
    m_duration = makeList("Duration", kDurationId, false, new QComboBox(this));
    // Their size hints follow the entries they hold: LayOut gives each room for its longest. A day
    // ("yyyy/mm/dd") has room before the first scan too.
    for (QComboBox* box : {m_date, m_time, m_duration})
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_date->setMinimumContentsLength(10);
    m_path->view()->setMinimumWidth(450);
    m_remove = new QPushButton("Remove", this);
    m_browse = new QPushButton("...", this);
    // Activating a path selects and scans it. The other lists copy the chosen item into their edit
    // field and then request a play list.
    connect(m_path, qOverload<int>(&QComboBox::activated), this, &CSearchBar::OnPathSelected);
    for (QComboBox* box : {m_date, m_time, m_duration})
        connect(box, qOverload<int>(&QComboBox::activated), this, [this, box](int index) {
            box->setEditText(box->itemText(index));
            RequestPlayList();
        });
    connect(m_remove, &QPushButton::clicked, this, &CSearchBar::OnRemove);
    connect(m_browse, &QPushButton::clicked, this, &CSearchBar::OnBrowse);
    // The worker starts before OnInitDialog, which can queue a scan.
    m_worker = std::thread([this] { WorkerLoop(); });
    OnInitDialog();
}

// Saves the roots and detaches the window so that no later posts reach it. Raising m_current makes
// the running job's superseded check return true, and the destructor then waits for the worker to
// end.
CSearchBar::~CSearchBar() {
    SaveRoots();
    m_window.Detach();
    {
        std::lock_guard lock(m_lock);
        m_quit = true;
        ++m_current; // the running job starts nothing more
    }
    m_wake.notify_all();
    m_worker.join();
}

// Product folders come first, labelled with the product's key name. A camera folder is added,
// labelled with the camera's key name, only when it equals none of the product folders; camera
// entries are not compared with one another.
std::vector<std::pair<std::string, std::string>> CSearchBar::RegistryRoots() {
    std::vector<std::pair<std::string, std::string>> roots;
    const std::string products = "Software\\Corvanta";
    for (const std::string& product : SubKeys(HKEY_LOCAL_MACHINE, products)) {
        const std::string key = products + "\\" + product + "\\Surveillance";
        for (const char* name : {"SurveillanceDir", "MotionDir"}) {
            const std::string dir = ReadText(HKEY_LOCAL_MACHINE, key, name);
            if (!dir.empty())
                roots.emplace_back(dir, product);
        }
    }
    const std::size_t productCount = roots.size();
    const std::string cameras = kCameraRecordsKey;
    for (const std::string& camera : SubKeys(HKEY_LOCAL_MACHINE, cameras)) {
        for (const char* kind : {"\\Capture\\Stillness", "\\Capture\\Motion"}) {
            const std::string dir = ReadText(HKEY_LOCAL_MACHINE, cameras + "\\" + camera + kind, "Directory");
            if (dir.empty())
                continue;
            bool known = false;
            for (std::size_t i = 0; i < productCount; ++i)
                known = known || roots[i].first == dir;
            if (!known)
                roots.emplace_back(dir, camera);
        }
    }
    return roots;
}

// Fills 24 hourly start times and the duration list, selecting index 5, "01 hour". All lists but
// Path stay disabled until a scan finds days.
void CSearchBar::OnInitDialog() {
    m_date->clear();
    m_date->setEnabled(false);
    for (int hour = 0; hour < 24; ++hour)
        m_time->addItem(QString::asprintf("%02d : 00 : 00", hour));
    for (const char* d :
         {"10 sec", "30 secs", "01 min", "10 mins", "30 mins", "01 hour", "12 hours", "01 day", "07 days"})
        m_duration->addItem(d);
    m_time->setCurrentIndex(0);
    m_duration->setCurrentIndex(5);
    const bool hasOptions = m_options.Count() > 0;
    if (hasOptions) {
        const struct {
            QComboBox* box;
            const char* name;
            const char* def;
        } fields[] = {{m_time, "-time", "00:00:00"}, {m_duration, "-duration", "01 hour"}};
        for (const auto& f : fields) {
            const QString value = QString::fromStdString(m_options.GetValue(f.name, 0, f.def));
            // An option value is added only when no entry starts with it, and then it is selected
            // by its exact text.
            if (f.box->findText(value, Qt::MatchStartsWith) < 0) {
                f.box->addItem(value);
                // "Time" is a sorted list: the new entry takes its place in the order.
                if (f.box == m_time)
                    m_time->model()->sort(0);
                f.box->setCurrentIndex(f.box->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive));
            }
        }
    }
    m_time->setEnabled(false);
    m_duration->setEnabled(false);
    m_remove->setEnabled(false);

    // Roots read from the machine get value 0, which cannot be removed; roots stored by the user
    // get value 1.
    for (const auto& [path, label] : RegistryRoots())
        AddPath(path, 0, label);
    platform::CRegKey key;
    if (key.Create(HKEY_CURRENT_USER, kKey) == ERROR_SUCCESS) {
        DWORD type = 0;
        std::string data;
        if (key.QueryValue("PathList", type, data) == ERROR_SUCCESS && type == REG_BINARY) {
            // Whole records only; a damaged tail is dropped.
            for (std::size_t at = 0; at + kPathChars <= data.size(); at += kPathChars) {
                const char* record = data.data() + at;
                // Each record is read up to its first zero byte, at most kPathChars-1 characters.
                AddPath(std::string(record, ::strnlen(record, kPathChars - 1)), 1, "");
            }
        }
    }
    // The first root is "-path" when options were given, otherwise the stored "Last".
    std::string first = hasOptions ? m_options.GetValue("-path", 0, "") : "";
    if (first.empty())
        first = ReadText(HKEY_CURRENT_USER, kKey, "Last");
    first = Trim(first);
    // A known root is selected and scanned at once. Unknown text is put in the field, and a posted
    // Enter scans it once the message arrives.
    const int index = FindExact(first);
    if (index >= 0) {
        m_path->setCurrentIndex(index);
        OnPathSelected(index);
    } else {
        m_path->setEditText(QString::fromStdString(first));
        platform::PostMessage(m_window.Id(), kEnterPressed, 0, kPathId);
    }
    LayOut();
}

// Sorting moves the new item, so it is found again as the last item of that text that has no value
// yet; items added earlier have already been given one.
int CSearchBar::AddPath(const std::string& path, int value, const std::string& label) {
    m_path->addItem(QString::fromStdString(path));
    m_path->model()->sort(0);
    const int index = FindExact(path);
    // The newest item of that text carries the value.
    for (int i = m_path->count() - 1; i >= 0; --i) {
        if (m_path->itemText(i).toStdString() == path && !m_path->itemData(i, kValueRole).isValid()) {
            m_path->SetItemValue(i, value);
            m_path->SetItemLabel(i, label);
            return i;
        }
    }
    return index;
}

// Returns the first case-sensitive exact match, or -1.
int CSearchBar::FindExact(const std::string& text) const {
    for (int i = 0; i < m_path->count(); ++i)
        if (m_path->itemText(i).toStdString() == text)
            return i;
    return -1;
}

// Remove is enabled only when the text in the field names a user root, one with value 1.
void CSearchBar::UpdateRemove() {
    const int index = FindExact(Text(m_path));
    m_remove->setEnabled(index >= 0 && m_path->GetItemValue(index) == 1);
}

void CSearchBar::OnPathSelected(int index) {
    if (index < 0 || index >= m_path->count())
        return;
    // The days are cleared so that RequestPlayList only stops the panel until the scan has
    // finished.
    m_days.clear();
    m_path->setEditText(m_path->itemText(index));
    m_remove->setEnabled(m_path->GetItemValue(index) == 1);
    StartScan(Text(m_path));
}

// Disables every field and the panel's controls; OnJobDone enables them again. Always returns
// TRUE.
BOOL CSearchBar::StartScan(const std::string& root) {
    m_scanRoot = root;
    m_panel.ShowStatus(kWaitText);
    Job job;
    job.scan = true;
    job.root = root;
    Queue(job);
    for (QWidget* w : std::initializer_list<QWidget*>{m_remove, m_path, m_date, m_time, m_duration})
        w->setEnabled(false);
    m_panel.EnableControls(FALSE);
    return TRUE;
}

// Replaces any waiting job, so only the newest is kept. The higher number marks a running job as
// superseded.
void CSearchBar::Queue(Job job) {
    {
        std::lock_guard lock(m_lock);
        job.number = ++m_current;
        m_next = std::move(job);
        m_waiting = true;
    }
    m_wake.notify_all();
}

bool CSearchBar::Busy() const {
    std::lock_guard lock(m_lock);
    return m_waiting || m_running;
}

void CSearchBar::WorkerLoop() {
    // The lock is held only while a job is taken and its result stored; it is released while the
    // job runs, so the interface can queue new jobs.
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || m_waiting; });
        if (m_quit)
            return;
        Job job = std::move(m_next);
        m_waiting = false;
        m_running = true;
        lock.unlock();
        WPARAM result = 0;
        std::vector<ArchiveDay> days;
        // A newer job (or closing) stops this one between folders; its result is dropped below.
        auto superseded = [this, number = job.number] {
            std::lock_guard check(m_lock);
            return m_quit || number != m_current;
        };
        if (job.scan) {
            result = m_panel.ScanRoot(job.root, days, superseded) ? kScanDone : kScanFailed;
        } else if (m_panel.BuildPlayList(job.day, job.time, job.seconds, superseded)) {
            // StartPlaying runs under the lock, so no new job can be queued between the check and
            // the start.
            std::lock_guard check(m_lock);
            // A replaced job starts nothing.
            if (job.number == m_current)
                m_panel.StartPlaying();
            result = kListDone;
        } else {
            result = kListFailed;
        }
        lock.lock();
        m_running = false;
        // Only a job that is still current stores its days and posts its result, with the job's
        // number in lParam.
        if (job.number == m_current && !m_quit) {
            if (job.scan)
                m_workerDays = std::move(days);
            platform::PostMessage(m_window.Id(), kJobDone, result, job.number);
        }
    }
}

LRESULT CSearchBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kJobDone) {
        OnJobDone(wParam, lParam);
    } else if (message == kEnterPressed) {
        // Enter in the path field scans the trimmed text; Enter in any other list requests a play
        // list.
        if (lParam == kPathId)
            StartScan(Trim(Text(m_path)));
        else
            RequestPlayList();
    }
    return 0;
}

void CSearchBar::EnableControl(int id, bool enable) {
    // Controls are found through their numeric object names, which are their ids.
    if (QWidget* w = findChild<QWidget*>(QString::number(id)))
        w->setEnabled(enable);
}

void CSearchBar::EnableFields(bool enable) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_path, m_date, m_time, m_duration})
        w->setEnabled(enable);
    if (enable)
        UpdateRemove();
    else
        m_remove->setEnabled(false);
}

// Checks the number again, because a newer job may have been queued after the result was posted.
void CSearchBar::OnJobDone(WPARAM result, LPARAM job) {
    {
        std::lock_guard lock(m_lock);
        if (job != m_current)
            return; // replaced since
    }
    m_path->setEnabled(true);
    UpdateRemove();
    switch (result) {
    case kScanFailed:
        m_panel.ShowStatus(kFailText);
        break;
    case kScanDone: {
        {
            std::lock_guard lock(m_lock);
            // The days are copied under the lock, because the worker writes m_workerDays.
            m_days = m_workerDays;
        }
        m_panel.EnableControls(TRUE);
        int index = FindExact(m_scanRoot);
        // A root that was typed and scanned successfully is added as a user root, with value 1 and
        // the label " ".
        if (index < 0)
            index = AddPath(m_scanRoot, 1, " ");
        m_path->setCurrentIndex(index);
        m_path->setEditText(QString::fromStdString(m_scanRoot));
        UpdateRemove();
        FillDates();
        break;
    }
    case kListDone:
        EnableFields(true);
        break;
    case kListFailed:
        EnableFields(true);
        m_panel.ShowStatus(kFailText);
        break;
    default:
        break;
    }
}

// Rebuilds the day list from the scan. A key of six or more characters gets '/' after its sixth
// and then its fourth character, inserted in that order so the first insert does not shift the
// second position.
void CSearchBar::FillDates() {
    m_date->clear();
    const bool hasOptions = m_options.Count() > 0;
    const QString date = QString::fromStdString(hasOptions ? m_options.GetValue("-date", 0, "") : "");
    if (!m_days.empty() || !date.isEmpty()) {
        m_date->setEnabled(true);
        for (const ArchiveDay& day : m_days) {
            QString key = QString::fromStdString(day.key);
            if (key.size() >= 6)
                key.insert(6, '/').insert(4, '/');
            m_date->addItem(key);
        }
        // A "-date" value is added only when no day starts with it.
        if (!date.isEmpty() && m_date->findText(date, Qt::MatchStartsWith) < 0)
            m_date->addItem(date);
        m_date->model()->sort(0);
        // The newest day, also when "-date" names another.
        int newest = m_date->count() - 1;
        if (!m_days.empty()) {
            QString key = QString::fromStdString(m_days.back().key);
            for (const ArchiveDay& day : m_days)
                key = std::max(key, QString::fromStdString(day.key));
            if (key.size() >= 6)
                key.insert(6, '/').insert(4, '/');
            newest = m_date->findText(key, Qt::MatchExactly | Qt::MatchCaseSensitive);
        }
        m_date->setCurrentIndex(newest);
    } else {
        m_date->setEnabled(false);
    }
    // The option values are matched by prefix; when nothing matches, max(0, ...) falls back to the
    // first entry.
    if (hasOptions) {
        m_time->setCurrentIndex(
            std::max(0, m_time->findText(QString::fromStdString(m_options.GetValue("-time", 0, "00:00:00")),
                                         Qt::MatchStartsWith)));
        m_duration->setCurrentIndex(std::max(
            0, m_duration->findText(QString::fromStdString(m_options.GetValue("-duration", 0, "01 hour")),
                                    Qt::MatchStartsWith)));
    } else {
        m_time->setCurrentIndex(0);
        m_duration->setCurrentIndex(5);
    }
    m_time->setEnabled(!m_days.empty());
    m_duration->setEnabled(!m_days.empty());
    LayOut();
    // Ends by requesting a play list for the day and time now selected.
    RequestPlayList();
}

// Without days the panel is only stopped. A day text that cannot be parsed returns silently, while
// a bad start time shows a message.
void CSearchBar::RequestPlayList() {
    if (m_days.empty()) {
        m_panel.Stop();
        return;
    }
    Job job;
    job.scan = false;
    if (!ParseDayText(Text(m_date), job.day))
        return;
    if (!ParseStartTime(Text(m_time), job.time)) {
        platform::MessageBox(static_cast<HWND>(m_window.Id()), "Invalid start time format", "Invalid Input",
                             MB_OK | MB_ICONERROR);
        return;
    }
    job.seconds = ParseDuration(Text(m_duration));
    // Disables the fields, shows the wait text and stops playback before queuing; OnJobDone
    // enables the fields again.
    for (QWidget* w : std::initializer_list<QWidget*>{m_remove, m_path, m_date, m_time, m_duration})
        w->setEnabled(false);
    m_panel.ShowStatus(kWaitText);
    m_panel.Stop();
    Queue(job);
}

// Only user roots can be removed. After a removal the first remaining root is selected and
// scanned.
void CSearchBar::OnRemove() {
    const int index = FindExact(Text(m_path));
    if (index < 0 || m_path->GetItemValue(index) != 1)
        return;
    m_path->removeItem(index);
    if (m_path->count() > 0) {
        m_path->setCurrentIndex(0);
        OnPathSelected(0);
    }
}

void CSearchBar::OnBrowse() {
    std::string start = Trim(Text(m_path));
    // With an empty field the picker starts in the process's current folder.
    if (start.empty())
        start = QDir::currentPath().toStdString();
    const std::string chosen = m_ask(this, kBrowseTitle, start);
    if (chosen.empty())
        return;
    // An existing entry that starts with the chosen folder is taken before a new one is added.
    int index = m_path->findText(QString::fromStdString(chosen), Qt::MatchStartsWith);
    if (index < 0)
        index = AddPath(chosen, 0, "");
    m_path->setCurrentIndex(index);
    OnPathSelected(index);
}

// Runs at most once, guarded by m_saved.
void CSearchBar::SaveRoots() {
    if (m_saved)
        return;
    m_saved = true;
    std::string records;
    for (int i = 0; i < m_path->count(); ++i) {
        if (m_path->GetItemValue(i) != 1)
            continue;
        // A root that does not fit a record is left out rather than cut.
        const std::string path = m_path->itemText(i).toStdString();
        if (path.size() >= kPathChars)
            continue;
        // Each record is kPathChars bytes padded with zeros; the length check above always leaves
        // a terminator.
        std::string record(kPathChars, '\0');
        std::memcpy(record.data(), path.data(), path.size());
        records += record;
    }
    platform::CRegKey key;
    if (key.Create(HKEY_CURRENT_USER, kKey) != ERROR_SUCCESS)
        return;
    // With no user roots the stored list is deleted rather than written empty. "Last" is always
    // written, cut to kPathChars-1 characters.
    if (records.empty())
        key.DeleteValue("PathList");
    else
        key.SetValue("PathList", REG_BINARY, records.data(), records.size());
    std::string last = Text(m_path).substr(0, kPathChars - 1);
    key.SetValue("Last", REG_SZ, last.c_str(), last.size() + 1);
}

void CSearchBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

// Does nothing unless exactly four labels exist. The left column is the wider of the Path and Date
// labels, at least 40, plus 1. At a width of 800, Remove sits at 740 and "..." at 712.
void CSearchBar::LayOut() {
    const int w = width();
    const auto labels = findChildren<QLabel*>();
    if (labels.size() != 4)
        return;
    // Labels as wide as their text in the font they have, fields wide enough for their longest entry;
    // the width left over is shared by the three fields of the second line.
    auto wide = [](const QWidget* widget, int least) { return std::max(least, widget->sizeHint().width()); };
    const int left = std::max(wide(labels[0], 40), wide(labels[1], 40)) + 1;
    m_remove->setGeometry(w - 60, 2, 60, 22);
    m_browse->setGeometry(w - 60 - 4 - 24, 2, 24, 22);
    m_path->setGeometry(left, 2, std::max(0, w - 60 - 4 - 24 - 2 - left), 22);
    labels[0]->setGeometry(0, 4, left - 1, 18);
    labels[1]->setGeometry(0, 30, left - 1, 18);
    QComboBox* const boxes[] = {m_date, m_time, m_duration};
    const int labelWidths[] = {0, wide(labels[2], 0), wide(labels[3], 0)};
    constexpr int kGap = 4, kLabelGap = 5;
    int needed = 2 * kGap;
    for (int i = 0; i < 3; ++i)
        needed += boxes[i]->sizeHint().width() + (i == 0 ? 0 : labelWidths[i] + kLabelGap);
    // The spare width is split evenly among the three boxes and added to their size hints; when it
    // is negative, the boxes shrink by a third of the shortage each, never below 0.
    const int share = (w - left - needed) / 3;
    int x = left;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            labels[i + 1]->setGeometry(x, 30, labelWidths[i], 18);
            x += labelWidths[i] + kLabelGap;
        }
        const int boxWidth = std::max(0, boxes[i]->sizeHint().width() + share);
        boxes[i]->setGeometry(x, 28, boxWidth, 22);
        x += boxWidth + kGap;
    }
}
