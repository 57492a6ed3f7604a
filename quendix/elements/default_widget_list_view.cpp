/*
 * Places a row of column headings above a WidgetListView and passes bookings on to that list. The
 * constructor hands the two row callbacks to the list and connects item clicks itself. Afterwards
 * change_teacher stores a week count, and add_to_list sends the stored count along with each
 * booking. A teacher therefore has to be set before the rows that should use its count are added.
 */
#include <quendix/elements/default_widget_list_view.h>

#include <quendix/elements/default_label1.h>

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quendix {

namespace {

// The header lines up with the rows inside the list's frame and item margins.
constexpr int headerSideMargin = 8;
constexpr int headerVerticalMargin = 5;

}  // namespace

DefaultWidgetListView::DefaultWidgetListView(QWidget* parent, Callback on_delete,
                                             Callback on_change, Callback on_click)
    : QWidget(parent)
{
    listview = new WidgetListView(this, std::move(on_delete), std::move(on_change));
    // The lambda takes over on_click, so the callback lives as long as the connection. With this
    // widget as context, Qt drops the connection when the widget is destroyed.
    connect(listview, &QListWidget::itemClicked, this,
            [on_click = detail::orVoid(std::move(on_click))](QListWidgetItem* item) {
                on_click(QVariant::fromValue(item));
            });

    main_layout = new QVBoxLayout();
    header_layout = new QHBoxLayout();
    header_layout->setContentsMargins(headerSideMargin, headerVerticalMargin, headerSideMargin,
                                      headerVerticalMargin);
    header_layout->setSpacing(0);
    // Stretch factors follow the columns of the rows below.
    const struct {
        const char* text;
        // The six factors add up to 100, so 35 for "Bezeichnung" means roughly 35 percent of the
        // width, as far as the labels' minimum sizes allow.
        int stretch;
        Qt::Alignment alignment;
    } headings[] = {
        {"ID", 5, Qt::AlignLeft},        {"Bezeichnung", 35, Qt::AlignLeft},
        {"Faktor", 20, Qt::AlignCenter}, {"Stunden", 20, Qt::AlignCenter},
        {"Wochen", 10, Qt::AlignCenter}, {"", 10, Qt::AlignRight},
    };
    for (const auto& heading : headings) {
        header_layout->addWidget(
            new DefaultLabel1(this, std::nullopt, std::nullopt, QString::fromUtf8(heading.text)),
            heading.stretch, heading.alignment);
    }

    main_layout->addLayout(header_layout);
    main_layout->addWidget(listview);
    teacher_weeks = std::nullopt;
    // Gives this widget ownership of main_layout and, through it, of the nested header_layout.
    setLayout(main_layout);
}

void DefaultWidgetListView::change_teacher(const std::optional<object_teacher>& teacher)
{
    // Reset first, so that a call without a teacher does not keep the previous teacher's count.
    teacher_weeks = std::nullopt;
    if (teacher)
        teacher_weeks = teacher->get_weeks_length();
}

void DefaultWidgetListView::add_to_list(const BookingRecord& item,
                                        [[maybe_unused]] bool weeks_enabled, bool is_change)
{
    listview->add_to_list(item, teacher_weeks, is_change);
}

void DefaultWidgetListView::clear()
{
    listview->clear();
}

}  // namespace quendix
