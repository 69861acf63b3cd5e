/*
 * Supports the settings pages' tests with a head double and a recording host. The head double
 * holds a table of heads, logs use and move calls, and posts status to registered windows. The
 * host answers every ISettingsHost call from public fields and a CSettings tree registered from
 * the camera's key table, and logs each camera action as a line read back with Take().
 * SheetUnderTest keeps a pointer to the host, so the host must be declared before it and outlive
 * it. Select, Type and Choose stand in for a user's clicks, typing and picks.
 */
#pragma once
// The settings pages' tests: a host that records what the pages ask of the camera window, over a
// settings tree with the camera's own settings and defaults, and a sheet opened as the camera
// opens it.

#include "camera/SettingsTable.h"
#include "camera/TransparentWnd.h"
#include "common/JpegFile.h"
#include "common/Settings.h"
#include "head/PTZCrossbar.h"
#include "head/Tiltrax.h"
#include "platform/MessageWindow.h"
#include "platform/Messages.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsTreePropPage.h"
#include "settings/SettingsTreePropSheet.h"
#include "tests/scheduler/EditorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace corvanta::test {

// A head client over a table of heads: records the calls the pages make ("use 3", "move_by
// -1000.000000,-1000.000000"), refuses use_device for chosen handles, and posts status
// notifications to the windows registered in its slots, as the real client's pipe thread does.
class FakeHead : public CTiltrax {
public:
    bool register_client(const std::string&, bool) override { return true; }
    // Enumeration restarts at the lowest handle and fails when no head is plugged.
    bool start_enumeration() override {
        m_next = heads.begin();
        return !heads.empty();
    }
    bool reset_enumeration() override { return start_enumeration(); }
    // Handles come out in ascending order, then -1 at the end.
    int next_device(std::string*) override { return m_next == heads.end() ? -1 : (m_next++)->first; }
    // Every call is logged, refused ones included. A refused handle leaves inUse unchanged.
    bool use_device(int handle, bool) override {
        calls.push_back("use " + std::to_string(handle));
        if (refused.count(handle))
            return false;
        inUse = handle;
        return true;
    }
    bool move_to(float pan, float tilt) override { return Move("move_to", pan, tilt); }
    bool move_by(float pan, float tilt) override { return Move("move_by", pan, tilt); }
    int send_command(const std::string&) override { return 1; }
    bool get_position(float& pan, float& tilt) override {
        pan = tilt = 0;
        return true;
    }
    // With no head in use (-1) there is no description, so this returns false.
    bool get_current_description(std::string& text) override { return get_description(inUse, text); }
    void reserved_1(void*) override {}
    void reserved_2(void*) override {}
    bool reserved_3() override { return false; }
    void release() override {}
    int get_device_handle() override { return inUse; }
    bool get_description(int id, std::string& text) override {
        auto found = heads.find(id);
        if (found == heads.end())
            return false;
        text = found->second;
        return true;
    }
    int get_device_count() override { return static_cast<int>(heads.size()); }
    // One window per index slot: registering the same index again replaces it.
    bool register_window(std::int32_t window, UINT message, int index) override {
        windows[index] = {window, message};
        return true;
    }
    void set_channel(bool) override {}

    // A head as the service describes it.
    void Plug(int handle, const std::string& name = "Tiltrax Eye", const std::string& version = "2.1") {
        heads[handle] = "extended_name=" + name + "&version=" + version;
    }
    // The status goes to every registered window.
    void Notify(int status, int handle) {
        // Slots registered with window 0 are skipped.
        for (const auto& [slot, target] : windows)
            if (target.first)
                platform::PostMessage(target.first, target.second, static_cast<WPARAM>(status), handle);
    }
    // Returns the calls so far and empties the list, so each check sees only new calls.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }

