#pragma once
// The booking list: one editable DefaultListViewWidget row per booking.

#include <quendix/elements/elements_component.h>

#include <quendix/elements/callback.h>
#include <quendix/elements/default_list_view_widget.h>
#include <quendix/globals/globals.h>

#include <QListWidget>

#include <optional>

namespace quendix {

class WidgetListView : public QListWidget {
    Q_OBJECT
public:
    // `on_delete` and `on_change` go to every row (see DefaultListViewWidget). `on_click` is
    // accepted and has no effect.
    explicit WidgetListView(QWidget* parent, Callback on_delete = voidFunction,
                            Callback on_change = voidFunction,
                            const QString& selectionColor = STANDARD_SELECTION_COLOR,
                            Callback on_click = voidFunction);

    // Appends a row for `item`, built for a teacher with `weeks` week slots (no value: no
    // teacher known yet). The QListWidgetItem carries the booking (bookingOf). `is_change`
    // is accepted and has no effect. An empty `item` adds nothing.
    void add_to_list(const BookingRecord& item, std::optional<int> weeks, bool is_change = false);

    // The booking that an entry of this list carries; none for other items.
    static BookingRecord bookingOf(const QListWidgetItem* item);

    Callback on_delete;
    Callback on_change;
};

}  // namespace quendix
