/*
 * Builds the review dialog: the preview archive's path, a list with one checkable row per report
 * file and a last "System Information" row, a fixed-width viewer, and OK/Cancel. Clicking a row
 * loads its text into the viewer through ShowFile or ItemsText. Toggling a check writes into the
 * dialog's own copies, which the caller reads through the getters. A row's index is its file's
 * index in m_files, and the index equal to the file count is the system information row.
 */
#include "reporter/ViewReportDlg.h"

#include "reporter/TempFiles.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

// Decodes UTF-8 and turns CRLF into LF, so the CRLF lines of ItemsText and AppendHexDump show as
// single line breaks.
QString ViewerText(const std::string& text) {
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    shown.replace("\r\n", "\n");
    return shown;
}

} // namespace

CViewReportDlg::CViewReportDlg(std::vector<ReportFile> files, CSystemInfo items, bool sendSystemInfo,
                               const std::string& previewArchive, QWidget* parent)
    : QDialog(parent), m_files(std::move(files)), m_items(std::move(items)),
      m_sendSystemInfo(sendSystemInfo) {
    setObjectName("201");
    setWindowTitle("View Report");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel("The full contents of the report are available in the following ZIP file", this));
    m_path = new QLineEdit(QString::fromStdString(previewArchive), this);
    m_path->setObjectName("1000");
    m_path->setReadOnly(true);
    layout->addWidget(m_path);

    m_list = new QTreeWidget(this);
    m_list->setObjectName("1007");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({"Send Data", "Description", "Size"});
    // Widths in pixels: 250 for the path, 100 each for description and size; the size column is
    // never filled.
    m_list->header()->resizeSection(0, 250);
    m_list->header()->resizeSection(1, 100);
    m_list->header()->resizeSection(2, 100);
    layout->addWidget(m_list);

    m_viewer = new QPlainTextEdit(this);
    m_viewer->setObjectName("1008");
    m_viewer->setReadOnly(true);
    m_viewer->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Courier New first, then the system's fixed font, so the hex dump's columns line up.
    QFont font("Courier New");
    font.setStyleHint(QFont::Monospace);
    font.setFamilies({"Courier New", QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    m_viewer->setFont(font);
    layout->addWidget(m_viewer, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("1");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("2");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // While m_filling is set, OnItemChanged ignores every change; the initial check states are set
    // under it.
    m_filling = true;
    for (const auto& file : m_files) {
        auto* row = new QTreeWidgetItem(
            m_list, {QString::fromStdString(file.path), QString::fromStdString(file.description), QString()});
        row->setCheckState(0, file.send ? Qt::Checked : Qt::Unchecked);
    }
    auto* system = new QTreeWidgetItem(m_list, {"System Information", QString(), QString()});
    system->setCheckState(0, m_sendSystemInfo ? Qt::Checked : Qt::Unchecked);
    m_filling = false;
    // Only a mouse click loads a row; moving the selection with the keyboard leaves the viewer as
    // it is.
    connect(m_list, &QTreeWidget::itemClicked, this, [this] { OnItemSelected(); });
    connect(m_list, &QTreeWidget::itemChanged, this, &CViewReportDlg::OnItemChanged);
    resize(520, 520);
}

// Loads the clicked row unless it is already shown; a file is read again from disk each time its
// row is newly chosen.
void CViewReportDlg::OnItemSelected() {
    const auto selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    int row = m_list->indexOfTopLevelItem(selected.first());
    if (row < 0 || row == m_shownRow)
        return;
    std::string text = row == SystemInformationRow() ? ItemsText(m_items)
                                                     : ShowFile(m_files[static_cast<std::size_t>(row)].path);
    m_viewer->setPlainText(ViewerText(text));
    m_shownRow = row;
}

// Only column 0 counts, and a partially checked state counts as checked.
void CViewReportDlg::OnItemChanged(QTreeWidgetItem* item, int column) {
    if (m_filling || column != 0)
        return;
    int row = m_list->indexOfTopLevelItem(item);
    bool checked = item->checkState(0) != Qt::Unchecked;
    if (row == SystemInformationRow())
        m_sendSystemInfo = checked;
    else if (row >= 0 && row < SystemInformationRow())
        m_files[static_cast<std::size_t>(row)].send = checked;
}

// Pads name plus colon with spaces to 20 characters, e.g. "CPU:" and 16 spaces; a longer name is
// not cut, so its value follows at once.
std::string CViewReportDlg::ItemsText(const CSystemInfo& items) {
    std::string text;
    for (int i = 0; i < items.GetCount(); ++i) {
        std::string name = items.GetName(i) + ":";
        if (name.size() < 20)
            name.append(20 - name.size(), ' ');
        text += name + items.GetValueAt(i) + "\r\n";
    }
    return text;
}

// Sixteen bytes per line: an offset "0x%08x: ", four groups of four bytes each printed from the
// highest address down, then the bytes as text. Bytes 01 02 03 04 give the group 04030201.
std::string CViewReportDlg::AppendHexDump(const unsigned char* block, std::size_t size) {
    std::string text;
    char field[16];
    for (std::size_t line = 0; line < size; line += 16) {
        std::snprintf(field, sizeof field, "0x%08x: ", static_cast<unsigned>(line));
        text += field;
        for (std::size_t group = 0; group < 4; ++group) {
            // A little-endian 32-bit value; the digits of bytes past the block's end stay blank.
            for (int byte = 3; byte >= 0; --byte) {
                std::size_t at = line + group * 4 + static_cast<std::size_t>(byte);
                if (at < size) {
                    std::snprintf(field, sizeof field, "%02x", block[at]);
                    text += field;
                } else {
                    // Two blanks keep a short last line's columns aligned.
                    text += "  ";
                }
            }
            text += ' ';
        }
        // Printable ASCII 32 to 126 is shown as itself, other bytes as '.', places past the end as
        // ' '.
        for (std::size_t i = 0; i < 16; ++i) {
            std::size_t at = line + i;
            if (at >= size)
                text += ' ';
            else
                text += block[at] >= 32 && block[at] <= 126 ? static_cast<char>(block[at]) : '.';
        }
        text += "\r\n";
    }
    return text;
}

// Reads 1024-byte blocks. For a path ending in ".dmp" (case-sensitive), each block becomes dump
// lines whose offsets restart at 0, since AppendHexDump counts from the block's start. Any other
// file keeps each block up to its first zero byte and then goes on with the next block. An
// unopenable file gives empty text.
std::string CViewReportDlg::ShowFile(const std::string& path) {
    const bool dump = path.size() >= 4 && path.compare(path.size() - 4, 4, ".dmp") == 0;
    std::string text;
    int fd = OpenReportFileForReading(path);
    if (fd < 0)
        return text;
    unsigned char block[1024];
    while (true) {
        ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        // A read error stops reading and keeps what was gathered.
        if (n <= 0)
            break;
        if (dump) {
            text += AppendHexDump(block, static_cast<std::size_t>(n));
        } else {
            std::size_t length = 0;
            while (length < static_cast<std::size_t>(n) && block[length] != 0)
                ++length;
            text.append(reinterpret_cast<const char*>(block), length);
        }
    }
    ::close(fd);
    return text;
}
