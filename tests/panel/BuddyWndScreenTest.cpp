// The remote camera cell's picture as a person sees it on a real X server: the camera's frame drawn
// in the cell at the cell's size (decoded by the cell's worker, near that size), a click in it moving
// the camera by the frame's own pixels, frames that are no picture or only part of one, and a cell
// closed while its worker fetches and decodes.
//
// The reference is what the cell showed before it decoded on its worker: the whole frame decoded by
// Qt and scaled into the picture's place by the painter (black where there is no picture). A frame
// decoded whole must match it exactly; one decoded at a smaller scale (libjpeg-turbo averages the
// pixels the painter would have picked from) within a small tolerance.

#include "common/Clock.h"
#include "panel/BuddyWnd.h"
#include "panel/FrameDecoder.h"
#include "tests/fixtures/camhost-fake/CamHostFake.h"
#include "tests/panel/ClockScope.h"
#include "tests/panel/WaitUntil.h"
#include "tests/support/ScreenInput.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

using corvanta::test::CamHostFake;
using corvanta::test::DataRoot;

namespace {

// A 640 x 480 scene with something to get wrong: a colour ramp from left to right (a swapped
// channel or a mirrored picture shows), a red block at the top left and a green one at the bottom
// right.
QImage Scene(int width = 640, int height = 480) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int x = 0; x < width; ++x) {
        const int ramp = x * 255 / (width - 1);
        painter.setPen(QColor(ramp, 80, 255 - ramp));
        painter.drawLine(x, 0, x, height - 1);
    }
    painter.fillRect(width / 16, height / 12, width * 5 / 16, height * 5 / 16, QColor(230, 40, 40));
    painter.fillRect(width * 10 / 16, height * 10 / 16, width * 5 / 16, height * 5 / 16, QColor(40, 200, 60));
    return image;
}

QByteArray Jpeg(const QImage& image, int quality = 90) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

// A frame reply whose head announces `announced` bytes, with that body: a host that cuts the JPEG or
// closes before the length it announced.
std::string FrameReply(std::size_t announced, const QByteArray& body) {
    return "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(announced) +
           "\r\n\r\n" + body.toStdString();
}

// The same JPEG with another size in its frame header: what a host may claim.
QByteArray WithClaimedSize(QByteArray jpeg, const QSize& size) {
    // Segments after the start marker: 0xFF, the marker, a two-byte length (the length's own bytes
    // counted); the baseline or progressive frame header holds the precision, then height and width.
    for (int at = 2; at + 9 < jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF;) {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == 0xC0 || marker == 0xC2) {
            jpeg[at + 5] = static_cast<char>(size.height() >> 8);
            jpeg[at + 6] = static_cast<char>(size.height() & 0xFF);
            jpeg[at + 7] = static_cast<char>(size.width() >> 8);
            jpeg[at + 8] = static_cast<char>(size.width() & 0xFF);
            return jpeg;
        }
        at += 2 + (static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]));
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// A progressive JPEG, as Qt writes one (4:2:0).
QByteArray ProgressiveJpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// A baseline frame written by hand: one flat block of each component (sampled 1 x 1), each component
// in a scan of its own, the size claimed in its header. Four components are CMYK, which only Qt's
// reader converts.
QByteArray ScanPerComponentJpeg(const QSize& claimed, int components) {
    const auto bytes = [](std::initializer_list<int> values) {
        QByteArray text;
        for (const int value : values)
            text += static_cast<char>(value);
        return text;
    };
    QByteArray jpeg("\xff\xd8", 2);
    const auto segment = [&jpeg](unsigned char marker, const QByteArray& body) {
        const int size = static_cast<int>(body.size()) + 2;
        jpeg += static_cast<char>(0xFF);
        jpeg += static_cast<char>(marker);
        jpeg += static_cast<char>(size >> 8);
        jpeg += static_cast<char>(size & 0xFF);
        jpeg += body;
    };
    segment(0xDB, QByteArray(1, 0) + QByteArray(64, 1)); // quantisation table 0, all ones
    QByteArray frame = bytes({8, claimed.height() >> 8, claimed.height() & 0xFF, claimed.width() >> 8,
                              claimed.width() & 0xFF, components});
    for (int c = 1; c <= components; ++c)
        frame += bytes({c, 0x11, 0});
    segment(0xC0, frame);
    // A DC table and an AC table of one 1-bit code each: a difference of 0, and the end of a block.
    const QByteArray oneCode = QByteArray(1, 1) + QByteArray(15, 0) + QByteArray(1, 0);
    segment(0xC4, QByteArray(1, 0x00) + oneCode + QByteArray(1, 0x10) + oneCode);
    for (int c = 1; c <= components; ++c) {
        segment(0xDA, bytes({1, c, 0, 0, 63, 0}));
        jpeg += static_cast<char>(0x3F); // the two codes, then bits of 1 to the byte's end
    }
    return jpeg + QByteArray("\xff\xd9", 2);
}

// A progressive arithmetic-coded grey frame written by hand: a scan of the DC coefficients that holds
// no coded data, which libjpeg decodes as a flat grey picture.
QByteArray ArithmeticJpeg(int side) {
    QByteArray jpeg("\xff\xd8\xff\xdb\x00\x43\x00", 7);
    jpeg += QByteArray(64, 1); // quantisation table 0, all ones
    jpeg += QByteArray("\xff\xca\x00\x0b\x08", 5);
    for (int i = 0; i < 2; ++i) {
        jpeg += static_cast<char>(side >> 8);
        jpeg += static_cast<char>(side & 0xFF);
    }
    jpeg += QByteArray("\x01\x01\x11\x00", 4);
    return jpeg + QByteArray("\xff\xda\x00\x08\x01\x01\x00\x00\x00\x00\xff\xd9", 12);
}

