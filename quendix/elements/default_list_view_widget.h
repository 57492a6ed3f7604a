#pragma once
// One editable row of the booking list: id, name, factor, hours, weeks and a delete button.

#include <quendix/elements/elements_component.h>

#include <quendix/elements/callback.h>
#include <quendix/help_objects/records.h>

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QHBoxLayout;

namespace quendix {

class DefaultComboBox;
class DefaultLineEdit1;

// A booking shared between its owner, who keeps it, and the row that shows and edits it.
using BookingRecord = std::shared_ptr<object_course>;

class DefaultListViewWidget : public QWidget {
    Q_OBJECT
public:
    // Width of the id label, the delete button and the factor and hour fields.
    static constexpr int IdWidth = 30;
    static constexpr int FieldWidth = 40;
    static constexpr int WeeksWidth = 50;
    // The edits take factors and hours from 0 to 10 with two decimals.
    static constexpr double FieldTop = 10.0;
    static constexpr int FieldDecimals = 2;

    // `on_change` runs with this row (a DefaultListViewWidget*) on every change of the
    // factor, the hours or the week choice; `on_delete` with this row when "-" is clicked.
    // The week box is filled after its callback is connected, so building the row calls
    // `on_change` once when `teacher_weeks` is at least 1, and once more when the booking's
    // weeks are not 1. Without `teacher_weeks` (no teacher chosen yet) the week box stays
    // empty and disabled and the count shows "--".
    // A booking without name or defaults (its item no longer exists) shows "--" for them.
    // `elem` must hold a booking. `weeks_activated` and `on_click` are accepted and have no
    // effect.
    DefaultListViewWidget(QWidget* parent, BookingRecord elem, std::optional<int> teacher_weeks,
                          std::int64_t weeks_activated, Callback on_delete = voidFunction,
                          Callback on_change = voidFunction, Callback on_click = voidFunction);

    // Copies factor, hours and weeks (current entry + 1, 0 when none is current) into
    // `elem`. A field that holds no number leaves its value in the record and makes the
    // result false; without a week count the record keeps its weeks.
    bool on_change();

    BookingRecord elem;
    QHBoxLayout* row;
    DefaultLineEdit1* w_factor;
    DefaultLineEdit1* w_hour;
    DefaultComboBox* weeks;

private:
    // False while no teacher's week count was known when the row was built.
    bool hasWeekCount;
};

}  // namespace quendix
