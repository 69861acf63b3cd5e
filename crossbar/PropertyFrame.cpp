/*
 * Runs the capture library's crossbar dialog modally, creating a QApplication for the call if the
 * process has none and attaching the dialog to the foreign owner window.
 */
#include "crossbar/PropertyFrame.h"

#include "outside/capturio/DeviceDialog.h"
#include "platform/ForeignOwner.h"
#include "platform/Messages.h"

#include <QApplication>

#include <memory>

namespace crossbar {

namespace {
const QPoint kOffset(30, 30);
}

bool ShowPropertyFrame(capturio::CVideoSource& crossbar, const std::string& name, HWND owner) {
    if (!platform::WindowsAvailable())
        return false;
    std::unique_ptr<QApplication> app;
    if (!QCoreApplication::instance()) {
        // Static because QApplication keeps references to argc and argv for its whole life; the
        // object held in app is destroyed when the function returns.
        static int argc = 1;
        static char program[] = "inputra";
        static char* argv[] = {program, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // A non-GUI core application cannot host widgets.
        return false;
    }
    capturio::CDeviceDialog dialog(capturio::CDeviceDialog::Crossbar, crossbar, QString::fromStdString(name),
                                   nullptr);
    // A dialog with nothing to show counts as success.
    if (!dialog.HasContent())
        return true;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    // The owner's window system id, recorded by the owner's process; 0 when it is gone.
    platform::SetForeignOwner(&dialog, owner ? platform::GetWindowNativeId(owner) : 0, kOffset);
    dialog.exec();
    return true;
}

} // namespace crossbar
