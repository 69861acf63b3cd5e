/*
 * Builds the head chooser dialog: a combo box filled from the client's device enumeration and a
 * Select button. RunModal keeps the client, fills the list, then shows the dialog modally.
 * InstallHeadChooserDialog registers a chooser that opens a fresh dialog on each call.
 */
#include "head/DialogSelectVelk.h"

#include "head/HeadChannel.h"
#include "head/HeadWindowLink.h"
#include "head/Tiltrax.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

CDialogSelectVelk::CDialogSelectVelk(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Please Select a Velk"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    m_list = new QComboBox(this);
    // The object names carry the numeric ids, so the widgets can be found by them.
    m_list->setObjectName(QString::number(kListId));
    m_list->setMinimumWidth(330);
    m_select = new QPushButton(QStringLiteral("Select"), this);
    m_select->setObjectName(QString::number(kSelectId));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_select);
    connect(m_select, &QPushButton::clicked, this, &CDialogSelectVelk::OnSelect);
}

void CDialogSelectVelk::RunModal(CTiltrax* client) {
    m_client = client;
    OnInitDialog();
    exec();
}

void CDialogSelectVelk::OnInitDialog() {
    m_list->clear();
    if (!m_client)
        return;
    // Item data is the device handle, and -1 for "No Tiltrax", which stays selected when the head
    // in use is not listed.
    m_list->addItem(QStringLiteral("No Tiltrax"), -1);
    int selected = 0;
    if (m_client->start_enumeration()) {
        for (int handle = m_client->next_device(nullptr); handle >= 0;
             handle = m_client->next_device(nullptr)) {
            std::string description, name;
            // Handles without a description or an extended_name are left out of the list.
            if (!m_client->get_description(handle, description) ||
                !GetHeadReplyValue(description, "extended_name", name))
                continue;
            m_list->addItem(QStringLiteral("Plug_%1: %2").arg(handle).arg(QString::fromStdString(name)),
                            handle);
            if (handle == m_client->get_device_handle())
                selected = m_list->count() - 1;
        }
    }
    m_list->setCurrentIndex(selected);
}

void CDialogSelectVelk::OnSelect() {
    int index = m_list->currentIndex();
    // Item data goes to use_device as it is, -1 included. The reject is queued, so it runs after
    // this slot returns.
    if (m_client && index >= 0)
        m_client->use_device(m_list->itemData(index).toInt(), true);
    // Ends the dialog as a cancel, whatever use_device answered.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

void InstallHeadChooserDialog() {
    SetHeadChooser([](CTiltrax* client) {
        // A new dialog on the stack for every call, destroyed when exec returns.
        CDialogSelectVelk dialog;
        dialog.RunModal(client);
    });
}
