#pragma once
// Editor of a teacher's week allotment: the entries, the free weeks, and hours and percent
// that convert into each other.

#include <quendix/elements/elements_component.h>

#include <quendix/elements/callback.h>
#include <quendix/help_objects/records.h>

#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <variant>
#include <vector>

class QTreeWidget;

namespace quendix {

class DefaultLabel1;
class DefaultLineEdit1;
class DeleteButton;
class OpenButton;
class SaveButton;
class SchoolWeekForm;

// Receives a new week allotment entry (keys "percent", "hour", "weeks", in this order).
using WeekEntryCallback = std::function<void(const WeekEntry&)>;

class DefaultTimePercentWidget : public QWidget {
    Q_OBJECT
public:
    // Decimals kept when hours and percent are computed from each other.
    static constexpr int HourDecimals = 2;
    static constexpr int PercentDecimals = 3;
    // Width of the "alle" button.
    static constexpr int AllWeeksButtonWidth = 50;

    // The widget shows nothing until its owner calls update().
    DefaultTimePercentWidget(QWidget* parent, std::vector<int> school_weeks);

    // Shows `teacher` (no value: nobody) and resets the input: only the free weeks can be
    // clicked, none is checked, the percent field shows 1.0, "-" and "+" are disabled.
    // Non-empty `school_weeks` replace the weeks of the grid. The widget's own operation,
    // not a repaint request (it hides QWidget::update()).
    void update(std::optional<object_teacher> teacher = std::nullopt,
                const std::vector<int>& school_weeks = {});

    // Enables or disables every part; enabling then resets them through update(). The
    // enabled state of the widget itself is left alone (it hides QWidget::setEnabled()).
    void setEnabled(bool status);

    // Receives the current column of the list (-1: none) when "-" is clicked. Replaces
    // the callback before; looked up at the click.
    void connect_delete(Callback callback);
    // Receives the new entry when "+" is clicked. Replaces the callback before.
    void connect_on_new(WeekEntryCallback callback);

    // With a teacher: the current column of the list (0 weeks, 1 hours, 2 percent, -1
    // none); it is a column, not a row. Without a teacher: no value.
    std::optional<int> get_current_item() const;

    // School weeks that no entry of the teacher holds; empty without a teacher.
    std::set<int> calc_free_weeks() const;

    // Reactions wired in make_elements.
    void percent_change();
    void hour_change();
    void week_changed();
    void all_week_button_clicked();
    void new_slot();
    void listview_clicked();
    void update_listview();

    std::vector<int> school_weeks;
    std::optional<object_teacher> teacher;
    // True while one number field rewrites the other, so the rewrite does not answer back.
    bool is_updating = false;
    Callback on_delete = voidFunction;
    WeekEntryCallback on_new = [](const WeekEntry&) {};

    QTreeWidget* listview = nullptr;
    DefaultLabel1* label_hour = nullptr;
    DefaultLabel1* label_percent = nullptr;
    SchoolWeekForm* weekForm = nullptr;
    OpenButton* all_weeks_button = nullptr;
    DefaultLineEdit1* input_hour = nullptr;
    DefaultLineEdit1* input_percent = nullptr;
    DeleteButton* delete_button = nullptr;
    SaveButton* new_button = nullptr;
    // The parts above, in this order; setEnabled works through it.
    std::vector<std::variant<QWidget*, SchoolWeekForm*>> elements;

private:
    void make_elements();
};

}  // namespace quendix