// The frame with scans of no coded data added before its end, each of the DC coefficients of its
// first component (numbered 1, as libjpeg and the frames above number it), a restart due after every
// block. The first stands in view; the others too, or each hidden behind a marker below 0xC0 whose
// two bytes after it, read as a segment's length, cover the scan's header: libjpeg meets that marker
// where a restart is due and reads on from the next marker, the scan's header.
QByteArray WithEmptyScans(QByteArray jpeg, int count, bool hidden) {
    jpeg.chop(2);                                      // the end marker
    jpeg += QByteArray("\xff\xdd\x00\x04\x00\x01", 6); // a restart interval of one block
    const QByteArray scan("\xff\xda\x00\x08\x01\x01\x00\x00\x00\x00", 10);
    for (int i = 0; i < count; ++i) {
        if (hidden && i > 0)
            jpeg += QByteArray("\xff\x02\x00", 3) + static_cast<char>(2 + scan.size());
        jpeg += scan;
    }
    return jpeg + QByteArray("\xff\xd9", 2);
}

// What the painter showed before for these bytes in that place: Qt's whole decode scaled into it,
// or black.
QImage Reference(const QByteArray& frame, const QRect& place) {
    QImage shown(place.size(), QImage::Format_RGB32);
    shown.fill(Qt::black);
    const QImage whole = QImage::fromData(frame, "JPEG");
    if (!whole.isNull()) {
        QPainter painter(&shown);
        painter.drawImage(QRect(QPoint(0, 0), place.size()), whole);
    }
    return shown;
}

struct Difference {
    double mean = 0;   // mean absolute difference per channel
    double within = 0; // share of pixels whose channels all lie within 32
    int largest = 0;
};

Difference Compare(const QImage& seen, const QImage& expected) {
    Difference d;
    if (seen.size() != expected.size() || seen.isNull()) {
        d.mean = 255;
        d.largest = 255;
        return d;
    }
    long long sum = 0, near = 0;
    for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x) {
            const QRgb a = seen.pixel(x, y), b = expected.pixel(x, y);
            const int dr = std::abs(qRed(a) - qRed(b)), dg = std::abs(qGreen(a) - qGreen(b)),
                      db = std::abs(qBlue(a) - qBlue(b));
            const int most = std::max({dr, dg, db});
            sum += dr + dg + db;
            near += most <= 32 ? 1 : 0;
            d.largest = std::max(d.largest, most);
        }
    const double pixels = static_cast<double>(seen.width()) * seen.height();
    d.mean = static_cast<double>(sum) / (3 * pixels);
    d.within = static_cast<double>(near) / pixels;
    return d;
}

QImage GrabScreen(const QRect& area) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The cell's video area on the screen: pixels of the scene (most of it has green of 80 and more)
// and of the cell's red word on black.
struct Look {
    int scene = 0;
    int red = 0;
};

Look LookAt(const CBuddyWnd& cell) {
    const QRect video = cell.GetVideoRect();
    const QImage seen = GrabScreen(QRect(cell.mapToGlobal(video.topLeft()), video.size()));
    Look look;
    for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x) {
            const QRgb pixel = seen.pixel(x, y);
            look.scene += qGreen(pixel) > 60 ? 1 : 0;
            look.red += qRed(pixel) > 150 && qGreen(pixel) < 60 ? 1 : 0;
        }
    return look;
}

class BuddyWndScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs under an X server";
        ASSERT_TRUE(m_host.Started());
    }
    // Serves these bytes as every frame from now on.
    void Serve(const QByteArray& frame) {
        const std::string path = DataRoot() + "/frame-" + std::to_string(++m_served) + ".jpg";
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(frame), frame.size());
        file.close();
        ASSERT_TRUE(m_host.Command("set frame-file " + path));
    }
    // A window of the cell's size with the cell in it, shown on the screen.
    std::unique_ptr<CBuddyWnd> Cell(const QSize& size) {
        m_window = std::make_unique<QWidget>();
        m_window->setWindowFlag(Qt::FramelessWindowHint);
        m_window->setGeometry(QRect(QPoint(20, 20), size));
        m_window->show();
        auto cell = std::make_unique<CBuddyWnd>(m_window.get(), QRect(QPoint(0, 0), size), "Yard",
                                                "127.0.0.1", m_host.Port(), "", "", 3, false);
        EXPECT_TRUE(
            WaitUntil([&] { return m_window->windowHandle() && m_window->windowHandle()->isExposed(); }));
        return cell;
    }
    // The cell's video area on the screen once it shows these bytes as the painter showed them before
    // (within the tolerance), or as it last looked after 30 s.
    Difference SeenAsBefore(CBuddyWnd& cell, const QByteArray& frame, double meanLimit, double withinLimit,
                            int largestLimit, const std::string& name) {
        Difference d;
        QImage seen, expected;
        const int decodes = cell.DecodeCount();
        const bool settled = WaitUntil([&] {
            if (cell.DecodeCount() <= decodes + 1)
                return false; // the served bytes reached the screen with the frame after them
            const QRect video = cell.GetVideoRect();
            const QRect place = QImage::fromData(frame, "JPEG").isNull() ? video : cell.ImageRect();
            seen = GrabScreen(QRect(cell.mapToGlobal(place.topLeft()), place.size()));
            expected = Reference(frame, place);
            d = Compare(seen, expected);
            return d.mean <= meanLimit && d.within >= withinLimit && d.largest <= largestLimit;
        });
        if (!settled) {
            seen.save(QString::fromStdString(DataRoot() + "/" + name + "-seen.png"));
            expected.save(QString::fromStdString(DataRoot() + "/" + name + "-expected.png"));
        }
        return d;
    }

    CamHostFake m_host;
    std::unique_ptr<QWidget> m_window;
    int m_served = 0;
};

} // namespace

