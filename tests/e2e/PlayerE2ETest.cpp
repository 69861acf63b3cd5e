// The camera records, the player plays it: lumivue under camera-host on the synthetic camera keeps a
// stillness frame every second; the play list of the recorded span holds each recorded frame once,
// equal to what the reference reader reads; Backspace in the camera starts replayo beside it, which
// holds its instance. As a user: the player's dialog with the argument list of the camera's
// "Stillness" command finds the day, plays the span typed into the bar, saves it as AVI, prints the
// frame to PDF and saves it as JPEG.
#include "common/JpegFile.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/NamedMutex.h"
#include "player/ArchiveFolders.h"
#include "player/AviExport.h"
#include "player/CommandLineOptions.h"
#include "player/PlayPanel.h"
#include "player/PrintSingleFrame.h"
#include "player/ScrubviewDlg.h"
#include "player/SearchBar.h"
#include "player/SurVideoPlayList.h"
#include "tests/e2e/CameraHostSupport.h"
#include "tests/fixtures/archive-reader/ArchiveReader.h"
#include "tests/head/HeadTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>

using namespace corvanta::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Every frame under root, folder by folder in name order, as the reference reader reads them. While
// the camera runs, a folder it is just starting (a new hour) may have no files yet: `settled` false
// skips such a folder instead of failing.
std::vector<std::pair<std::string, ArchiveFrame>> Recorded(const std::string& root, bool settled = true) {
    std::vector<std::string> folders;
    for (const auto& e : fs::directory_iterator(root))
        if (e.is_directory())
            folders.push_back(e.path().string());
    std::sort(folders.begin(), folders.end());
    std::vector<std::pair<std::string, ArchiveFrame>> frames;
    for (const std::string& folder : folders) {
        std::vector<ArchiveFrame> read;
        std::string why;
        const bool read_ok = ReadArchiveFolder(folder, read, why);
        if (settled) {
            EXPECT_TRUE(read_ok) << why;
        }
        for (ArchiveFrame& f : read)
            if (f.kind != 0)
                frames.emplace_back(fs::path(folder).filename().string(), std::move(f));
    }
    return frames;
}

std::string TimeText(const ArchiveFrame& f) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d", f.hour, f.secondOfHour / 60, f.secondOfHour % 60);
    return text;
}

