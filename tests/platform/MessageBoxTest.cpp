#include "platform/MessageBox.h"
#include "platform/MessageWindow.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <QCoreApplication>

#include <chrono>
#include <future>

TEST(MessageBox, BoxesAreRecordedAndAnsweredAlsoFromWorkerThreads) {
    platform::CMessageBoxRecorder recorder;
    QWidget owner;
    platform::CMessageWindow window;
    ASSERT_TRUE(window.Attach(&owner, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }));

    // Without a set answer each box gets its first button.
    EXPECT_EQ(platform::MessageBox(window.Id(), "Are you sure you want to quit?", "Question",
                                   MB_YESNO | MB_ICONQUESTION),
              IDYES);
    EXPECT_EQ(platform::MessageBox(0, "Cannot create event!", "", MB_OK), IDOK);
    recorder.SetAnswer(IDNO);
    EXPECT_EQ(platform::MessageBox(0, "again?", "Question", MB_YESNO), IDNO);

    // A worker's box goes to the GUI thread; the worker waits for the answer.
    recorder.SetAnswer(IDRETRY);
    auto worker = std::async(std::launch::async, [] {
        return platform::MessageBox(
            0, "Unable to acquire Mutex lock for GetNewRelations(). Please restart Gridvue.", "",
            MB_RETRYCANCEL | MB_ICONERROR);
    });
    ASSERT_TRUE(recorder.WaitForCount(4));
    EXPECT_EQ(worker.get(), IDRETRY);

    auto records = recorder.Records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].owner, window.Id());
    EXPECT_EQ(records[0].text, "Are you sure you want to quit?");
    EXPECT_EQ(records[0].caption, "Question");
    EXPECT_EQ(records[0].type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(records[3].text, "Unable to acquire Mutex lock for GetNewRelations(). Please restart Gridvue.");
    EXPECT_EQ(records[3].type, MB_RETRYCANCEL | MB_ICONERROR);
}

TEST(MessageBox, AWorkersBoxThatTheGuiThreadNeverTakesUpIsWithdrawn) {
    platform::CMessageBoxRecorder recorder;
    auto worker = std::async(std::launch::async,
                             [] { return platform::MessageBox(0, "Cannot open the camera.", "", MB_OK); });
    // The GUI thread waits for the worker without running its events, as a join would.
    ASSERT_EQ(
        worker.wait_for(std::chrono::milliseconds(platform::kWorkerBoxPickupMs) + std::chrono::minutes(1)),
        std::future_status::ready);
    EXPECT_EQ(worker.get(), 0);
    // Withdrawn: not shown later either.
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.Records().empty());
}
