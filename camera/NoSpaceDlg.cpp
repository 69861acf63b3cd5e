/*
 * Builds the topmost no-space error window and tells its owner when the object is destroyed, so
 * the owner can drop its pointer; hiding through OK keeps the object alive.
 */
#include "camera/NoSpaceDlg.h"

#include "camera/OcelApp.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CNoSpaceDlg::CNoSpaceDlg(std::function<void()> onDestroyed, QWidget* parent)
    : QDialog(parent), m_onDestroyed(std::move(onDestroyed)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Free space manager failed to delete old images to free up space for new "
                                 "Surveillance images. Please try the following:\r\n\r\n"
                                 "1) Delete some files on your hard drive \r\n"
                                 "2) Increase the free space limit\r\n"
                                 "3) Restart Gridvue",
                                 this));
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    layout->addWidget(ok);
    // OK hides rather than closes, so the same object can be shown again until the main window
    // destroys it.
    connect(ok, &QPushButton::clicked, this, &QDialog::hide);
    setWindowTitle(QString::fromStdString("Lumivue: " + CurrentInstanceName() + " - Error..."));
    setWindowFlag(Qt::WindowStaysOnTopHint);
}

CNoSpaceDlg::~CNoSpaceDlg() {
    // An empty callback is allowed and simply skipped.
    if (m_onDestroyed)
        m_onDestroyed();
}
