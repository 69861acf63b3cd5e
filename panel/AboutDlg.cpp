#include "panel/AboutDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace panel {

CAboutDlg::CAboutDlg(const QString& title, QWidget* parent) : QDialog(parent) {
    setWindowTitle("About " + title);
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(title);
    name->setObjectName("1030");
    layout->addWidget(name);
    auto* copyright = new QLabel("Copyright (C) Corvanta");
    copyright->setObjectName("1031");
    layout->addWidget(copyright);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

} // namespace panel
