/*
 * Lays out one booking as a horizontal row of labels and input fields and writes edits back into
 * the shared record. The constructor fills the fields from the record and hands the row itself to
 * the owner's callbacks as their argument. The row stores nothing on its own while the user types:
 * the owner has to call the method on_change() to copy the fields into the record.
 */
#include <quendix/elements/default_list_view_widget.h>
#include <quendix/elements/field_colour.h>

#include <quendix/elements/decimal_input.h>
#include <quendix/elements/default_combo_box.h>
#include <quendix/elements/default_label1.h>
#include <quendix/elements/default_line_edit1.h>
#include <quendix/elements/delete_button.h>

#include <QHBoxLayout>

namespace quendix {

namespace {

// Stretch factors: the name takes the most room, the numbers share the rest.
constexpr int idStretch = 5;
constexpr int nameStretch = 35;
constexpr int numberStretch = 10;
constexpr int countStretch = 5;
constexpr int deleteStretch = 5;
// Space above and below each row of the list.
constexpr int rowMargin = 5;

// Shown in place of a value that is missing, so that no number passes for it.
const QString missingValue = QStringLiteral("--");

QString slashed(const DisplayText& value)
{
    return QStringLiteral(" /") + value.text();
}

// Tests presence, not value: a stored 0 is handed to DisplayText, while an empty optional gives
// "--", which slashed() then turns into " /--".
template <typename T>
DisplayText orMissing(const std::optional<T>& value)
{
    return value ? DisplayText(*value) : DisplayText(missingValue);
}

}  // namespace

// The parameter `elem` hides the member and is null after the move, so the body has to read
// `this->elem`; `on_change` likewise names the parameter here, not the method.
DefaultListViewWidget::DefaultListViewWidget(QWidget* parent, BookingRecord elem,
                                             std::optional<int> teacher_weeks,
                                             [[maybe_unused]] std::int64_t weeks_activated,
                                             Callback on_delete, Callback on_change,
                                             [[maybe_unused]] Callback on_click)
    : QWidget(parent), elem(std::move(elem)), hasWeekCount(teacher_weeks.has_value())
{
    // Pointer to this row; a callback that runs during construction meets a row whose layout is
    // still being filled.
    const QVariant self = QVariant::fromValue(this);

    row = new QHBoxLayout();
    row->setContentsMargins(0, rowMargin, 0, rowMargin);
    row->setSpacing(0);

    // Texts are set before the callbacks are connected, so these call nothing yet.
    w_factor = new DefaultLineEdit1(this, FieldWidth, GLOBALHEIGHT, this->elem->factor,
                                    fieldBackgroundColour, GLOBAL_TEXTCOLOR_LIGHT, GLOBALFONT(),
                                    on_change, self);
    w_factor->setValidator(makeDecimalValidator(0.0, FieldTop, FieldDecimals, w_factor));
    w_hour = new DefaultLineEdit1(this, FieldWidth, GLOBALHEIGHT, this->elem->hour,
                                  fieldBackgroundColour, GLOBAL_TEXTCOLOR_LIGHT, GLOBALFONT(),
                                  on_change, self);
    w_hour->setValidator(makeDecimalValidator(0.0, FieldTop, FieldDecimals, w_hour));

    row->addWidget(new DefaultLabel1(this, IdWidth, std::nullopt, this->elem->id), idStretch,
                   Qt::AlignLeft);
    row->addWidget(new DefaultLabel1(this, std::nullopt, std::nullopt, orMissing(this->elem->name)),
                   nameStretch, Qt::AlignLeft);
    row->addWidget(w_factor, numberStretch, Qt::AlignRight);
    row->addWidget(new DefaultLabel1(this, std::nullopt, std::nullopt,
                                     slashed(orMissing(this->elem->default_factor))),
                   numberStretch, Qt::AlignLeft);
    row->addWidget(w_hour, numberStretch, Qt::AlignRight);
    row->addWidget(new DefaultLabel1(this, std::nullopt, std::nullopt,
                                     slashed(orMissing(this->elem->default_hour))),
                   numberStretch, Qt::AlignLeft);

    weeks = new DefaultComboBox(this, WeeksWidth, GLOBALHEIGHT, GLOBALFONT(), on_change, self);
    if (teacher_weeks) {
        for (int week = 1; week <= *teacher_weeks; ++week)
            weeks->add_to_list(QString::number(week));
        // The record counts weeks from 1, the box from 0: 3 weeks select entry 2. A record with 0
        // weeks, or with 12 in a list of 10, ends at -1, no choice. The range test runs on 64
        // bits, so the cast cannot cut off a large number.
        const std::int64_t preselected = this->elem->weeks - 1;
        weeks->set_current_index(
            preselected >= 0 && preselected < weeks->count() ? static_cast<int>(preselected) : -1);
    } else {
        weeks->setEnabled(false);
    }
    row->addWidget(weeks);
    row->addWidget(
        new DefaultLabel1(this, std::nullopt, std::nullopt, slashed(orMissing(teacher_weeks))),
        countStretch, Qt::AlignLeft);
    row->addWidget(new DeleteButton(this, IdWidth, GLOBALHEIGHT, QStringLiteral("-"),
                                    std::move(on_delete), self),
                   deleteStretch, Qt::AlignRight);

    setLayout(row);
}

bool DefaultListViewWidget::on_change()
{
    bool complete = true;
    if (const auto factor = readDecimal(w_factor->text()))
        elem->factor = *factor;
    else
        complete = false;
    // Each field is handled on its own: with an unreadable factor and valid hours, the hours are
    // still stored and the result is false.
    if (const auto hour = readDecimal(w_hour->text()))
        elem->hour = *hour;
    else
        complete = false;
    // Without a week count the box is empty, and its index -1 would overwrite the record's weeks
    // with 0.
    if (hasWeekCount)
        elem->weeks = weeks->get_current_index() + 1;
    return complete;
}

}  // namespace quendix
