/*
 * Tests the time-interval bar through its API and with the mouse. Intervals go in as a start, an
 * end and a short flag, and are read back by index. On the widget, a left drag across the hour
 * scale records an interval and a right click removes the interval under it. The mouse test relies
 * on the bar drawing 20 pixels per hour from x 6, and on IntervalsChanged firing only for real
 * drags.
 */
#include "scheduler/BCGTimeIntervals.h"

#include "tests/common/DateTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

using namespace corvanta::test;

TEST(TimeIntervals, FourOperationsOverDateValues) {
    CBCGTimeIntervals control;
    EXPECT_EQ(control.GetCount(), 0);
    // The first interval stays within one day. The second crosses midnight and carries flag 1,
    // which the GetInterval check reads back.
    EXPECT_TRUE(control.AddInterval(Date(1999, 1, 1, 8), Date(1999, 1, 1, 17), 0));
    EXPECT_TRUE(control.AddInterval(Date(2001, 5, 5, 22), Date(2001, 5, 6, 2), 1));
    COleDateTime invalid;
    invalid.SetStatus(COleDateTime::invalid);
    // An invalid start is refused, so the count stays at 2.
    EXPECT_FALSE(control.AddInterval(invalid, Date(1999, 1, 1, 17), 0));
    ASSERT_EQ(control.GetCount(), 2);

    COleDateTime start, end;
    short flag = 0;
    ASSERT_TRUE(control.GetInterval(1, start, end, flag));
    EXPECT_EQ(Text(start), "2001-05-05 22:00:00");
    EXPECT_EQ(Text(end), "2001-05-06 02:00:00");
    EXPECT_EQ(flag, 1);
    // Out of range: FALSE and the outputs stay.
    EXPECT_FALSE(control.GetInterval(2, start, end, flag));
    EXPECT_FALSE(control.GetInterval(-1, start, end, flag));
    EXPECT_EQ(Text(start), "2001-05-05 22:00:00");
    // An end on a later day draws to midnight.
    int from = 0, to = 0;
    // Worked numbers: a 22:00 start gives 22 * 60 = 1320 minutes. An end on the next day is
    // clamped to 1440 rather than using its own 02:00, which would be 120.
    CBCGTimeIntervals::MinutesOf(start, end, from, to);
    EXPECT_EQ(from, 22 * 60);
    EXPECT_EQ(to, 24 * 60);
    control.RemoveAll();
    EXPECT_EQ(control.GetCount(), 0);
}

TEST(TimeIntervals, TheUserDrawsAndRemovesIntervals) {
    CBCGTimeIntervals control;
    // The width is 480 pixels of bar plus 6 on each side. A y of 10 lies inside the 44-pixel
    // height.
    control.resize(24 * 20 + 12, 44);
    control.show();
    QSignalSpy changed(&control, &CBCGTimeIntervals::IntervalsChanged);
    // The bar runs from x 6 over 480 pixels: 20 pixels an hour.
    const int y = 10;
    // The press lands at 8.1 h and the release at 16.95 h. The expected 08:00 to 17:00 shows that
    // the ends snap to whole hours.
    QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(6 + 8 * 20 + 2, y));
    QTest::mouseMove(&control, QPoint(6 + 17 * 20 - 1, y));
    QTest::mouseRelease(&control, Qt::LeftButton, {}, QPoint(6 + 17 * 20 - 1, y));
    // The release lands 5 pixels past the bar's end, and the expected end is midnight of the next
    // day. No mouseMove is sent, yet the press and release still draw.
    QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(6 + 20 * 20, y));
    QTest::mouseRelease(&control, Qt::LeftButton, {}, QPoint(6 + 24 * 20 + 5, y));
    // A click without a drag draws nothing.
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(6 + 19 * 20, y));
    ASSERT_EQ(control.GetCount(), 2);
    EXPECT_EQ(changed.count(), 2);
    COleDateTime start, end;
    short flag = 0;
    control.GetInterval(0, start, end, flag);
    // Drawn intervals land on 1 January 1999.
    EXPECT_EQ(Text(start), "1999-01-01 08:00:00");
    EXPECT_EQ(Text(end), "1999-01-01 17:00:00");
    control.GetInterval(1, start, end, flag);
    EXPECT_EQ(Text(start), "1999-01-01 20:00:00");
    EXPECT_EQ(Text(end), "1999-01-02 00:00:00");

    // The right click at 10 h falls inside the 8 to 17 interval and removes it. The 20:00 interval
    // then moves to index 0.
    QTest::mouseClick(&control, Qt::RightButton, {}, QPoint(6 + 10 * 20, y));
    ASSERT_EQ(control.GetCount(), 1);
    control.GetInterval(0, start, end, flag);
    EXPECT_EQ(Text(start), "1999-01-01 20:00:00");
}