// The camera's 640 x 480 frame in cells of several sizes: the whole frame decoded where the cell's
// picture is larger than half of it by more than 2 % a side (pixel-equal to before), 1/2, 1/4 and
// 1/8 scales where those cover the picture's place or fall short of it by at most 2 % a side
// (stretched into it; close to before), and a cell larger than the frame.
TEST_F(BuddyWndScreen, ShowsTheCamerasPictureAtTheCellsSizeAsBefore) {
    struct Case {
        QSize cell;  // the cell, caption and bottom row included
        QSize place; // where the picture lies: the largest of its aspect in the video area
        bool exact;  // decoded whole: the same pixels as before
        double mean; // otherwise the tolerances against the painter's scaling of the whole frame
        double within;
    };
    const Case cases[] = {
        {{330, 270}, {322, 242}, false, 2, 0.97}, // 1/2 (320 x 240) stretched by under 1 %
        {{332, 274}, {328, 246}, true, 0, 1},     // 1/2 would be 2.4 % short: whole, scaled down
        {{324, 268}, {320, 240}, false, 2, 0.97}, // 1/2 covers it exactly
        {{204, 178}, {200, 150}, false, 2, 0.97}, // 1/2, then scaled down
        {{170, 150}, {162, 122}, false, 2, 0.97}, // 1/4 (160 x 120) stretched by under 2 %
        {{84, 88}, {80, 60}, false, 3, 0.95},     // 1/8
        {{90, 90}, {82, 62}, false, 2, 0.97},     // 1/8 would be 2.4 % short: 1/4, then scaled down
        {{700, 560}, {696, 522}, true, 0, 1},     // larger than the frame: whole, scaled up
    };
    const QByteArray frame = Jpeg(Scene());
    Serve(frame);
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.cell.width()) + "x" + std::to_string(c.cell.height());
        auto cell = Cell(c.cell);
        ASSERT_TRUE(WaitUntil([&] { return cell->DecodeCount() > 0; })) << cell->StatusText().toStdString();
        const Difference d = c.exact ? SeenAsBefore(*cell, frame, 0, 1, 0, name)
                                     : SeenAsBefore(*cell, frame, c.mean, c.within, 255, name);
        EXPECT_EQ(cell->ImageRect().size(), c.place) << name;
        EXPECT_EQ(cell->FrameSize(), QSize(640, 480)) << name;
        EXPECT_LE(d.mean, c.mean) << name;
        EXPECT_GE(d.within, c.within) << name;
        if (c.exact)
            EXPECT_EQ(d.largest, 0) << name;
    }
}

// A click in the picture (through the X server) moves the head by the camera's own pixels: the frame
// is 640 wide, the picture drawn 322 wide (decoded at half and stretched on the worker), so 60 pixels
// right of the centre are -trunc(60 * 640 / 322) = -119 and 30 below trunc(30 * 640 / 322) = 59.
TEST_F(BuddyWndScreen, AClickInThePictureMovesByTheFramesOwnPixels) {
    corvanta::test::ScreenInput input;
    ASSERT_TRUE(input.Available());
    Serve(Jpeg(Scene()));
    auto cell = Cell({330, 270});
    ASSERT_TRUE(WaitUntil([&] { return cell->LoggedIn() && cell->DecodeCount() > 0; }))
        << cell->StatusText().toStdString();
    ASSERT_EQ(cell->ImageRect().width(), 322);
    const QRect place = cell->ImageRect();
    const QPoint centre(place.left() + place.width() / 2, place.top() + place.height() / 2);
    input.Click(cell->mapToGlobal(centre + QPoint(60, 30)));
    EXPECT_TRUE(WaitUntil([&] {
        return m_host.NextLog(std::chrono::milliseconds(5))
                   .rfind("POST /RemoteProcessN.skeyracontrol XPos=-119&YPos=59&", 0) == 0;
    }));
}

