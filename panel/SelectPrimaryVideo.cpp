/*
 * Lists the panel's cameras in a one-column, non-editable table and turns a click on a row into a
 * WM_APP_SELECT message to the main window that carries the row index. Fill rebuilds every row,
 * and closing only hides the dialog, so it can be shown again.
 */
#include "panel/SelectPrimaryVideo.h"

#include "panel/PanelMessages.h"
#include "panel/PanelResources.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

CSelectPrimaryVideo::CSelectPrimaryVideo(QWidget* parent, HWND mainWindow)
    : QDialog(parent), m_mainWindow(mainWindow) {
    setWindowTitle("Select primary video");
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Click an item to set it to be the primary video", this));
    m_list = new CViewpointsList(this);
    m_list->setColumnCount(1);
    m_list->setHorizontalHeaderLabels({"Camera Title"});
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->verticalHeader()->hide();
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    layout->addWidget(m_list, 1);
    // The clicked column is ignored; the row alone picks the camera.
    connect(m_list, &QTableWidget::cellClicked, this, [this](int row, int) { Choose(row); });
    resize(260, 300);
}

void CSelectPrimaryVideo::Fill(const std::vector<Item>& items) {
    m_list->setRowCount(0);
    for (const Item& item : items) {
        const int row = m_list->rowCount();
        m_list->insertRow(row);
        auto* cell = new QTableWidgetItem(item.text);
        // Items with image 1 get resource 227 and all others get 230, each scaled to 14 by 14.
        cell->setIcon(QIcon(LoadBitmapResource(item.image == 1 ? 227 : 230).scaled(14, 14)));
        // The cell ID is stored on the item, but Choose posts the row index, not this ID.
        cell->setData(Qt::UserRole, item.cellId);
        m_list->setItem(row, 0, cell);
    }
}

void CSelectPrimaryVideo::Choose(int item) {
    platform::PostMessage(m_mainWindow, WM_APP_SELECT, 0, item);
}

void CSelectPrimaryVideo::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
}

void CSelectPrimaryVideo::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the dialog and its list alive.
    event->ignore();
    hide();
}
