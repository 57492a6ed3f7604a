/*
 * Keeps bookings as list rows, each made of a QListWidgetItem that carries the booking and a
 * widget that shows it. add_to_list stores the record under Qt::UserRole, and bookingOf reads it
 * back from there, so both must use the same role.
 */
#include <quendix/elements/widget_list_view.h>

namespace quendix {

WidgetListView::WidgetListView(QWidget* parent, Callback on_delete, Callback on_change,
                               const QString& selectionColor, [[maybe_unused]] Callback on_click)
    : QListWidget(parent),
      on_delete(detail::orVoid(std::move(on_delete))),
      on_change(detail::orVoid(std::move(on_change)))
{
    setStyleSheet(QStringLiteral("selection-background-color: %1;").arg(selectionColor));
}

void WidgetListView::add_to_list(const BookingRecord& item, std::optional<int> weeks,
                                 [[maybe_unused]] bool is_change)
{
    if (!item)
        return;  // no booking, no row
    // Passing the list as parent already appends the item, so no addItem call follows.
    auto* entry = new QListWidgetItem(this);
    entry->setData(Qt::UserRole, QVariant::fromValue(item));
    auto* rowWidget =
        new DefaultListViewWidget(this, item, weeks, item->weeks, on_delete, on_change);
    // The view takes the row height from the item, not from the widget laid over it.
    entry->setSizeHint(rowWidget->minimumSizeHint());
    setItemWidget(entry, rowWidget);
}

BookingRecord WidgetListView::bookingOf(const QListWidgetItem* item)
{
    if (!item)
        return {};
    return item->data(Qt::UserRole).value<BookingRecord>();
}

}  // namespace quendix