// Keys as a person presses them (through the X server) move and zoom the camera: the arrows turn the
// view the way they point (the camera takes a positive x as a turn of the view to the left and a
// positive y as one down), and the main keyboard's "=+" and "-_" keys zoom with and without Shift,
// as the keypad's plus and minus do.
TEST_F(BuddyWndScreen, KeysTurnTheViewTheWayTheyPointAndZoom) {
    corvanta::test::ScreenInput input;
    ASSERT_TRUE(input.Available());
    Serve(Jpeg(Scene()));
    auto cell = Cell({330, 270});
    ASSERT_TRUE(WaitUntil([&] { return cell->LoggedIn() && cell->ZoomText() == "100%"; }))
        << cell->StatusText().toStdString();
    // A click in the caption gives the cell the focus and moves nothing.
    input.Click(cell.get(), QPoint(cell->width() / 2, CRLBaseWnd::kCaptionHeight / 2));
    ASSERT_TRUE(WaitUntil([&] { return cell->hasFocus(); }));
    struct Case {
        unsigned long keysym;
        unsigned modifiers;
        const char* values; // the control request's position and zoom
    };
    using corvanta::test::ScreenInput;
    const Case cases[] = {
        {XK_Left, 0, "XPos=10&YPos=0&ZPos=100&"},
        {XK_Right, 0, "XPos=-10&YPos=0&ZPos=100&"},
        {XK_Up, 0, "XPos=0&YPos=-10&ZPos=100&"},
        {XK_Down, 0, "XPos=0&YPos=10&ZPos=100&"},
        {XK_equal, 0, "XPos=0&YPos=0&ZPos=110&"},
        {XK_equal, ScreenInput::kShift, "XPos=0&YPos=0&ZPos=110&"},
        {XK_KP_Add, 0, "XPos=0&YPos=0&ZPos=110&"},
        {XK_minus, 0, "XPos=0&YPos=0&ZPos=90&"},
        {XK_minus, ScreenInput::kShift, "XPos=0&YPos=0&ZPos=90&"},
        {XK_KP_Subtract, 0, "XPos=0&YPos=0&ZPos=90&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.values) + (c.modifiers ? " with Shift" : ""));
        input.Key(c.keysym, c.modifiers);
        const std::string wanted = std::string("POST /RemoteProcessN.skeyracontrol ") + c.values;
        std::string seen;
        EXPECT_TRUE(WaitUntil([&] {
            const std::string line = m_host.NextLog(std::chrono::milliseconds(5));
            if (line.find("skeyracontrol") != std::string::npos &&
                line.find("RequestType=move") != std::string::npos)
                seen = line;
            return line.rfind(wanted, 0) == 0;
        })) << seen;
    }
}

// Whole frames that are no picture, or damaged in part, from the peer: the cell stays connected and
// shows what it showed before (black for no picture, the decodable part of a damaged one), and the
// next good frame is shown again. (A picture beyond the decoder's bounds is told: see below.)
TEST_F(BuddyWndScreen, DamagedFramesShowAsBeforeAndTheNextGoodFrameShows) {
    const QByteArray good = Jpeg(Scene());
    QByteArray damaged = good;
    for (int i = 0; i < 40; ++i)
        damaged[damaged.size() / 2 + i] = 'Z';
    struct Case {
        const char* name;
        QByteArray frame;
    };
    const Case cases[] = {
        {"no-picture", QByteArray("\xff\xd8", 2) + QByteArray(1996, 'x') + QByteArray("\xff\xd9", 2)},
        {"damaged-scan", damaged},
    };
    Serve(good);
    auto cell = Cell({332, 274}); // decoded whole: the same pixels as before
    ASSERT_TRUE(WaitUntil([&] { return cell->DecodeCount() > 0; })) << cell->StatusText().toStdString();
    for (const Case& c : cases) {
        Serve(c.frame);
        const Difference d = SeenAsBefore(*cell, c.frame, 0, 1, 0, c.name);
        EXPECT_EQ(d.largest, 0) << c.name;
        EXPECT_TRUE(cell->LoggedIn()) << c.name;
        EXPECT_TRUE(cell->StatusText().isEmpty()) << c.name << ": " << cell->StatusText().toStdString();
        Serve(good);
        EXPECT_EQ(SeenAsBefore(*cell, good, 0, 1, 0, std::string(c.name) + "-then-good").largest, 0)
            << c.name;
    }
}

// A frame cut short (the host closed before the length its head announced, or sent a JPEG without
// its end) is dropped: the cell keeps its last good picture on the screen and its login, and asks
// for the next frame at its frame period. Only cuts that persist (three in a row) log it out, with a
// word of what happened in red on black, and at its retry time (on the suite's clock) the host's
// whole frames show again.
TEST_F(BuddyWndScreen, AFrameCutShortIsDroppedAndTheLastGoodPictureStays) {
    CSimulatedClock clock;
    ClockScope scope(&clock);
    const QByteArray good = Jpeg(Scene());
    struct Case {
        const char* name;
        std::string reply; // the host's whole reply, then it closes
    };
    const Case cases[] = {
        {"header-only", FrameReply(300, good.left(300))},
        {"cut-in-half", FrameReply(good.size() / 2, good.left(good.size() / 2))},
        {"announced-whole-half-sent", FrameReply(good.size(), good.left(good.size() / 2))},
    };
    Serve(good);
    auto cell = Cell({332, 274}); // decoded whole: the same pixels as the painter's
    ASSERT_TRUE(WaitUntil([&] { return cell->DecodeCount() > 0; })) << cell->StatusText().toStdString();
    ASSERT_EQ(SeenAsBefore(*cell, good, 0, 1, 0, "good").largest, 0);
    const QRect place = cell->ImageRect();
    const QImage kept = Reference(good, place);
    const auto keepsThePicture = [&] {
        return cell->LoggedIn() && cell->StatusText().isEmpty() &&
               GrabScreen(QRect(cell->mapToGlobal(place.topLeft()), place.size())) == kept;
    };
    // The host's log as it comes: the cut frames served, and the frame requests after the last.
    const std::string frame = "/image/video/skeyravideo/appletvideo.jpg";
    int cutsServed = 0, requestsAfter = 0;
    const auto follow = [&] {
        for (std::string line = m_host.NextLog(std::chrono::milliseconds(5)); !line.empty();
             line = m_host.NextLog(std::chrono::milliseconds(5))) {
            if (line == "used once " + frame) {
                ++cutsServed;
                requestsAfter = 0;
            } else if (line.rfind("GET /" + frame, 0) == 0) {
                ++requestsAfter;
            }
        }
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cutsServed = 0;
        ASSERT_TRUE(m_host.Command("once " + frame + " raw " + CamHostFake::Hex(c.reply)));
        // Two frame requests after the cut one: by then the cell has heard of the cut and of the
        // good frame after it.
        bool keeps = true;
        EXPECT_TRUE(WaitUntil([&] {
            follow();
            keeps = keepsThePicture();
            return !keeps || (cutsServed == 1 && requestsAfter >= 2);
        }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(keeps && keepsThePicture()) << cell->StatusText().toStdString();
    }

    // Three in a row: the first two are dropped as any, the third logs the cell out.
    cutsServed = 0;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(m_host.Command("once " + frame + " raw " + CamHostFake::Hex(cases[2].reply)));
    int cutsWhenOut = 0;
    EXPECT_TRUE(WaitUntil([&] {
        follow();
        if (cell->StatusText().isEmpty()) {
            EXPECT_TRUE(keepsThePicture()) << "after " << cutsServed << " cuts";
            return false;
        }
        cutsWhenOut = cutsServed;
        return true;
    })) << cutsServed;
    EXPECT_EQ(cutsWhenOut, 3);
    EXPECT_EQ(
        cell->StatusText(),
        QString("Remote video at\n 127.0.0.1:%1\nsent 3 incomplete pictures in a row.").arg(m_host.Port()));
    EXPECT_FALSE(cell->LoggedIn());
    // The cell's word in red on black, nothing of the scene.
    Look look;
    EXPECT_TRUE(WaitUntil([&] {
        follow();
        look = LookAt(*cell);
        return look.scene == 0 && look.red > 0;
    })) << "scene pixels "
        << look.scene;
    clock.Advance(11000);
    EXPECT_EQ(SeenAsBefore(*cell, good, 0, 1, 0, "after-the-retry").largest, 0);
    EXPECT_TRUE(cell->LoggedIn());
    EXPECT_TRUE(cell->StatusText().isEmpty()) << cell->StatusText().toStdString();
}

// A cell that logged out (three frames cut short in a row, a frame that stalls until the receive
// time-out, a reply larger than the frame buffer) asks its host nothing until its retry time: not a
// status read that waited for the failed frame, not a click in the picture it showed or a caption
// button. Its word stays. At the retry time it logs in again, and the picture from before the logout
// is not shown as live: the video area stays black until a fresh frame comes (two slow frames cut
// short hold it back here).
TEST_F(BuddyWndScreen, ALoggedOutCellAsksNothingBeforeItsRetryAndShowsNoOldPicture) {
    corvanta::test::ScreenInput input;
    ASSERT_TRUE(input.Available());
    CSimulatedClock clock;
    ClockScope scope(&clock);
    const std::string frame = "/image/video/skeyravideo/appletvideo.jpg";
    const QByteArray pictures[] = {Jpeg(Scene()), Jpeg(Scene().mirrored(true, false))};
    // A frame cut short, at once or in 15 pieces 100 ms apart (a status tick meets it).
    const std::string cut = "raw " + CamHostFake::Hex(FrameReply(5000, pictures[0].left(3000)));
    const std::string slowCut = cut + " 100,100,100,100,100,100,100,100,100,100,100,100,100,100,100";
    struct Case {
        const char* name;
        std::vector<std::string> onceActions; // for the next frame requests, in turn
    };
    const Case cases[] = {
        {"three cuts in a row", {cut, cut, slowCut}},
        {"a stalled frame", {"silent"}},
        {"a reply larger than the frame buffer", {"oversize"}},
    };
    Serve(pictures[0]);
    auto cell = Cell({332, 274}); // decoded whole: the same pixels as the painter's
    ASSERT_TRUE(WaitUntil([&] { return cell->LoggedIn() && cell->DecodeCount() > 0; }))
        << cell->StatusText().toStdString();
    ASSERT_EQ(SeenAsBefore(*cell, pictures[0], 0, 1, 0, "first").largest, 0);
    int shown = 0; // the picture on the screen
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& action : c.onceActions)
            ASSERT_TRUE(m_host.Command("once " + frame + " " + action));
        ASSERT_TRUE(WaitUntil([&] {
            m_host.NextLog(std::chrono::milliseconds(5));
            return !cell->StatusText().isEmpty();
        }));
        const QString word = cell->StatusText();
        const std::int64_t retry = cell->RetryTime();
        ASSERT_GE(retry, TheClock().NowSeconds() + 5);
        // What reached the host from here on, while the retry timer ticks (every second) three
        // times and more; a person clicks the picture and the zoom button.
        const QRect place = cell->ImageRect();
        input.Click(cell->mapToGlobal(place.center() + QPoint(40, 20)));
        ASSERT_NE(cell->Control(2002), nullptr);
        input.Click(cell->Control(2002));
        std::vector<std::string> asked;
        QElapsedTimer watched;
        watched.start();
        WaitUntil([&] {
            for (std::string line = m_host.NextLog(std::chrono::milliseconds(5)); !line.empty();
                 line = m_host.NextLog(std::chrono::milliseconds(5)))
                if (line.rfind("GET ", 0) == 0 || line.rfind("POST ", 0) == 0)
                    asked.push_back(line);
            return watched.elapsed() > 3500;
        });
        EXPECT_TRUE(asked.empty()) << ::testing::PrintToString(asked);
        EXPECT_FALSE(cell->LoggedIn());
        EXPECT_EQ(cell->StatusText().toStdString(), word.toStdString());
        EXPECT_EQ(cell->RetryTime(), retry);

        // The retry: the login, then two slow frames cut short before a fresh picture.
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(m_host.Command("once " + frame + " " + slowCut));
        shown = 1 - shown;
        Serve(pictures[shown]);
        const int decodes = cell->DecodeCount();
        clock.Advance((retry - TheClock().NowSeconds() + 1) * 1000);
        EXPECT_TRUE(WaitUntil([&] {
            return m_host.NextLog(std::chrono::milliseconds(5)) ==
                   "GET //applet/applet/appletlogin.login.something";
        }));
        bool black = false;
        EXPECT_TRUE(WaitUntil([&] {
            if (cell->DecodeCount() > decodes)
                return true; // the fresh picture came first
            if (!cell->LoggedIn() || !cell->StatusText().isEmpty())
                return false;
            const Look look = LookAt(*cell);
            black = look.scene == 0 && look.red == 0 && cell->LoggedIn() && cell->StatusText().isEmpty();
            return black;
        }));
        EXPECT_TRUE(black) << "the picture from before the logout was shown as live";
        EXPECT_EQ(SeenAsBefore(*cell, pictures[shown], 0, 1, 0, std::string(c.name) + "-fresh").largest, 0);
        EXPECT_TRUE(cell->LoggedIn());
    }
}

// A frame the decoder refuses for its bounds (its header claims more than a camera captures,
// coefficients beyond what a decode may hold, or too many scans) is told as a reply too large for the frame
// buffer is: the cell logs out with "Communication error while getting a picture." in red on black and
// retries after 10 s, instead of a black picture under a login that looks well. Its next good frame shows.
TEST_F(BuddyWndScreen, AFrameBeyondTheDecodersBoundsIsToldAsACommunicationError) {
    CSimulatedClock clock;
    ClockScope scope(&clock);
    const QByteArray good = Jpeg(Scene());
    struct Case {
        const char* name;
        QByteArray frame;
    };
    const Case cases[] = {
        {"claims 65500 square", WithClaimedSize(good, QSize(65500, 65500))},
        {"claims 8193 x 6144", WithClaimedSize(good, QSize(8193, 6144))},
        {"progressive 8192 square", WithClaimedSize(ProgressiveJpeg(Scene(64, 48)), QSize(8192, 8192))},
        {"scans hidden past the scan bound", WithEmptyScans(ProgressiveJpeg(Scene(64, 48)), 600, true)},
    };
    Serve(good);
    auto cell = Cell({332, 274});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WaitUntil([&] { return cell->LoggedIn(); })) << cell->StatusText().toStdString();
        ASSERT_EQ(SeenAsBefore(*cell, good, 0, 1, 0, std::string(c.name) + "-before").largest, 0);
        Serve(c.frame);
        ASSERT_TRUE(WaitUntil([&] { return !cell->StatusText().isEmpty(); }));
        EXPECT_EQ(cell->StatusText(), "Communication error while getting a picture.");
        EXPECT_FALSE(cell->LoggedIn());
        EXPECT_GE(cell->RetryTime(), TheClock().NowSeconds() + 10);
        Look look;
        EXPECT_TRUE(WaitUntil([&] {
            look = LookAt(*cell);
            return look.scene == 0 && look.red > 0;
        })) << "scene pixels "
            << look.scene;
        Serve(good);
        clock.Advance(11000);
    }
    EXPECT_TRUE(WaitUntil([&] { return cell->LoggedIn(); })) << cell->StatusText().toStdString();
    EXPECT_EQ(SeenAsBefore(*cell, good, 0, 1, 0, "after").largest, 0);
}

