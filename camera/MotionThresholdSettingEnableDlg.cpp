/*
 * Builds the threshold hint and sends both the Done button and the window's close box through one
 * posted message, so the owner alone decides when the dialog ends.
 */
#include "camera/MotionThresholdSettingEnableDlg.h"

#include "camera/OcelApp.h"
#include "camera/RegisteredMessages.h"
#include "platform/Messages.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CMotionThresholdSettingEnableDlg::CMotionThresholdSettingEnableDlg(QWidget* parent) : QDialog(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(
        "Adjust Motion Detection Threshold with the green slider near the bottom left of the image.", this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* done = new QPushButton("Done", this);
    layout->addWidget(done);
    connect(done, &QPushButton::clicked, this, &CMotionThresholdSettingEnableDlg::PostClose);
    // The title carries the instance name, which is empty when no application object exists.
    setWindowTitle(QString::fromStdString("Lumivue: " + CurrentInstanceName()));
}

void CMotionThresholdSettingEnableDlg::PostClose() {
    // m_posted keeps this to one post; a failed post leaves it FALSE, so a later click or close
    // tries again.
    if (!m_posted)
        m_posted = platform::PostMessage(m_owner, RegMsg("CLOSE_MTSED"), 0, 0);
}

void CMotionThresholdSettingEnableDlg::closeEvent(QCloseEvent* event) {
    // The owner ends the dialog when its message arrives; the dialog never ends itself.
    PostClose();
    event->ignore();
}
