/*
 * Tests CViewReportDlg. ShowFile renders files ending in lower-case ".dmp" as hex dumps and other
 * files as text. The dialog lists each file plus a system-information row and shows a row's
 * content when it is clicked. Its check boxes change only the dialog's own copies of the send
 * flags, which the caller reads back through GetFiles and GetSendSystemInfo.
 */
#include "reporter/ViewReportDlg.h"
#include "tests/reporter/ReporterTestSupport.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

using namespace corvanta::test;

namespace {

// Splits the text at each CR LF. Text left over without a closing CR LF fails the test.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "a line without CR LF";
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Byte i has the value i modulo 256, so each position holds a known value.
std::string Bytes(std::size_t n) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i)
        bytes += static_cast<char>(i % 256);
    return bytes;
}

// setCurrentItem does not emit itemClicked, so the signal is emitted by hand as a mouse click
// would.
void Click(QTreeWidget* list, int row) {
    list->setCurrentItem(list->topLevelItem(row));
    emit list->itemClicked(list->topLevelItem(row), 0);
}

} // namespace

TEST(ViewReportDlg, DumpFilesShowAsHexDumpsBlockByBlock) {
    struct Case {
        std::size_t size;
        std::size_t lines;
        const char* lastOffset;
    } cases[] = {{20, 2, "0x00000010: "}, {32, 2, "0x00000010: "}, {1030, 65, "0x00000000: "}};
    for (const auto& c : cases) {
        std::string path = DataRoot() + "/crash.dmp";
        WriteFile(path, Bytes(c.size));
        auto lines = Lines(CViewReportDlg::ShowFile(path));
        ASSERT_EQ(lines.size(), c.lines) << c.size;
        EXPECT_EQ(lines.back().rfind(c.lastOffset, 0), 0u) << c.size;
        if (c.size == 1030) {
            EXPECT_EQ(lines[63].rfind("0x000003f0: ", 0), 0u);
        }
    }
    // Groups are little-endian words; bytes past the end are blank, in the words and the text.
    std::string path = DataRoot() + "/text.dmp";
    WriteFile(path, "ABCDEF\n");
    // "ABCD" shows as the word 44434241. "EF\n" fills three bytes of the next word, so its missing
    // top byte shows as two blanks. The two empty words take 9 blanks each, and the newline shows
    // as "." in the text column, padded to 16 characters.
    EXPECT_EQ(CViewReportDlg::ShowFile(path), "0x00000000: 44434241   0a4645 " + std::string(18, ' ') +
                                                  "ABCDEF." + std::string(9, ' ') + "\r\n");
    WriteFile(DataRoot() + "/full.dmp", Bytes(16));
    EXPECT_EQ(CViewReportDlg::ShowFile(DataRoot() + "/full.dmp"),
              "0x00000000: 03020100 07060504 0b0a0908 0f0e0d0c ................\r\n");
}

TEST(ViewReportDlg, OtherFilesShowAsTextUpToTheFirstZeroOfEachBlock) {
    // The upper-case .DMP ending is not taken as a dump, so the file is shown as text.
    std::string upper = DataRoot() + "/report.DMP";
    // The text stops at the zero, and "hidden" in the same block is never shown.
    WriteFile(upper, std::string("line one\r\nline two") + '\0' + "hidden");
    EXPECT_EQ(CViewReportDlg::ShowFile(upper), "line one\r\nline two");
    // The zero cuts the first 1024-byte block at 10 characters, and the second block, "second", is
    // shown in full.
    std::string blocks = std::string(1024, 'a');
    blocks[10] = '\0';
    WriteFile(DataRoot() + "/two.txt", blocks + "second");
    EXPECT_EQ(CViewReportDlg::ShowFile(DataRoot() + "/two.txt"), std::string(10, 'a') + "second");
    // A missing file shows as empty text.
    EXPECT_EQ(CViewReportDlg::ShowFile(DataRoot() + "/missing.txt"), "");
}

TEST(ViewReportDlg, RowsShowTheirPartOnceAndChecksChangeOnlyTheCopies) {
    std::string log = DataRoot() + "/crash.log";
    WriteFile(log, "first");
    CSystemInfo items;
    items.Set("Application", "Failing App");
    items.Set("Operating System", "Linux 6.1.0");
    // The second file does not exist and starts unchecked.
    std::vector<ReportFile> files{{log, "The log", true}, {DataRoot() + "/gone.txt", "Gone", false}};
    for (bool ok : {true, false}) {
        // The same setup is run twice, once closing with OK and once with the other button.
        CViewReportDlg dialog(files, items, true, "/data/tmp/temprept_0.zip");
        auto* list = dialog.findChild<QTreeWidget*>("1007");
        auto* viewer = dialog.findChild<QPlainTextEdit*>("1008");
        // The two files plus the system-information row make three rows.
        ASSERT_EQ(list->topLevelItemCount(), 3);
        EXPECT_EQ(list->topLevelItem(0)->text(1), "The log");
        EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
        EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Unchecked);
        EXPECT_EQ(list->topLevelItem(2)->text(0), "System Information");
        EXPECT_TRUE(list->topLevelItem(2)->text(2).isEmpty());

        Click(list, 0);
        EXPECT_EQ(viewer->toPlainText(), "first");
        WriteFile(log, "changed");
        Click(list, 0); // the row shown already: not read again
        EXPECT_EQ(viewer->toPlainText(), "first");
        Click(list, 1);
        // The missing file's row shows nothing.
        EXPECT_EQ(viewer->toPlainText(), "");
        Click(list, 2);
        // The names are padded so that each value starts at column 20: "Application:" is 12
        // characters plus 8 blanks, and "Operating System:" is 17 plus 3.
        EXPECT_EQ(viewer->toPlainText(),
                  "Application:        Failing App\nOperating System:   Linux 6.1.0\n");

        list->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
        list->topLevelItem(1)->setCheckState(0, Qt::Checked);
        // The zero-delay timer fires only once exec has started its event loop, so the click
        // reaches a running dialog.
        QTimer::singleShot(0, &dialog, [&] { dialog.findChild<QPushButton*>(ok ? "1" : "2")->click(); });
        EXPECT_EQ(dialog.exec(), ok ? QDialog::Accepted : QDialog::Rejected);
        // The caller takes the copies back only on OK; these are the dialog's.
        EXPECT_FALSE(dialog.GetSendSystemInfo());
        EXPECT_TRUE(dialog.GetFiles()[1].send);
        // Restores the log for the next pass.
        WriteFile(log, "first");
    }
    // ItemsText ends each line with CR LF, while the viewer text compared above uses LF.
    EXPECT_EQ(CViewReportDlg::ItemsText(items),
              "Application:        Failing App\r\nOperating System:   Linux 6.1.0\r\n");
}