// A frame as large as a camera captures (8192 a side) shows in a small cell, a 2 x 2 grid's: its
// smallest decode (1/8, 1024 a side) stays within the bound whatever the size of its place.
TEST_F(BuddyWndScreen, AFrameAsLargeAsACaptureShowsInASmallCell) {
    QByteArray frame;
    QImage expected;
    const QSize place(160, 160);
    {
        const QImage scene = Scene(8192, 8192);
        // With Huffman tables of its own, as a camera's encoder may write it: that fits the buffer.
        QBuffer buffer(&frame);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "JPEG");
        writer.setQuality(50);
        writer.setOptimizedWrite(true);
        ASSERT_TRUE(writer.write(scene));
        expected = QImage(place, QImage::Format_RGB32);
        QPainter painter(&expected);
        painter.drawImage(QRect(QPoint(0, 0), place), scene);
    }
    ASSERT_LT(frame.size(), CBuddyWnd::kFrameBufferSize);
    Serve(frame);
    auto cell = Cell({318, 188});
    ASSERT_TRUE(WaitUntil([&] { return cell->DecodeCount() > 0 && cell->FrameSize() == QSize(8192, 8192); }))
        << cell->StatusText().toStdString();
    ASSERT_EQ(cell->ImageRect().size(), place);
    Difference d;
    EXPECT_TRUE(WaitUntil([&] {
        const QImage seen = GrabScreen(QRect(cell->mapToGlobal(cell->ImageRect().topLeft()), place));
        d = Compare(seen, expected);
        return d.mean <= 3 && d.within >= 0.95;
    })) << "mean "
        << d.mean << " within " << d.within;
}

