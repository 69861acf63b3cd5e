// The "Print..." window: the preview's scroll bars and dragging, Save As and printing to a PDF file.
#include "player/PrintSingleFrame.h"

#include "common/JpegFile.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "tests/fixtures/archive-gen/ArchiveGen.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QPrinter>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>

using namespace corvanta::test;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes through stream iterators; a file that cannot be opened yields
// an empty vector, so a comparison against it fails instead of throwing.
std::vector<BYTE> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// The most memory this process has held so far, in KiB.
long PeakKiB() {
    // Zero-initialised so that a failing getrusage call leaves a peak of 0. Because ru_maxrss is a
    // high-water mark, two readings only differ when the process reaches a new peak between them.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A row of side pixels, its left half of one colour and its right half of another (RGB).
std::vector<BYTE> Row(int side, std::array<BYTE, 3> left, std::array<BYTE, 3> right) {
    std::vector<BYTE> row;
    // For side 5, side / 2 is 2, so pixels 0 and 1 take the left colour and pixels 2 to 4 the
    // right; each pixel appends three bytes.
    for (int x = 0; x < side; ++x) {
        const auto& c = x < side / 2 ? left : right;
        row.insert(row.end(), c.begin(), c.end());
    }
    return row;
}

// A JPEG of side x side pixels in four quarters: red, green above; blue, yellow below. Encoded from
// two rows, so that the picture never lies in memory whole.
std::vector<BYTE> Quarters(int side) {
    const std::vector<BYTE> top = Row(side, {255, 0, 0}, {0, 255, 0});
    const std::vector<BYTE> bottom = Row(side, {0, 0, 255}, {255, 255, 0});
    // Each of the side row pointers points into one of the two shared rows. For 12000 pixels that
    // is two buffers of 36000 bytes, not one image of 432 MB.
    std::vector<const BYTE*> rows(static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y)
        rows[static_cast<std::size_t>(y)] = y < side / 2 ? top.data() : bottom.data();
    // The output goes into a fixed 32 MiB buffer, which is then cut to the byte count
    // RowsToJpegMemory returns; the huge-frame test asserts that count is not zero.
    std::vector<BYTE> jpeg(32u << 20);
    jpeg.resize(JpegFile::RowsToJpegMemory(jpeg.data(), jpeg.size(), rows.data(), static_cast<UINT>(side),
                                           static_cast<UINT>(side), FALSE, 75));
    return jpeg;
}

// Whether colour a is within a few steps of b.
bool Near(QColor a, QColor b) {
    // This is the sum of the absolute channel differences. A JPEG-smeared red of (250, 5, 3) is 5
    // + 5 + 3 = 13 from pure red and counts as near; anything 60 or more apart does not.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60;
}

class PrintFrameTest : public ::testing::Test {
protected:
    // The output directory is removed and recreated, so each test starts without files left by an
    // earlier one. m_jpeg holds a 320 x 240 frame that the tests hand to SetFrame.
    void SetUp() override {
        m_dir = DataRoot() + "/print";
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        const auto jpeg = TestJpeg(320, 240, 3);
        m_jpeg.assign(jpeg.begin(), jpeg.end());
    }
    // Removes everything the test wrote, including the files the printing and saving tests create.
    void TearDown() override { fs::remove_all(m_dir); }
    std::string m_dir;
    std::vector<BYTE> m_jpeg;
};

} // namespace

// Doubled, the 320 x 240 frame becomes 640 x 480. The asserts below prove that is larger than the
// viewport, so both scroll bars have a range. A horizontal range symmetric about 0, with the value
// at 0, means the preview starts centred.
TEST_F(PrintFrameTest, DoubledPreviewScrollsFromTheCentreAndDragsByHalf) {
    CPrintSingleFrame window(nullptr);
    window.resize(440, 440);
    window.show();
    window.DoubleBox()->setChecked(true);
    window.SetFrame(m_jpeg);
    CPrintView* view = window.View();
    ASSERT_LT(view->viewport()->width(), 640);
    ASSERT_LT(view->viewport()->height(), 480);
    QScrollBar* h = view->horizontalScrollBar();
    QScrollBar* v = view->verticalScrollBar();
    EXPECT_EQ(h->value(), 0);
    EXPECT_EQ(v->value(), 0);
    EXPECT_EQ(h->minimum(), -h->maximum());
    EXPECT_GT(h->maximum(), 5);
    EXPECT_GT(v->maximum(), 0);
    // The move is built by hand so that it carries the left button as held; this is what makes the
    // view treat it as a drag. Moving 10 pixels to the right must move the horizontal bar by 5,
    // half the mouse distance, and leave the vertical bar alone.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(110, 100), view->viewport()->mapToGlobal(QPointF(110, 100)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(110, 100));
    EXPECT_EQ(h->value(), 5);
    EXPECT_EQ(v->value(), 0);
}