// Runs the event loop until the test holds, at most ms.
bool Until(const std::function<bool()>& test, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!test()) {
        if (timer.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Starts the camera under camera-host with a stillness frame every second into root and waits for a
// minute of them; then ends the camera so that the archive is complete. The host's window id.
std::string RecordAMinute(Host& host, const std::string& root) {
    std::string window;
    host.WaitLine([&](const std::string& line) {
        if (line.rfind("host window ", 0) != 0)
            return false;
        std::istringstream in(line.substr(12));
        in >> window;
        return true;
    });
    EXPECT_TRUE(host.WaitReady());
    EXPECT_TRUE(WaitFor(
        [&] {
            std::error_code ec;
            return fs::exists(root, ec) && Recorded(root, false).size() >= 60;
        },
        150000));
    host.Ctl({"send", "8"});
    EXPECT_TRUE(host.WaitLine("lumivue ended with code 0", 60s));
    return window;
}

void RecordStillness(const std::string& root) {
    StoreDword(CameraKey("cam1") + "\\Capture\\Stillness", "Capture", 1);
    StoreDword(CameraKey("cam1") + "\\Capture\\Stillness", "TimeInterval", 1000);
    StoreString(CameraKey("cam1") + "\\Capture\\Stillness", "Directory", root);
}

} // namespace

TEST(PlayerE2E, TheRecordedSpanPlaysEachFrameOnceAndBackspaceStartsThePlayerBesideTheCamera) {
    setenv("CORVANTA_MESSAGEBOX_LOG", (DataRoot() + "/boxes.log").c_str(), 1);
    HeadService service;
    const std::string root = DataRoot() + "/still";
    StoreDword(CameraKey("cam1") + "\\Capture\\Stillness", "Capture", 1);
    StoreDword(CameraKey("cam1") + "\\Capture\\Stillness", "TimeInterval", 1000);
    StoreString(CameraKey("cam1") + "\\Capture\\Stillness", "Directory", root);
    Host host("cam1");
    ASSERT_TRUE(host.WaitReady());

    // A minute of stillness frames.
    ASSERT_TRUE(WaitFor(
        [&] {
            std::error_code ec;
            return fs::exists(root, ec) && Recorded(root, false).size() >= 60;
        },
        150000));

    // Backspace in the camera window: the player starts beside the camera and holds its instance.
    std::string camera;
    host.WaitLine([&](const std::string& line) {
        const std::size_t from = line.find(" from ");
        if (line.rfind("record code 0 ", 0) != 0 || from == std::string::npos)
            return false;
        camera = line.substr(from + 6);
        return true;
    });
    ASSERT_FALSE(camera.empty());
    platform::PostMessage(std::stoi(camera), 0x0101, 0x08, 0); // WM_KEYUP of Backspace
    const std::string instance = "CorvantaSurveillanceViewercam10A284368-9550-2459-0E24-AC60DD88A894";
    platform::CNamedMutex probe;
    ASSERT_TRUE(WaitFor([&] { return probe.Open(instance) == ERROR_SUCCESS; }, 60000));
    probe.Close();
    ChildProcess second;
    ASSERT_TRUE(second.Start({HelperPath("replayo"), "-instance", instance}));
    EXPECT_EQ(second.Wait(60s), 0);

    // The camera ends; the span it recorded plays each of its frames once.
    host.Ctl({"send", "8"});
    ASSERT_TRUE(host.WaitLine("lumivue ended with code 0", 60s));
    const auto recorded = Recorded(root);
    ASSERT_GE(recorded.size(), 60u);
    const std::string day = recorded.front().first.substr(0, 8);
    const std::time_t from = ArchiveDateTime(day, TimeText(recorded.front().second));
    const std::time_t to =
        ArchiveDateTime(recorded.back().first.substr(0, 8), TimeText(recorded.back().second));
    ASSERT_GE(from, 0);
    CSurVideoPlayList list;
    std::vector<ArchiveDay> days;
    ASSERT_TRUE(list.ScanDays(root, days));
    ASSERT_TRUE(list.Generate(day, TimeText(recorded.front().second), static_cast<int>(to - from)));
    // The window ends at the first frame at or after its end: frames sharing the last second follow.
    ASSERT_LE(list.GetFrameCount(), static_cast<int>(recorded.size()));
    ASSERT_GE(list.GetFrameCount() + 2, static_cast<int>(recorded.size()));
    for (int n = 0; n < list.GetFrameCount(); ++n) {
        std::vector<BYTE> bytes;
        ASSERT_GT(list.GetFrameBytes(n, bytes), 0) << n;
        EXPECT_EQ(bytes, recorded[static_cast<std::size_t>(n)].second.bytes) << n;
    }
    host.Child().Kill(SIGTERM);
    host.Child().Wait();
}

TEST(PlayerE2E, AsAUserThePlayerFromTheCameraFindsTheDayPlaysTheSpanAndExportsPrintsAndSavesIt) {
    setenv("CORVANTA_MESSAGEBOX_LOG", (DataRoot() + "/boxes.log").c_str(), 1);
    HeadService service;
    const std::string root = DataRoot() + "/still";
    RecordStillness(root);
    Host host("cam1");
    const std::string window = RecordAMinute(host, root);
    ASSERT_FALSE(window.empty());
    const auto recorded = Recorded(root);
    ASSERT_GE(recorded.size(), 60u);
    const std::string day = recorded.front().first.substr(0, 8);
    const ArchiveFrame& first = recorded.front().second;

    // The argument list of the camera's "Stillness" command: its window and its stillness root with
    // the blank the camera adds.
    platform::CMessageBoxRecorder boxes;
    const std::string argv0 = HelperPath("replayo");
    const std::string path = root + " ";
    const char* argv[] = {argv0.c_str(), "-hwnd", window.c_str(), "-path", path.c_str()};
    CCommandLineOptions options;
    options.Parse(5, argv);
    const std::string out = DataRoot() + "/clips";
    fs::create_directories(out);
    CSearchBar* bar = nullptr;
    PlayerParts parts;
    parts.searchBar = [&](QWidget* parent, CPlayPanel& panel) -> std::unique_ptr<ISearchBar> {
        auto made = std::make_unique<CSearchBar>(parent, panel, options);
        bar = made.get();
        return made;
    };
    parts.aviExport = std::make_shared<CAviExport>([&](QWidget*, const std::string&) { return out; });
    auto printer = std::make_shared<CFramePrinter>();
    parts.printer = printer;
    CScrubviewDlg dialog("", std::move(parts));
    dialog.show();
    ASSERT_NE(bar, nullptr);
    CPlayPanel& panel = *dialog.PlayPanel();
    auto idle = [&] { return !bar->Busy() && bar->PathList()->isEnabled() && bar->TimeList()->isEnabled(); };

    // The bar scans the root and lists the recorded day (the newest, unless the minute crossed
    // midnight).
    ASSERT_TRUE(Until(idle, 60000));
    EXPECT_EQ(bar->PathList()->currentText().toStdString(), root);
    const QString dayText =
        QString::fromStdString(day.substr(0, 4) + "/" + day.substr(4, 2) + "/" + day.substr(6, 2));
    EXPECT_GE(bar->DateList()->findText(dayText), 0);
    EXPECT_EQ(bar->DateList()->currentText().toStdString(),
              (recorded.back().first.substr(0, 4) + "/" + recorded.back().first.substr(4, 2) + "/" +
               recorded.back().first.substr(6, 2)));

    // The recording's day and start typed in, "01 hour" as the duration: every recorded frame plays.
    char start[40];
    std::snprintf(start, sizeof start, "%02d:%02d:%02d", first.hour, first.secondOfHour / 60,
                  first.secondOfHour % 60);
    bar->DateList()->lineEdit()->setText(dayText);
    bar->DurationList()->lineEdit()->setText("01 hour");
    bar->TimeList()->lineEdit()->setText(start);
    // Enter as a person presses it: into the field clicked, through the window.
    QLineEdit* timeEdit = bar->TimeList()->lineEdit();
    QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {},
                      timeEdit->mapTo(&dialog, timeEdit->rect().center()));
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(Until([&] { return idle() && panel.IsReady(); }, 60000));
    ASSERT_EQ(panel.Count(), static_cast<int>(recorded.size()));
    for (int n = 0; n < panel.Count(); ++n) {
        std::vector<BYTE> bytes;
        ASSERT_GT(panel.PlayList().GetFrameBytes(n, bytes), 0) << n;
        EXPECT_EQ(bytes, recorded[static_cast<std::size_t>(n)].second.bytes) << n;
    }
    const int before = panel.Current();
    EXPECT_TRUE(Until([&] { return panel.Current() != before; }, 30000)); // it plays

    // "&Save as AVI" into the folder: the clips hold the play list's frames.
    QAction* save = nullptr;
    for (QAction* action : dialog.Menu()->findChildren<QAction*>())
        if (action->text() == "&Save as AVI")
            save = action;
    ASSERT_NE(save, nullptr);
    save->trigger(); // returns when the progress dialog has closed
    int frames = 0;
    for (const auto& e : fs::directory_iterator(out)) {
        const auto probe =
            RunProgram({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                        "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", e.path().string()});
        frames += std::atoi(probe.out.c_str());
        EXPECT_EQ(e.path().filename().string().substr(0, 9), day + "_");
    }
    EXPECT_EQ(frames, panel.Count());

    // "Print...": the frame to a PDF file with its caption.
    QTest::mouseClick(panel.findChild<QPushButton*>("print"), Qt::LeftButton);
    CPrintSingleFrame* print = printer->Window();
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(Until([&] { return print->isVisible(); }, 10000));
    const int w = print->FrameWidth(), h = print->FrameHeight();
    const QImage recordedFrame = QImage::fromData(recorded.front().second.bytes.data(),
                                                  static_cast<int>(recorded.front().second.bytes.size()));
    EXPECT_EQ(QSize(w, h), recordedFrame.size());
    const std::string pdf = DataRoot() + "/frame.pdf";
    print->View()->printAsk = [&](QWidget*, QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    };
    QTest::keyClicks(print->Caption(), "Front door");
    QTest::mouseClick(print->findChild<QPushButton*>("1007"), Qt::LeftButton);
    const auto text = RunProgram({"/usr/bin/pdftotext", pdf, "-"}).out;
    EXPECT_NE(text.find("Front door"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 1) << text;
    std::istringstream list(RunProgram({"/usr/bin/pdfimages", "-list", pdf}).out);
    std::string line;
    std::vector<std::pair<int, int>> images;
    for (int n = 0; std::getline(list, line); ++n) {
        std::istringstream fields(line);
        std::string page, num, type;
        int width = 0, height = 0;
        if (n >= 2 && fields >> page >> num >> type >> width >> height)
            images.emplace_back(width, height);
    }
    EXPECT_EQ(images, (std::vector<std::pair<int, int>>{{w, h}}));

    // "Save As": a JPEG of the frame's size.
    const std::string jpeg = DataRoot() + "/frame.jpg";
    print->View()->saveAsk = [&](QWidget*, const std::string&) { return jpeg; };
    QTest::mouseClick(print->findChild<QPushButton*>("1019"), Qt::LeftButton);
    UINT jw = 0, jh = 0;
    ASSERT_TRUE(JpegFile::GetJPGDimensions(jpeg, jw, jh));
    EXPECT_EQ(static_cast<int>(jw), w);
    EXPECT_EQ(static_cast<int>(jh), h);

    EXPECT_TRUE(boxes.Records().empty()) << boxes.Records().front().text;
    host.Child().Kill(SIGTERM);
    host.Child().Wait();
}