// What a header claims bounds the decode before anything is allocated: a frame larger than a camera
// captures (8192 a side) is no picture, and so is one without a place; the others come out at their
// place, however small, their decode at most 1/8 of the largest capture where even that scale is
// larger than the place.
TEST(FrameDecoder, ADecodeStaysWithinTheLargestCaptureAtItsSmallestScale) {
    struct Case {
        QSize claimed; // empty: the frame's own 64 x 48
        QSize area;
        QSize place; // empty: no picture
    };
    const Case cases[] = {
        {{65500, 65500}, {396, 320}, {}},
        {{8193, 4000}, {1100, 850}, {}},
        {{4000, 8193}, {1100, 850}, {}},
        {{8192, 6144}, {1100, 850}, {1100, 825}}, // 1/8: 1024 x 768
        {{8192, 8192}, {318, 160}, {160, 160}},   // 1/8 (1024 a side) in a 2 x 2 grid's cell
        {{8192, 8192}, {16, 12}, {12, 12}},
        {{4000, 3000}, {120, 90}, {120, 90}}, // 1/8: 500 x 375
        {{4000, 3000}, {128, 96}, {128, 96}},
        {{}, {0, 0}, {}},
        {{}, {96, 72}, {96, 72}},
    };
    const QByteArray frame = Jpeg(Scene(64, 48));
    CFrameDecoder decoder;
    for (const Case& c : cases) {
        const QByteArray bytes = c.claimed.isEmpty() ? frame : WithClaimedSize(frame, c.claimed);
        const QSize own = c.claimed.isEmpty() ? QSize(64, 48) : c.claimed;
        QImage image;
        QSize frameSize;
        const bool picture =
            decoder.Decode(bytes.constData(), static_cast<int>(bytes.size()), c.area, image, frameSize);
        SCOPED_TRACE(std::to_string(own.width()) + "x" + std::to_string(own.height()) + " in " +
                     std::to_string(c.area.width()) + "x" + std::to_string(c.area.height()));
        EXPECT_EQ(picture, !c.place.isEmpty());
        EXPECT_EQ(image.isNull() ? QSize() : image.size(), c.place);
        EXPECT_EQ(frameSize, c.place.isEmpty() ? QSize() : own);
    }
}

