/*
 * Builds the about box from a title label, a label with the program's own file version and an Ok
 * button. With a parent, it is centred over that parent.
 */
#include "updater/AboutDlg.h"

#include "common/FileVersionInfo.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace updivo {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Updivo");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Updivo", this));
    auto* version = new QLabel(VersionText(), this);
    // The version label carries the object name "1004", so it can be looked up by that name.
    version->setObjectName("1004");
    layout->addWidget(version);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    if (parent) {
        // adjustSize runs first so that rect() has the laid-out size when the centre is computed.
        adjustSize();
        move(parent->geometry().center() - rect().center());
    }
}

QString CAboutDlg::VersionText() {
    CFileVersionInfo info;
    info.Create();
    // Part 3 of the file version comes first and part 0 last, in parentheses: parts 3,2,1,0 of
    // 2,5,0,17 give "Version: 2.5.0 (17)".
    return QString::asprintf("Version: %d.%d.%d (%d)", info.GetFileVersion(3), info.GetFileVersion(2),
                             info.GetFileVersion(1), info.GetFileVersion(0));
}

} // namespace updivo
