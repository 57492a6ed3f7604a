/*
 * Offers calendar years in descending order and translates between entry index and year. The
 * vector years mirrors the entries, so position i in one is position i in the other; make_options
 * fills both, and get_option and set_options rely on the match.
 */
#include <quendix/elements/year_combo_box.h>

#include <quendix/elements/combo_box_style.h>

#include <QDate>

#include <algorithm>

namespace quendix {

int localCalendarYear()
{
    return QDate::currentDate().year();
}

YearComboBox::YearComboBox(QWidget* parent, int width, int height, const QFont& font,
                           Callback onClick, YearSource yearSource)
    : QComboBox(parent), yearSource(yearSource ? std::move(yearSource) : localCalendarYear)
{
    setFont(font);
    connect(this, &QComboBox::currentIndexChanged, this,
            [onClick = detail::orVoid(std::move(onClick))](int index) { onClick(index); });
    setFixedWidth(width);
    setFixedHeight(height);
    setStyleSheet(choiceComboBoxStyleSheet());
    make_options();
}

void YearComboBox::make_options()
{
    clear();
    years.clear();
    // With a current year of 2025 this gives 2027 down to 2022, six years. The vector is complete
    // before the first addItem, because that call makes index 0 current and runs the callback,
    // which may ask get_option.
    for (int year = yearSource() + YearsAhead; year >= FirstYear; --year)
        years.push_back(year);
    for (const int year : years)
        addItem(QString::number(year));
}

std::optional<int> YearComboBox::get_option() const
{
    const int index = currentIndex();
    if (index >= 0 && index < static_cast<int>(years.size()))
        return years[static_cast<std::size_t>(index)];
    if (years.empty())
        return std::nullopt;
    return years.back();
}

void YearComboBox::set_options(int option)
{
    const auto found = std::find(years.begin(), years.end(), option);
    // Choosing the year that is already current emits no signal, so the callback stays silent.
    if (found != years.end())
        setCurrentIndex(static_cast<int>(found - years.begin()));
}

}  // namespace quendix
