#pragma once
// CSearchBar: the strip at the top of the player where the user picks an archive root ("Path"), a
// day ("Date"), a start time ("Time") and a duration ("Duration"). It gathers roots from the
// registry and from the user's own list ("PathList"), scans a root for days and builds play lists
// on its worker, and starts the play panel on success.
//
// Threads: one worker thread runs the jobs one after another; a new job replaces one still waiting
// and asks the running one to stop (it then posts nothing and starts nothing). A job reports by
// posting kJobDone to the bar with the job's number, and the bar ignores the reports of jobs it has
// replaced since. The destructor asks the worker to stop and waits for the running job to end: a
// job reads only the first and last frames of the folders of one root, so that wait is short.

#include "player/ComboBoxSuper.h"
#include "player/CommandLineOptions.h"
#include "player/PlayerParts.h"
#include "player/SurVideoPlayList.h"

#include "platform/MessageWindow.h"

#include <QWidget>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QComboBox;
class QPushButton;

class CSearchBar : public QWidget, public ISearchBar {
    Q_OBJECT
public:
    static constexpr UINT kEnterPressed = WM_USER + 256; // lParam: the list's control id
    static constexpr UINT kJobDone = WM_USER + 257;      // wParam: kScan*, kList*; lParam: the job
    enum : WPARAM { kScanFailed = 1, kScanDone = 2, kListDone = 3, kListFailed = 4 };
    enum : int { kPathId = 1024, kDateId = 1025, kTimeId = 1026, kDurationId = 1028 };
    static constexpr int kPathChars = 260;
    static constexpr const char* kKey = "Software\\Corvanta\\Replayo";
    static constexpr const char* kWaitText = "Please wait while Replayo is generating play list...";
    static constexpr const char* kFailText = "Cannot generate play list";
    static constexpr const char* kBrowseTitle =
        "Please select your camera's surveillance directory.\r\n\r\nExample: Surveillance_CameraName";

    // Asks for a folder (initial folder given); empty when cancelled. Tests answer it.
    using FolderAsk =
        std::function<std::string(QWidget* owner, const std::string& title, const std::string& start)>;

    CSearchBar(QWidget* parent, CPlayPanel& panel, const CCommandLineOptions& options, FolderAsk ask = {});
    ~CSearchBar() override;

    QWidget* Widget() override { return this; }
    HWND WindowId() const { return m_window.Id(); }

    BOOL StartScan(const std::string& root);
    void RequestPlayList();
    void FillDates();
    void EnableControl(int id, bool enable);
    // Saves "PathList" and "Last" (also done when the bar goes).
    void SaveRoots();

    QComboBox* PathList() const { return m_path; }
    QComboBox* DateList() const { return m_date; }
    QComboBox* TimeList() const { return m_time; }
    QComboBox* DurationList() const { return m_duration; }
    QPushButton* RemoveButton() const { return m_remove; }
    QPushButton* BrowseButton() const { return m_browse; }
    // Whether a job runs or waits.
    bool Busy() const;

    // The product and camera roots of the registry, products first, each root once: (path, label).
    static std::vector<std::pair<std::string, std::string>> RegistryRoots();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Job {
        int number = 0;
        bool scan = true;
        std::string root, day, time;
        int seconds = 0;
    };
    void OnInitDialog();
    // Places the labels and fields in the bar's width (on every resize, and once the lists are filled).
    void LayOut();
    void OnPathSelected(int index);
    void OnRemove();
    void OnBrowse();
    void OnJobDone(WPARAM result, LPARAM job);
    void Queue(Job job);
    void WorkerLoop();
    void EnableFields(bool enable);
    void UpdateRemove();
    int AddPath(const std::string& path, int value, const std::string& label);
    int FindExact(const std::string& text) const;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    CPlayPanel& m_panel;
    const CCommandLineOptions& m_options;
    FolderAsk m_ask;
    CComboBoxSuper* m_path = nullptr;
    QComboBox* m_date = nullptr;
    QComboBox* m_time = nullptr;
    QComboBox* m_duration = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_browse = nullptr;
    // The day list of the last scan (GUI thread).
    std::vector<ArchiveDay> m_days;
    std::string m_scanRoot;
    bool m_saved = false;

    // Shared with the worker, under m_lock.
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_waiting = false; // m_next holds a job
    bool m_running = false;
    bool m_quit = false;
    Job m_next;
    int m_current = 0; // number of the newest job
    std::vector<ArchiveDay> m_workerDays;
    std::thread m_worker;

    platform::CMessageWindow m_window;
};
