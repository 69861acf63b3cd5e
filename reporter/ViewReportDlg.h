#pragma once
// CViewReportDlg: the review dialog. It lists every part of the report (each file, then "System
// Information") with a check box for sending it, shows a clicked part in a fixed-width viewer (a
// ".dmp" file as a hex dump, any other file as text up to its first zero byte, the items one per
// line) and shows the preview archive's path. It works on copies; the caller takes them back on OK.

#include "reporter/ReportFile.h"
#include "reporter/SystemInfo.h"

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

class CViewReportDlg : public QDialog {
    Q_OBJECT
public:
    CViewReportDlg(std::vector<ReportFile> files, CSystemInfo items, bool sendSystemInfo,
                   const std::string& previewArchive, QWidget* parent = nullptr);

    const std::vector<ReportFile>& GetFiles() const { return m_files; }
    bool GetSendSystemInfo() const { return m_sendSystemInfo; }

    // The viewer's text for a file: hex dump for a path ending in ".dmp" (exactly), else text.
    static std::string ShowFile(const std::string& path);
    // The dump lines of one block (offsets from the block's start); places past its end are blank.
    static std::string AppendHexDump(const unsigned char* block, std::size_t size);
    // The items, one "%-20s%s" line each (name and ":").
    static std::string ItemsText(const CSystemInfo& items);

private:
    void OnItemSelected();
    void OnItemChanged(QTreeWidgetItem* item, int column);
    int SystemInformationRow() const { return static_cast<int>(m_files.size()); }

    std::vector<ReportFile> m_files;
    CSystemInfo m_items;
    bool m_sendSystemInfo = true;
    QTreeWidget* m_list = nullptr;
    QPlainTextEdit* m_viewer = nullptr;
    QLineEdit* m_path = nullptr;
    int m_shownRow = -1;
    bool m_filling = false;
};
