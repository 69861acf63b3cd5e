// notifex: the event reporter. A failing program starts it with its report files, registry trees and
// event definition on the command line; it restarts that program or lets the user send the report.
// The exit code is the report dialog's result: 1 after a report was sent, 2 otherwise.
#include "platform/MessageBoxLog.h"
#include "reporter/MainDlg.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::CMessageBoxLog boxes;
    std::string line;
    for (int i = 1; i < argc; ++i)
        line.append(i > 1 ? " " : "").append(argv[i]);
    int result = 0;
    {
        CMainDlg dialog(line);
        result = dialog.exec();
    }
    return result;
}