    std::map<int, std::string> heads;
    std::set<int> refused;
    std::map<int, std::pair<std::int32_t, UINT>> windows;
    int inUse = -1;
    std::vector<std::string> calls;

private:
    // %f prints six decimals, so -1000 becomes "-1000.000000".
    bool Move(const char* what, float pan, float tilt) {
        char text[96];
        std::snprintf(text, sizeof text, "%s %f,%f", what, pan, tilt);
        calls.push_back(text);
        return true;
    }
    // Starting at end() makes next_device return -1 until start_enumeration runs.
    std::map<int, std::string>::iterator m_next = heads.end();
};

// Records what the pages ask of the camera. Actions become log lines, and queries are answered
// from the fields below, which tests set before building the sheet.
class RecordingHost : public ISettingsHost {
public:
    RecordingHost() {
        root.SetKey(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\SettingsPagesTest\\");
        // As the camera: shared values under their own section's key.
        root.SetGlobalsKey(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\SettingsPagesTestGlobals");
        const std::vector<SettingRow>& rows = SettingsKeyTable();
        // Registers every row of the camera's key table, with the data root and camera name
        // "cam1".
        RegisterRows(root, 0, rows.size(), SettingsContext{DataRoot() + "/", "cam1"}, 9000);
        // Only CAMERA_FINISH is logged and answered; any other message gets 0.
        camera.Attach(&cameraOwner, [this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message != platform::RegisterWindowMessage("CAMERA_FINISH"))
                return 0;
            log.push_back("camera_finish " + std::to_string(wParam) + "," + std::to_string(lParam));
            return finishAnswer;
        });
    }

    HWND GetMainWindowId() const override { return camera.Id(); }
    // With serversStayOn set to 8080, the HTTP port becomes 8080, the PHP socket port 8081, and
    // the call fails.
    BOOL StartServers() override {
        log.push_back("servers");
        // As the camera's servers that cannot move: they stay on their port, and the settings say so.
        if (serversStayOn != 0) {
            root.SetDWord("HttpSvr\\Port", static_cast<DWORD>(serversStayOn), 0);
            root.SetDWord("PHPSocket\\Port", static_cast<DWORD>(serversStayOn + 1), 0);
            return FALSE;
        }
        // As the camera's start of its servers: the ports taken are listed.
        if (listPorts) {
            ListUsedPort(root, "HttpSvr\\PortsUsed", static_cast<int>(root.GetDWord("HttpSvr\\Port")));
            ListUsedPort(root, "PHPSocket\\PortsUsed", static_cast<int>(root.GetDWord("PHPSocket\\Port")));
        }
        return TRUE;
    }
    std::vector<SettingsVideoSize> GetVideoSizeList() const override { return {}; }
    // Archive 1 reports the motion size; any other archive reports the stillness size.
    std::uint64_t GetArchiveSizeMB(int archive) override { return archive == 1 ? motionMB : stillnessMB; }
    BOOL IsSameArchiveDirectory() override { return sameFolder; }
    CSettings* GetSettings() override { return &root; }
    IScheduleHost* GetScheduleHost() override { return &scheduleHost; }
    std::string GetPublishedAddress() const override { return "10.0.0.5"; }
    int EnableTracking(int on) override {
        log.push_back(on ? "tracking on" : "tracking off");
        return 1;
    }
    void SetDetectionThreshold(int threshold) override {
        log.push_back("threshold " + std::to_string(threshold));
    }
    void RunSurveillanceThread(DWORD on) override { log.push_back("stillness " + std::to_string(on)); }
    int OpenSurveillanceArchive(int kind) override {
        log.push_back("reopen " + std::to_string(kind));
        return 1;
    }
    // Writes up to `frames` small JPEG files.
    int SaveAlarmSnapshot(int count, std::string& paths) override {
        paths.clear();
        int written = 0;
        // Writes min(count, frames) files. With count 3 and frames 2, it writes snap0.jpg and
        // snap1.jpg, joins them with ";" and returns 2.
        for (; written < count && written < frames; ++written) {
            const std::string path = DataRoot() + "/snap" + std::to_string(written) + ".jpg";
            std::vector<BYTE> pixels(16 * 16 * 3, 128);
            EXPECT_TRUE(JpegFile::RGBToJpegFile(path, pixels.data(), 16, 16, TRUE, 75));
            paths += (written ? ";" : "") + path;
        }
        return written;
    }
    int FtpUploadFile(const std::string& server, const std::string& user, const std::string& password,
                      const std::string& folder, BOOL passive, BOOL nameAsTime, int count) override {
        // passive and nameAsTime are written as adjacent digits, for example "10".
        log.push_back("ftp " + server + " " + user + " " + password + " " + folder + " " +
                      std::to_string(passive) + std::to_string(nameAsTime) + " " + std::to_string(count));
        return uploaded;
    }
    // Records the path asked for and always fills in both sizes, even when it reports failure.
    bool DriveSpace(const std::string& path, std::uint64_t& freeBytes, std::uint64_t& totalBytes) override {
        spaceAskedFor = path;
        freeBytes = freeSpace;
        totalBytes = totalSpace;
        return spaceKnown;
    }

    // Clearing hasHead makes the pages see no head at all.
    CTiltrax* GetTiltrax() override { return hasHead ? &head : nullptr; }
    CPTZCrossbar* GetPTZCrossbar() override { return &crossbar; }
    int SetVideoSize(int index) override {
        log.push_back("video size " + std::to_string(index));
        return 0;
    }
    void ShowTunerDialog(const std::string& address) override { log.push_back("tuner " + address); }
    BOOL IsPortInUse(const std::string& host, int port) override { return ::IsPortInUse(host, port); }
    int FindFreePort(int previous) override { return ::FindFreePort(root, previous); }
    bool GetInstallationId(std::string& id) override {
        id = installationId;
        return storeReadable;
    }
    BOOL CheckPublicListing(const std::function<bool()>&) override {
        log.push_back("listing check");
        return TRUE;
    }
    int EnableOnlineListing(int on) override {
        log.push_back("online listing " + std::to_string(on));
        return 1;
    }
    std::string GetDirectoryHost() const override { return "maker.test"; }
    bool EditPortLists(const std::function<void()>& edit) override { return WithPortMutex(edit); }

    // The thumbnails as the main window keeps them in the web root; a capture writes pictures of a
    // new grey each time.
    std::string WebRoot() { return root.GetString("HttpSvr\\Home"); }
    // Errors are caught in the error_code, so missing thumbnails are skipped and the call still
    // returns TRUE.
    BOOL BackupLiveCamThumbnails() override {
        std::error_code error;
        for (const char* name : {"thumbnail", "thumbnail32", "thumbnail_l"})
            std::filesystem::copy_file(WebRoot() + "/" + name + ".jpg", WebRoot() + "/" + name + ".bak",
                                       std::filesystem::copy_options::overwrite_existing, error);
        return TRUE;
    }
    // Each capture uses grey level 40 × captures, cut to a byte, so the 7th capture gives 280 mod
    // 256 = 24.
    BOOL CaptureLiveCamThumbnails(std::string* path, std::string* path32, BITMAPINFOHEADER*) override {
        if (!videoReady)
            return FALSE;
        std::filesystem::create_directories(WebRoot());
        ++captures;
        std::vector<BYTE> pixels(32 * 32 * 3, static_cast<BYTE>(40 * captures));
        for (const char* name : {"thumbnail_l", "thumbnail", "thumbnail32"})
            EXPECT_TRUE(
                JpegFile::RGBToJpegFile(WebRoot() + "/" + name + ".jpg", pixels.data(), 32, 32, TRUE, 75));
        *path = WebRoot() + "/thumbnail.jpg";
        *path32 = WebRoot() + "/thumbnail32.jpg";
        return TRUE;
    }
    // thumbnail and thumbnail32 swap .jpg and .bak through a .swap name, so a second undo swaps
    // them back. thumbnail_l is restored by copying its backup.
    BOOL UndoLiveCamThumbnails() override {
        namespace fs = std::filesystem;
        std::error_code error;
        for (const char* name : {"thumbnail", "thumbnail32"}) {
            const std::string jpg = WebRoot() + "/" + name + ".jpg", bak = WebRoot() + "/" + name + ".bak";
            if (!fs::exists(jpg) || !fs::exists(bak))
                return FALSE;
            fs::rename(jpg, jpg + ".swap", error);
            fs::rename(bak, jpg, error);
            fs::rename(jpg + ".swap", bak, error);
        }
        fs::copy_file(WebRoot() + "/thumbnail_l.bak", WebRoot() + "/thumbnail_l.jpg",
                      fs::copy_options::overwrite_existing, error);
        return TRUE;
    }

    std::vector<std::string> Take() { return std::exchange(log, {}); }

    CSettings root;
    // The main window as CAMERA_FINISH reaches it: logged, answered with finishAnswer.
    QObject cameraOwner;
    platform::CMessageWindow camera;
    LRESULT finishAnswer = 0;
    MainWindowProbe window;
    // The scheduler is declared before scheduleHost, which is built from scheduler.get(), because
    // members are initialised in declaration order.
    std::unique_ptr<CScheduler> scheduler = PausedScheduler();
    TestScheduleHost scheduleHost{scheduler.get(), window.Id()};
    std::vector<std::string> log;
    std::uint64_t motionMB = 0, stillnessMB = 0;
    BOOL sameFolder = FALSE;
    int frames = 0;
    int uploaded = 0;
    bool spaceKnown = true;
    // 2000 MB free of 8000 MB shows as "2000 / 8000 MB (25 % Free)".
    std::uint64_t freeSpace = 2000ull << 20, totalSpace = 8000ull << 20;
    std::string spaceAskedFor;
    FakeHead head;
    CPTZCrossbar crossbar;
    bool hasHead = true;
    std::string installationId = "{0123ABCD-4567-89AB-CDEF-0123456789AB}";
    bool storeReadable = true;
    bool videoReady = true;
    int captures = 0;
    bool listPorts = false;
    int serversStayOn = 0;
};

// The sheet as the camera builds it, shown (not run modally) so the test can drive it.
struct SheetUnderTest {
    // Motion is made active first, so a null page opens on Motion. The sheet is shown rather than
    // run modally, so the test keeps control.
    explicit SheetUnderTest(RecordingHost& host, const CRuntimeClass* page = nullptr)
        : sheet("Lumivue: cam1 - Settings", 0, 0, &host) {
        // %s receives the caption of the parent item that was selected.
        sheet.SetEmptyPageText("Please select a child item of '%s'.");
        for (const CRuntimeClass* pageClass : kSettingsPageClasses)
            sheet.AddPage(pageClass);
        sheet.SetActivePage(RUNTIME_CLASS(CSettingsSurveillanceMotion));
        if (page)
            sheet.SetActivePage(page);
        sheet.show();
    }
    // Selects the tree item of that caption, as a click does; the page shown.
    template <typename P = CSettingsTreePropPage> P* Select(const QString& item) {
        // The match is exact and searches the whole tree, and exactly one item is expected.
        const auto found = sheet.Tree()->findItems(item, Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1) << item.toStdString();
        if (found.isEmpty())
            return nullptr;
        sheet.Tree()->setCurrentItem(found.front());
        // Returns the page now active, which stays the old page when it refuses to be left. The
        // result is null if that page is not a P.
        return qobject_cast<P*>(sheet.GetActivePage());
    }
    bool ApplyOn() const { return sheet.ApplyButton()->isEnabled(); }

    CSettingsTreePropSheet sheet;
};

// Selecting all first makes the typed text replace the old text. keyClicks sends real key events,
// so the edit's change signals fire as they do for a user.
inline void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// setCurrentIndex alone never emits activated, which Qt sends only for user picks, so it is
// emitted here for the page to react.
inline void Choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace corvanta::test
