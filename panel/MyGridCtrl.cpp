/*
 * Sets up the pages' table widget and the delegate that gives its cells drop-down or masked
 * editors. Each cell's choices live in its item data under kOptionsRole, and the delegate reads
 * them back when an editor opens. Cell helpers create a missing item before writing to it. The
 * context menu is built fresh for each right-click by the owner's callback, and AddMenuItem stores
 * command ids as action data for that callback to get back.
 */
#include "panel/MyGridCtrl.h"

#include "panel/GridCellPassword.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStyledItemDelegate>

namespace {

// The role just past Qt::UserRole, where SetCellOptions stores a cell's option list. An empty list
// means an ordinary editor.
constexpr int kOptionsRole = Qt::UserRole + 1;

// Drop-down lists and masked password editors for the cells that are such.
class CGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Options take precedence over everything else. Otherwise the default editor is masked when
    // the item's type is CGridCellPassword::kType. The delegate's parent is the grid, because the
    // constructor passes this.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const QStringList options = index.data(kOptionsRole).toStringList();
        if (!options.isEmpty()) {
            auto* combo = new QComboBox(parent);
            combo->addItems(options);
            return combo;
        }
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            const auto* grid = qobject_cast<const QTableWidget*>(this->parent());
            if (grid && grid->item(index.row(), index.column()) &&
                grid->item(index.row(), index.column())->type() == CGridCellPassword::kType)
                line->setEchoMode(QLineEdit::Password);
        }
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // A cell without a choice shows none: the first option is never taken for one.
            combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
        // Line editors open with all their text selected, so typing replaces it.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->selectAll();
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // Passing through the cell chooses nothing: only an option chosen changes it.
            if (combo->currentIndex() >= 0)
                model->setData(index, combo->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }
};

} // namespace

CMyGridCtrl::CMyGridCtrl(QWidget* parent) : QTableWidget(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setSortingEnabled(false);
    horizontalHeader()->setSectionsClickable(true);
    verticalHeader()->hide();
    setItemDelegate(new CGridDelegate(this));
    // With sorting off, rows move only on a header click. A click on the column the indicator
    // marks as ascending sorts it descending; any other click sorts ascending.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        sortItems(column, horizontalHeader()->sortIndicatorSection() == column &&
                                  horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder
                              ? Qt::DescendingOrder
                              : Qt::AscendingOrder);
        horizontalHeader()->setSortIndicator(column, horizontalHeader()->sortIndicatorOrder());
    });
}

// Creates the item if it is absent, so options can be attached before any text is set.
void CMyGridCtrl::SetCellOptions(int row, int column, const QStringList& options) {
    QTableWidgetItem* cell = item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        setItem(row, column, cell);
    }
    cell->setData(kOptionsRole, options);
}

QStringList CMyGridCtrl::CellOptions(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->data(kOptionsRole).toStringList() : QStringList();
}

void CMyGridCtrl::SetReadOnly(int row, int column, bool readOnly) {
    QTableWidgetItem* cell = item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        setItem(row, column, cell);
    }
    // Only the ItemIsEditable flag changes; the item's other flags are kept.
    cell->setFlags(readOnly ? cell->flags() & ~Qt::ItemIsEditable : cell->flags() | Qt::ItemIsEditable);
}

bool CMyGridCtrl::IsReadOnly(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    // A cell with no item counts as editable.
    return cell && !(cell->flags() & Qt::ItemIsEditable);
}

void CMyGridCtrl::SetGrey(int row, int column) {
    // Does nothing where no item exists.
    if (QTableWidgetItem* cell = item(row, column))
        cell->setForeground(QColor(150, 150, 150));
}

QString CMyGridCtrl::GetItemText(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    // Reads the edit role; a missing item gives an empty string.
    return cell ? cell->data(Qt::EditRole).toString() : QString();
}

void CMyGridCtrl::SetItemText(int row, int column, const QString& text) {
    QTableWidgetItem* cell = item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        setItem(row, column, cell);
    }
    // Password cells take their text through SetPassword instead of setText.
    if (auto* password = dynamic_cast<CGridCellPassword*>(cell))
        password->SetPassword(text);
    else
        cell->setText(text);
}

int CMyGridCtrl::SelectedRowCount() const {
    // Divides the number of selected items by the column count. With whole-row selection, 2 rows
    // of 4 columns give 8 items and a result of 2; a grid with no columns gives 0.
    return columnCount() > 0 ? static_cast<int>(selectedItems().size()) / columnCount() : 0;
}

void CMyGridCtrl::EditCell(int row, int column) {
    // Selects the whole row before editing, so the edited cell's row is the only one selected.
    setCurrentCell(row, column, QItemSelectionModel::Rows | QItemSelectionModel::ClearAndSelect);
    if (!IsReadOnly(row, column))
        editItem(item(row, column));
}

void CMyGridCtrl::keyPressEvent(QKeyEvent* event) {
    // Delete is consumed here and only reported; it never reaches the table's own key handling.
    if (event->key() == Qt::Key_Delete) {
        emit deletePressed();
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void CMyGridCtrl::SelectRow(int row, int column) {
    setCurrentCell(row, column, QItemSelectionModel::Rows | QItemSelectionModel::ClearAndSelect);
}

QPoint CMyGridCtrl::CellCentre(int row, int column) const {
    QTableWidgetItem* cell = item(row, column);
    // For a missing cell, the centre of an empty rectangle is mapped in place of an item's box.
    const QRect box = cell ? visualItemRect(cell) : QRect();
    return viewport()->mapToGlobal(box.center());
}

void CMyGridCtrl::SetContextMenu(std::function<std::unique_ptr<QMenu>(int row, int column)> build,
                                 std::function<void(int id)> chosen) {
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is rebuilt on every request and freed when the lambda returns. A dismissed menu
    // calls nothing.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this, build = std::move(build), chosen = std::move(chosen)](const QPoint& at) {
                const QModelIndex index = indexAt(at);
                std::unique_ptr<QMenu> menu =
                    build(index.isValid() ? index.row() : -1, index.isValid() ? index.column() : -1);
                if (QAction* action = menu->exec(viewport()->mapToGlobal(at)))
                    chosen(action->data().toInt());
            });
}

// The id set as data here is what SetContextMenu passes to its chosen callback.
void AddMenuItem(QMenu& menu, int id, const QString& text, bool enabled) {
    QAction* action = menu.addAction(text);
    action->setData(id);
    action->setEnabled(enabled);
}
