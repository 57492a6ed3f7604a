/*
 * Wraps a list view and its item model so that callers work with row numbers and texts instead of
 * model indexes. The constructor creates the model and attaches it; the other methods then read or
 * change that model or the view's selection. Current row and selection are separate states, and
 * the selection mode chosen at construction decides which of them is reported as selected.
 */
#include <quendix/elements/default_listview.h>

#include <quendix/elements/kit_log.h>

#include <QItemSelection>
#include <QStandardItemModel>

#include <algorithm>
#include <functional>

namespace quendix {

DefaultListview::DefaultListview(QWidget* parent, Callback onClick, [[maybe_unused]] int width,
                                 [[maybe_unused]] int height, const QString& bgcolor,
                                 const QString& txtcolor, const QFont& font,
                                 const QString& selectionColor, bool multipleSelection)
    : QListView(parent), selectMode(multipleSelection)
{
    setFont(font);
    setStyleSheet(QStringLiteral("color: %1; background-color: %2;selection-background-color: "
                                 "%3; border-style:solid; border-width: 1px; border-color: %4; "
                                 "border-radius: 2px;")
                      .arg(txtcolor, bgcolor, selectionColor, GLOBAL_BORDER_COLOR));
    model = new QStandardItemModel(this);
    setModel(model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(selectMode ? QAbstractItemView::ExtendedSelection
                                : QAbstractItemView::SingleSelection);
    connect(this, &QAbstractItemView::clicked, this,
            [onClick = detail::orVoid(std::move(onClick))](const QModelIndex& index) {
                // The index is only good until the model changes, so a receiver should take what
                // it needs before adding or removing rows.
                onClick(QVariant::fromValue(index));
            });
}

void DefaultListview::clear_list()
{
    model->clear();
}

std::vector<int> DefaultListview::get_all_selected_indices() const
{
    if (!selectMode)
        return {get_current_index()};
    std::vector<int> rows;
    for (const QModelIndex& index : selectedIndexes())
        rows.push_back(index.row());
    // Highest first lets a caller remove the rows one by one: with 7, 5, 2, removing 7 leaves 5
    // and 2 in place.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    return rows;
}

int DefaultListview::get_current_index() const
{
    return currentIndex().row();
}

void DefaultListview::set_current_index(int index)
{
    // index() of a number outside the model is invalid, which clears the current row.
    setCurrentIndex(model->index(index, 0));
}

void DefaultListview::set_current_indices(const std::vector<int>& indices)
{
    QItemSelection selection;
    for (const int row : indices) {
        const QModelIndex index = model->index(row, 0);
        if (index.isValid())
            selection.select(index, index);
    }
    // ClearAndSelect also drops the old selection when the new one is empty, so an empty list
    // deselects everything.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

std::optional<QString> DefaultListview::get_current_data() const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return std::nullopt;
    return current.data(Qt::DisplayRole).toString();
}

void DefaultListview::add_to_list(const QString& item, bool is_change)
{
    auto* entry = new QStandardItem(item);
    if (is_change)
        entry->setBackground(LISTVIEW_CHANGED_COLOR);
    // The model takes ownership of the entry.
    model->appendRow(entry);
}

bool DefaultListview::remove_from_list(int index)
{
    // Rows below the removed one move up by one, so row numbers kept by the caller need adjusting.
    if (model->removeRow(index))
        return true;
    logFailedRemoval(index);
    return false;
}

}  // namespace quendix