// A frame that libjpeg decodes from all its coefficients at once (progressive, or one component a
// scan) is no picture where those would pass 32 MiB, whatever its place, so a small cell never holds
// hundreds of megabytes for one frame; on Qt's reader's path (CMYK) too. Within the bound such frames
// show, a camera's 1920 x 1080 progressive frame among them.
TEST(FrameDecoder, AFrameHeldWholeAsCoefficientsIsBoundedBeforeItsDecode) {
    struct Case {
        const char* name;
        QByteArray frame;
        QSize own;
        bool picture;
    };
    const QByteArray progressive = ProgressiveJpeg(Scene(64, 48));
    const Case cases[] = {
        // 4:2:0 holds 3 bytes a pixel: 192 MiB at 8192 a side, 32 MiB at 3344.
        {"progressive 8192 square", WithClaimedSize(progressive, {8192, 8192}), {8192, 8192}, false},
        {"progressive 3360 square", WithClaimedSize(progressive, {3360, 3360}), {3360, 3360}, false},
        {"progressive 3344 square", WithClaimedSize(progressive, {3344, 3344}), {3344, 3344}, true},
        {"progressive 1920 x 1080", ProgressiveJpeg(Scene(1920, 1080)), {1920, 1080}, true},
        {"scan per component 8192 square", ScanPerComponentJpeg({8192, 8192}, 3), {8192, 8192}, false},
        {"scan per component 8 square", ScanPerComponentJpeg({8, 8}, 3), {8, 8}, true},
        {"CMYK scan per component 8192 square", ScanPerComponentJpeg({8192, 8192}, 4), {8192, 8192}, false},
        {"CMYK scan per component 8 square", ScanPerComponentJpeg({8, 8}, 4), {8, 8}, true},
    };
    const QSize area(314, 160); // a 2 x 2 grid's cell's video area
    CFrameDecoder decoder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image;
        QSize frameSize;
        EXPECT_EQ(
            decoder.Decode(c.frame.constData(), static_cast<int>(c.frame.size()), area, image, frameSize),
            c.picture);
        EXPECT_EQ(image.isNull() ? QSize() : image.size(),
                  c.picture ? CFrameDecoder::Fitted(c.own, area) : QSize());
        EXPECT_EQ(frameSize, c.picture ? c.own : QSize());
    }
}

// Each scan is a pass over its components' blocks, and Qt's reader has no limit on them: a frame of
// more than 500 scans, or whose scans times its blocks pass the bound, is no picture before either
// decoder, whether the scans stand in view or hide behind markers that libjpeg passes over where a
// restart is due (thousands of such cost a large frame minutes of CPU in Qt's reader once
// libjpeg-turbo stopped at its own limit), or in a header the data cuts. On Qt's reader's path (CMYK)
// too, and arithmetic-coded blocks count for more. Frames at the bounds still show.
TEST(FrameDecoder, AFrameOfMoreScansThanTheBoundIsNoPictureWhereverTheScansHide) {
    struct Base {
        const char* name;
        QByteArray frame;
        QSize own;
        int mostScans;
    };
    const Base bases[] = {
        {"progressive", ProgressiveJpeg(Scene(64, 48)), {64, 48}, CFrameDecoder::kMaxScans},
        {"CMYK scan per component", ScanPerComponentJpeg({16, 16}, 4), {16, 16}, CFrameDecoder::kMaxScans},
        // 4:2:0, 256 x 128 blocks of luminance and 128 x 64 of each chrominance: 49,152 in all.
        {"progressive 2048 x 1024",
         ProgressiveJpeg(Scene(2048, 1024)),
         {2048, 1024},
         static_cast<int>(CFrameDecoder::kMaxScannedBlocks / 49152)},
        // 128 x 128 blocks, each of which costs an arithmetic-coded scan more.
        {"arithmetic-coded 1024 square",
         ArithmeticJpeg(1024),
         {1024, 1024},
         static_cast<int>(CFrameDecoder::kMaxScannedBlocks / (16384 * CFrameDecoder::kArithmeticBlockCost))},
    };
    const QSize area(314, 160);
    CFrameDecoder decoder;
    for (const Base& base : bases) {
        const int ownScans = static_cast<int>(base.frame.count(QByteArray("\xff\xda", 2)));
        ASSERT_GT(ownScans, 0) << base.name;
        for (const bool hidden : {false, true})
            for (const int scans : {base.mostScans, base.mostScans + 1, 5000}) {
                const QByteArray frame = WithEmptyScans(base.frame, scans - ownScans, hidden);
                SCOPED_TRACE(std::string(base.name) + (hidden ? ", hidden" : ", in view") + ", " +
                             std::to_string(scans) + " scans");
                const bool picture = scans <= base.mostScans;
                QImage image;
                QSize frameSize;
                EXPECT_EQ(
                    decoder.Decode(frame.constData(), static_cast<int>(frame.size()), area, image, frameSize),
                    picture);
                EXPECT_EQ(image.isNull() ? QSize() : image.size(),
                          picture ? CFrameDecoder::Fitted(base.own, area) : QSize());
                EXPECT_EQ(frameSize, picture ? base.own : QSize());
            }
        // The data ending inside the header of the scan past the bound: libjpeg completes the header
        // with the end marker it makes up and reads that scan too.
        for (const bool hidden : {false, true}) {
            QByteArray frame = WithEmptyScans(base.frame, base.mostScans - ownScans, hidden);
            frame.chop(2);
            if (hidden)
                frame += QByteArray("\xff\x02\x00\x0a", 4);
            frame += QByteArray("\xff\xda\x00\x08\x01\x01\x00", 7);
            SCOPED_TRACE(std::string(base.name) + (hidden ? ", hidden" : ", in view") +
                         ", a scan's header cut");
            QImage image;
            QSize frameSize;
            EXPECT_FALSE(
                decoder.Decode(frame.constData(), static_cast<int>(frame.size()), area, image, frameSize));
            EXPECT_TRUE(decoder.BeyondBounds());
        }
    }
}