// The frame is decoded and re-encoded through JpegFile at quality 75 to get a reference file. Save
// As must then produce exactly the same bytes for the undoubled frame, and a 640 x 480 file once
// doubling is on.
TEST_F(PrintFrameTest, SaveAsWritesTheShownFrameAsJpegFileDoes) {
    // JpegFile's own file of the same pixels at quality 75.
    UINT w = 0, hgt = 0;
    std::vector<BYTE> rgb;
    ASSERT_TRUE(JpegFile::JpegFileToRGB(nullptr, m_jpeg.data(), m_jpeg.size(), w, hgt, rgb));
    const std::string reference = m_dir + "/reference.jpg";
    ASSERT_TRUE(JpegFile::RGBToJpegFile(reference, rgb.data(), w, hgt, TRUE, 75));

    const std::string saved = m_dir + "/frame.jpg";
    const std::string doubled = m_dir + "/double.jpg";
    {
        CPrintSingleFrame window(nullptr);
        window.SetFrame(m_jpeg);
        std::string answer = saved;
        // saveAsk stands in for the file dialog; the lambda reads answer by reference, so each
        // later assignment changes the name the next SaveAs receives.
        window.View()->saveAsk = [&](QWidget*, const std::string&) { return answer; };
        window.View()->SaveAs();
        EXPECT_EQ(Bytes(saved), Bytes(reference));

        window.DoubleBox()->setChecked(true);
        answer = doubled;
        window.View()->SaveAs();
        UINT dw = 0, dh = 0;
        ASSERT_TRUE(JpegFile::GetJPGDimensions(doubled, dw, dh));
        EXPECT_EQ(dw, 640u);
        EXPECT_EQ(dh, 480u);

        // Unwritable: the JPEG writer's box, no file.
        std::ofstream(m_dir + "/file") << "x";
        answer = m_dir + "/file/under.jpg";
        platform::CMessageBoxRecorder boxes;
        window.View()->SaveAs();
        ASSERT_EQ(boxes.Records().size(), 1u);
        EXPECT_EQ(boxes.Records()[0].text, "JpegFile :\nCan't open " + answer + "\n");
        EXPECT_EQ(boxes.Records()[0].caption, "Jpegfile");
        EXPECT_FALSE(fs::exists(answer));
        // The last save goes to the doubled file again. The block then ends, destroying the
        // window, before the remembered name is read from the registry.
        answer = doubled;
        window.View()->SaveAs();
    }
    platform::CRegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, CPrintView::kKey), ERROR_SUCCESS);
    DWORD type = 0;
    std::string value;
    ASSERT_EQ(key.QueryValue("FrameFileName", type, value), ERROR_SUCCESS);
    // Building a std::string from c_str() stops at the first NUL, so a terminator stored with the
    // registry value does not break the comparison.
    EXPECT_EQ(std::string(value.c_str()), doubled);
}

