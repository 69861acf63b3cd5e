// Message boxes as Qt dialogs, for programs that link corvanta_platform_ui. The library's link
// options name corvanta_platform_ui_message_boxes, which brings this file into every such program;
// its initialiser installs the dialog as the way boxes are shown.

#include "platform/MessageBox.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <cstdio>
#include <vector>

namespace platform {

namespace {

int ShowDialog(const MessageBoxRecord& box) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s: %s\n", box.caption.c_str(), box.text.c_str());
        return Internal::FirstButton(box.type);
    }
    struct Button {
        QMessageBox::StandardButton qt;
        int id;
    };
    std::vector<Button> buttons;
    switch (box.type & 0xF) {
    case MB_OKCANCEL:
        buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {
            {QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
    case MB_RETRYCANCEL:
        buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    default:
        buttons = {{QMessageBox::Ok, IDOK}};
        break;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (box.type & 0xF0) {
    case MB_ICONHAND:
        icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        icon = QMessageBox::Question;
        break;
    case MB_ICONEXCLAMATION:
        icon = QMessageBox::Warning;
        break;
    case MB_ICONASTERISK:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    QString caption =
        box.caption.empty() ? QCoreApplication::applicationName() : QString::fromStdString(box.caption);
    QWidget* parent = qobject_cast<QWidget*>(WindowObject(box.owner));
    QMessageBox dialog(icon, caption, QString::fromStdString(box.text), QMessageBox::NoButton, parent);
    for (const auto& b : buttons)
        dialog.addButton(b.qt);
    if (box.type & MB_TOPMOST)
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    int chosen = dialog.exec();
    for (const auto& b : buttons)
        if (chosen == b.qt)
            return b.id;
    // Closed without a button: Cancel where there is one, else the only button.
    for (const auto& b : buttons)
        if (b.id == IDCANCEL)
            return IDCANCEL;
    return buttons.size() == 1 ? buttons[0].id : IDCANCEL;
}

bool Install() {
    Internal::SetMessageBoxPresenter(&ShowDialog);
    return true;
}

} // namespace

} // namespace platform

extern "C" {
// The anchor named by corvanta_platform_ui's link options.
extern const bool corvanta_platform_ui_message_boxes;
const bool corvanta_platform_ui_message_boxes = platform::Install();
}
