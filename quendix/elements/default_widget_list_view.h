#pragma once
// The booking list with its header line.

#include <quendix/elements/elements_component.h>

#include <quendix/elements/callback.h>
#include <quendix/elements/widget_list_view.h>
#include <quendix/help_objects/records.h>

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace quendix {

class DefaultWidgetListView : public QWidget {
    Q_OBJECT
public:
    // `on_delete` and `on_change` go to every row; `on_click` receives the clicked
    // QListWidgetItem*, whose booking WidgetListView::bookingOf yields.
    explicit DefaultWidgetListView(QWidget* parent, Callback on_delete = voidFunction,
                                   Callback on_change = voidFunction,
                                   Callback on_click = voidFunction);

    // Rows added from now on are built for this teacher's week count; no teacher: no
    // count. Rows already in the list keep theirs.
    void change_teacher(const std::optional<object_teacher>& teacher = std::nullopt);

    // Appends a row for `item` with the current week count. `weeks_enabled` and
    // `is_change` are accepted and have no effect.
    void add_to_list(const BookingRecord& item, bool weeks_enabled, bool is_change = false);

    // Removes every row.
    void clear();

    WidgetListView* listview;
    QVBoxLayout* main_layout;
    QHBoxLayout* header_layout;
    // The current teacher's number of week slots; no value until a teacher is chosen.
    std::optional<int> teacher_weeks;
};

}  // namespace quendix