TEST_F(PrintFrameTest, PrintsOnePageWithCaptionAndFrame) {
    // Both checks depend on the poppler command-line tools, so the test is skipped where they are
    // absent.
    if (!fs::exists("/usr/bin/pdftotext") || !fs::exists("/usr/bin/pdfimages"))
        GTEST_SKIP() << "poppler-utils is not installed";
    CPrintSingleFrame window(nullptr);
    window.SetFrame(m_jpeg);
    std::string output = m_dir + "/out.pdf";
    // printAsk replaces the print dialog; returning true accepts it, with the printer redirected
    // to a PDF file at the path output currently holds.
    window.View()->printAsk = [&](QWidget*, QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(output));
        return true;
    };
    window.View()->Print("Front door at noon");
    // pdftotext ends each page with a form feed, so exactly one '\f' means exactly one page. The
    // pdfimages list must contain an image embedded at the frame's own 320 x 240.
    const auto text = RunProgram({"/usr/bin/pdftotext", output, "-"}).out;
    EXPECT_NE(text.find("Front door at noon"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 1) << text;
    const auto images = RunProgram({"/usr/bin/pdfimages", "-list", output}).out;
    EXPECT_NE(images.find(" 320   240 "), std::string::npos) << images;

    // Reassigning output redirects the same printAsk lambda to a path under a regular file, where
    // the PDF cannot be written; printing must then show one error box.
    output = m_dir + "/file/out.pdf";
    std::ofstream(m_dir + "/file") << "x";
    platform::CMessageBoxRecorder boxes;
    window.View()->Print("x");
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "Printing error occured. Unable to find printer.");
}

TEST_F(PrintFrameTest, AHugeFrameIsDecodedReducedAndPrintedWithinThePage) {
    if (!fs::exists("/usr/bin/pdfimages") || !fs::exists("/usr/bin/pdftoppm"))
        GTEST_SKIP() << "poppler-utils is not installed";
    // 12000 x 12000 pixels: 432 MB decoded, four times that doubled.
    const std::vector<BYTE> jpeg = Quarters(12000);
    ASSERT_FALSE(jpeg.empty());
    // The peak is taken after the source JPEG is already built, so the limit below measures only
    // what decoding and printing add.
    const long before = PeakKiB();
    CPrintSingleFrame window(nullptr);
    window.SetFrame(jpeg);
    // Decoded by a quarter: the whole picture, corners in their colours.
    EXPECT_EQ(window.FrameWidth(), 3000);
    // 12000 / 4 = 3000 on each side. The four corner samples, 20 pixels in from each edge, confirm
    // that the whole picture was decoded and not just part of it.
    EXPECT_EQ(window.FrameHeight(), 3000);
    const QImage shown = window.View()->Shown();
    ASSERT_EQ(shown.size(), QSize(3000, 3000));
    EXPECT_TRUE(Near(shown.pixel(20, 20), Qt::red));
    EXPECT_TRUE(Near(shown.pixel(2980, 20), Qt::green));
    EXPECT_TRUE(Near(shown.pixel(20, 2980), Qt::blue));
    EXPECT_TRUE(Near(shown.pixel(2980, 2980), Qt::yellow));

    // This goes through the same printAsk redirection to a PDF as the smaller print test.
    const std::string output = m_dir + "/huge.pdf";
    window.View()->printAsk = [&](QWidget*, QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(output));
        return true;
    };
    // Growth in the peak must stay under 1024 * 1024 KiB, i.e. 1 GiB. A full decode at 432 MB, or
    // its doubled form at four times that, could not be held within this limit.
    window.View()->Print("Huge");
    EXPECT_LT(PeakKiB() - before, 1024 * 1024) << "KiB held beyond what the test held before";
    // On the page, all of it: its lower right quarter too.
    const auto images = RunProgram({"/usr/bin/pdfimages", "-list", output}).out;
    // The embedded image must be the 3000 x 3000 reduced frame.
    EXPECT_NE(images.find(" 3000  3000 "), std::string::npos) << images;
    // The page is rendered at 20 dots per inch into a single PNG named page.png, which is small
    // enough to scan pixel by pixel.
    ASSERT_EQ(
        RunProgram({"/usr/bin/pdftoppm", "-r", "20", "-png", "-singlefile", output, m_dir + "/page"}).status,
        0);
    QImage page(QString::fromStdString(m_dir + "/page.png"));
    ASSERT_FALSE(page.isNull());
    // Yellow and blue are the two lower quarters. Each must cover more than a tenth of the
    // rendered page, which shows the bottom of the picture was printed within the page rather than
    // cut off.
    int yellow = 0, blue = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            yellow += Near(page.pixel(x, y), Qt::yellow) ? 1 : 0;
            blue += Near(page.pixel(x, y), Qt::blue) ? 1 : 0;
        }
    EXPECT_GT(yellow, page.width() * page.height() / 10);
    EXPECT_GT(blue, page.width() * page.height() / 10);
}
