/*
 * Builds a modeless guide of three rows, each a caption, a bitmap resource and a second caption,
 * with an OK button that accepts and so closes the dialog; WA_DeleteOnClose then deletes it.
 */
#include "panel/StartupGuid.h"

#include "panel/PanelResources.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QLabel* Picture(UINT id) {
    // The label has no parent until the grid adds it, which makes it a child of the dialog.
    auto* label = new QLabel;
    label->setPixmap(LoadBitmapResource(id));
    return label;
}

} // namespace

CStartupGuid::CStartupGuid(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Guide");
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Click the Add Camera button"), 0, 0);
    grid->addWidget(Picture(244), 0, 1);
    grid->addWidget(new QLabel("to add a camera"), 0, 2);
    grid->addWidget(new QLabel("Click a layout button"), 1, 0);
    grid->addWidget(Picture(281), 1, 1);
    grid->addWidget(new QLabel("to choose your video screen layout"), 1, 2);
    grid->addWidget(new QLabel("Click"), 2, 0);
    grid->addWidget(Picture(183), 2, 1);
    grid->addWidget(new QLabel("for options."), 2, 2);
    auto* ok = new QPushButton("OK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    grid->addWidget(ok, 3, 1);
}
