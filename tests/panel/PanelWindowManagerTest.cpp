// The panel under a window manager (openbox), as on a desktop: the local camera's video shows in
// its cell, and the maximise button (the manager's, on the title bar) keeps the windowed rectangle
// that "Windowize" brings back. Driven by the pointer through the X server (XTest).
#include "panel/BottomPanel.h"
#include "panel/LocalVideoWnd.h"
#include "panel/MyButton.h"
#include "tests/panel/PanelScreenSupport.h"

using corvanta::test::DataRoot;

namespace {

class PanelUnderWindowManager : public PanelUnderPointer {
protected:
    QRect StoredWindowRect() {
        CSettings* settings = m_app.Settings();
        const auto value = [&](const char* name) { return static_cast<int>(settings->GetDWord(name)); };
        return QRect(QPoint(value("Window\\Left"), value("Window\\Top")),
                     QPoint(value("Window\\Right") - 1, value("Window\\Bottom") - 1));
    }
    std::string Describe() {
        const QRect g = Main()->geometry();
        return std::to_string(g.width()) + "x" + std::to_string(g.height()) + "+" + std::to_string(g.x()) +
               "+" + std::to_string(g.y()) + (Main()->isVisible() ? " shown" : " hidden") + " state " +
               std::to_string(Main()->windowState().toInt());
    }
    // The window is on the screen.
    bool Exposed() { return Main()->windowHandle() && Main()->windowHandle()->isExposed(); }
    // The widget shows on the screen where it lies, as a person sees it before clicking it: the
    // toolkit's exposed window may still be on its way through the manager after a remap. Pixels
    // outside a shaped widget's mask are its parent's.
    static bool Seen(QWidget* widget) {
        const QImage drawn = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage shown = GrabScreen(OnScreen(widget)).convertToFormat(QImage::Format_RGB32);
        if (drawn.size() != shown.size())
            return false;
        const QRegion own = widget->mask().isEmpty() ? QRegion(widget->rect()) : widget->mask();
        for (const QRect& r : own)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (drawn.pixel(x, y) != shown.pixel(x, y))
                        return false;
        return true;
    }
    // The height of the manager's frame above the window (its title bar) once the window is on the
    // screen in that frame; 0 before.
    int TitleHeight() {
        if (!Exposed())
            return 0;
        char id[32];
        std::snprintf(id, sizeof id, "0x%llx", static_cast<unsigned long long>(Main()->winId()));
        const std::string out =
            corvanta::test::RunProgram({"/usr/bin/xprop", "-id", id, "_NET_FRAME_EXTENTS"}).out;
        int left = 0, right = 0, top = 0, bottom = 0;
        const auto at = out.find(" = ");
        if (at == std::string::npos ||
            std::sscanf(out.c_str() + at, " = %d, %d, %d, %d", &left, &right, &top, &bottom) != 4)
            return 0;
        return top;
    }
};

} // namespace

TEST_F(PanelUnderWindowManager, TheLocalCamerasVideoShowsInItsCell) {
    StoreLocal("Front Door", 0);
    Start();
    auto* cell = dynamic_cast<CLocalVideoWnd*>(m_layout->GetCell(0));
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return cell->IsVideoEmbedded(); }));
    const QRect video = cell->GetVideoRect();
    const QRect seenArea(cell->mapToGlobal(video.topLeft()), video.size());
    QImage seen;
    const bool shown = WaitUntil([&] {
        seen = GrabScreen(seenArea);
        return SubjectPixels(seen) >= seen.width() * seen.height() / 2;
    });
    GrabScreen(OnScreen(Main())).save(QString::fromStdString(DataRoot() + "/panel.png"));
    EXPECT_TRUE(shown) << "see " << DataRoot() << "/panel.png";
}

// Three rounds of maximise and "Windowize": the window comes back at the size it had, and that size
// stays stored for the next start.
TEST_F(PanelUnderWindowManager, MaximiseKeepsTheWindowedRectangleThatWindowizeBringsBack) {
    Start();
    ASSERT_EQ(Main()->size(), QSize(640, 480));
    CMyButton* windowize = Main()->BottomPanel()->Button(IDC_WINDOWIZE);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(WaitUntil([&] { return TitleHeight() > 0; })) << round << " " << Describe();
        // A double click on the title bar is the manager's maximise.
        const QPoint title(Main()->geometry().center().x(), Main()->geometry().top() - TitleHeight() / 2);
        m_input.DoubleClick(title);
        ASSERT_TRUE(WaitUntil([&] {
            return m_app.Settings()->GetDWord("FullScreenMode") == 1 && windowize->isVisible() && Exposed() &&
                   Main()->geometry() == QGuiApplication::primaryScreen()->geometry() && Seen(windowize);
        })) << round
            << ": mode " << m_app.Settings()->GetDWord("FullScreenMode") << ", " << Describe();
        EXPECT_EQ(StoredWindowRect().size(), QSize(640, 480)) << round;

        m_input.Click(OnScreen(windowize).center());
        ASSERT_TRUE(WaitUntil([&] {
            return m_app.Settings()->GetDWord("FullScreenMode") == 0 && Main()->isVisible() &&
                   Main()->size() == QSize(640, 480);
        })) << round
            << ": mode " << m_app.Settings()->GetDWord("FullScreenMode") << ", " << Describe();
        EXPECT_EQ(StoredWindowRect().size(), QSize(640, 480)) << round;
    }
}
