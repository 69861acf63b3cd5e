/*
 * A viewpoint picker: a table of name, pan and tilt filled from a list. Hovering selects the row
 * under the mouse, and a single click posts that row's pan and tilt to the owner window as
 * kMoveToViewpoint. The dialog is built hidden; its owner fills it and shows it.
 */
#include "panel/ViewpointsDlg.h"

#include "platform/Messages.h"

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>

CViewpointsList::CViewpointsList(QWidget* parent) : QTableWidget(parent) {
    setMouseTracking(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    verticalHeader()->hide();
}

void CViewpointsList::mouseMoveEvent(QMouseEvent* event) {
    // Hover selection happens only with no button held, so presses and drags behave as usual.
    if (event->buttons() == Qt::NoButton) {
        const QPoint at = event->position().toPoint();
        // Points outside the viewport, such as over the header, clear the selection.
        const QModelIndex index = viewport()->rect().contains(at) ? indexAt(at) : QModelIndex();
        if (index.isValid()) {
            selectRow(index.row());
            setCurrentCell(index.row(), index.column());
        } else {
            clearSelection();
        }
    }
    QTableWidget::mouseMoveEvent(event);
}

CViewpointsDlg::CViewpointsDlg(QWidget* parent, HWND owner, const QString& title)
    : QDialog(parent), m_list(new CViewpointsList(this)), m_owner(owner) {
    setWindowTitle(title);
    auto* note = new QLabel("  Single click to move the Tiltrax", this);
    note->setGeometry(0, 0, 300, 20);
    m_list->setColumnCount(3);
    m_list->setHorizontalHeaderLabels({"View Point", "Pan", "Tilt"});
    for (int column = 0; column < 3; ++column)
        m_list->horizontalHeaderItem(column)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    resize(300, 240);
    // A hidden dialog gets its resize event only when it shows: the list takes its place now, so
    // that the columns are sized from its real width.
    m_list->setGeometry(0, 20, width(), height() - 20);
    // Example: a contents width of 300 gives w 101 and columns of 121, 86 and 86.
    const int w = m_list->contentsRect().width() / 3 + 1;
    m_list->setColumnWidth(0, w + 20);
    m_list->setColumnWidth(1, w - 15);
    m_list->setColumnWidth(2, w - 15);
    connect(m_list, &QTableWidget::cellClicked, this, [this](int row, int) { Choose(row); });
    hide();
}

void CViewpointsDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The list fills everything below the 20-pixel note.
    m_list->setGeometry(0, 20, width(), height() - 20);
}

void CViewpointsDlg::Fill(const std::vector<CViewPoint>& list) {
    // Setting zero rows first drops the old items before the new count is set.
    m_list->setRowCount(0);
    m_list->setRowCount(static_cast<int>(list.size()));
    for (int row = 0; row < static_cast<int>(list.size()); ++row) {
        const CViewPoint& point = list[static_cast<std::size_t>(row)];
        // Names are the host's text, shown as plain text.
        m_list->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(point.name)));
        m_list->setItem(row, 1, new QTableWidgetItem(QString::number(point.pan)));
        m_list->setItem(row, 2, new QTableWidgetItem(QString::number(point.tilt)));
    }
}

void CViewpointsDlg::Choose(int row) {
    // Out-of-range rows are ignored.
    if (row < 0 || row >= m_list->rowCount())
        return;
    const auto text = [&](int column) {
        const QTableWidgetItem* item = m_list->item(row, column);
        // The text is cut to 255 characters; a non-numeric value converts to 0.
        return item ? item->text().left(255) : QString();
    };
    // m_pair is a member, so the pointer posted below stays valid after Choose returns; each click
    // overwrites it.
    m_pair[0] = text(1).toInt();
    m_pair[1] = text(2).toInt();
    platform::PostMessage(m_owner, kMoveToViewpoint, 0, reinterpret_cast<LPARAM>(m_pair));
}