// libjpeg-turbo reports an error that follows a warning as a warning, and a progressive frame writes
// its rows only after its last scan: one marker put into a later scan's data leaves every row
// unwritten. Such a frame is no picture, both in a decoder whose last picture's buffer it would
// have reused (at the place's size, and before its scaling) and in a fresh one. Frames that warn
// and are still written whole show as they decode: a progressive frame cut short (libjpeg
// completes it) and a baseline frame with the same damage (its rows come before the error).
TEST(FrameDecoder, AFrameTheDecoderGivesUpOnAfterAWarningIsNoPictureNeverTheLastOne) {
    const auto flat = [](const QColor& colour) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        QPainter(&image).fillRect(8, 8, 24, 16, colour.darker()); // coded data in the later scans
        return image;
    };
    // Where the coded data of the first scan after the first that holds two bytes of it begins.
    const auto laterScanData = [](const QByteArray& jpeg) {
        const QByteArray scan("\xff\xda", 2);
        for (qsizetype sos = jpeg.indexOf(scan, jpeg.indexOf(scan) + 2); sos >= 0;
             sos = jpeg.indexOf(scan, sos + 2)) {
            const qsizetype data =
                sos + 2 +
                (static_cast<unsigned char>(jpeg[sos + 2]) << 8 | static_cast<unsigned char>(jpeg[sos + 3]));
            if (jpeg.indexOf(QByteArray("\xff", 1), data) - data >= 2)
                return data;
        }
        ADD_FAILURE() << "no later scan with coded data";
        return jpeg.size() - 4;
    };
    // Two bytes of coded data made a marker libjpeg does not know.
    const auto broken = [](QByteArray jpeg, qsizetype at) {
        jpeg[at] = static_cast<char>(0xFF);
        jpeg[at + 1] = static_cast<char>(0x40);
        return jpeg;
    };
    const QByteArray red = ProgressiveJpeg(flat(Qt::red));
    const QByteArray blue = ProgressiveJpeg(flat(Qt::blue));
    const QByteArray baseline = Jpeg(flat(Qt::blue));
    struct Case {
        const char* name;
        QByteArray frame;
        bool picture;
    };
    const Case cases[] = {
        {"progressive, a later scan broken", broken(blue, laterScanData(blue)), false},
        {"progressive, cut short in a later scan", blue.left(laterScanData(blue) + 1), true},
        {"baseline, the end of its scan broken", broken(baseline, baseline.size() - 4),
         true}, // before its end
    };
    for (const QSize area : {QSize(64, 48), QSize(200, 150)})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(area.width()) + "x" +
                         std::to_string(area.height()));
            CFrameDecoder kept, fresh;
            QImage image;
            QSize frameSize;
            ASSERT_TRUE(kept.Decode(red.constData(), static_cast<int>(red.size()), area, image, frameSize));
            ASSERT_GT(qRed(image.pixel(image.width() / 2, image.height() / 2)), 200);
            for (CFrameDecoder* decoder : {&kept, &fresh}) {
                const bool picture = decoder->Decode(c.frame.constData(), static_cast<int>(c.frame.size()),
                                                     area, image, frameSize);
                EXPECT_EQ(picture, c.picture) << (decoder == &kept ? "after a picture" : "fresh");
                EXPECT_EQ(image.isNull(), !c.picture);
                if (picture) {
                    const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
                    EXPECT_GT(qBlue(centre), 200);
                    EXPECT_LT(qRed(centre), 60);
                }
            }
        }
}

// A cell closed at every stage of a frame: the request under way, the decode of a large frame, the
// picture handed over. The teardown waits for its worker (the sanitizers see any touch of a freed
// cell), and the next cell on the same host works.
TEST_F(BuddyWndScreen, ACellClosedWhileItsWorkerDecodesIsNotTouchedAfterwards) {
    const QByteArray large = Jpeg(Scene(4000, 3000), 60);
    ASSERT_LT(large.size(), CBuddyWnd::kFrameBufferSize);
    Serve(large);
    // No event tells that a decode is under way: the closes are spread over a frame's time instead.
    for (const int delayMs : {0, 1, 3, 6, 10, 20, 40, 80}) {
        auto cell = Cell({1100, 850}); // decoded at 1/4 (1000 x 750)
        // The cell logs in through its GUI thread's events: they run while the host's log is read.
        ASSERT_TRUE(WaitUntil([&] {
            return m_host.NextLog(std::chrono::milliseconds(5))
                       .rfind("GET //image/video/skeyravideo/appletvideo.jpg", 0) == 0;
        })) << delayMs;
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        cell.reset();
        m_window.reset();
    }
    auto cell = Cell({330, 270});
    EXPECT_TRUE(WaitUntil([&] { return cell->DecodeCount() > 0 && cell->FrameSize() == QSize(4000, 3000); }))
        << cell->StatusText().toStdString();
}
