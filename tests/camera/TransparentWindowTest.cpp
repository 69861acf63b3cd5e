#include "camera/TransparentWindow.h"
#include "camera/RegisteredMessages.h"
#include "camera/Resources.h"
#include "tests/camera/CameraTestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvanta::test;

TEST(TransparentWindow, CentredTwoPixelPopupWhoseCursorComesBackAfterOneTick) {
    RegisterMessages();
    CTransparentWindow window;
    window.Create("Lumivue: cam1", IDB_MAIN_SHAPE, IDB_MAIN_BACKGROUND, 20, QCursor(Qt::ArrowCursor),
                  LoadCursorResource(IDC_PRESS), 0, WS_POPUP | WS_SYSMENU, nullptr, -1, -1);
    QRect desktop = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window.geometry(), QRect((desktop.width() - 2) / 2, (desktop.height() - 2) / 2, 2, 2));
    EXPECT_FALSE(window.isVisible());
    EXPECT_NE(window.GetSafeHwnd(), 0);
    EXPECT_EQ(window.windowTitle(), "Lumivue: cam1");

    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(window.cursor().shape(), Qt::ClosedHandCursor);
    EXPECT_TRUE(WaitFor([&] { return window.cursor().shape() == Qt::ArrowCursor; }, 5000));

    // Without a period no timer starts: the press cursor stays until something else changes it.
    CTransparentWindow still;
    still.Create("still", IDB_MAIN_SHAPE, IDB_MAIN_BACKGROUND, 0, QCursor(Qt::ArrowCursor),
                 LoadCursorResource(IDC_PRESS), 0, WS_POPUP | WS_VISIBLE, nullptr, 5, 7);
    EXPECT_EQ(still.geometry().topLeft(), QPoint(5, 7));
    EXPECT_TRUE(still.isVisible());
    QTest::mousePress(&still, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::qWait(60);
    EXPECT_EQ(still.cursor().shape(), Qt::ClosedHandCursor);
}
