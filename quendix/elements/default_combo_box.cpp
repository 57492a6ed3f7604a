/*
 * Wraps a combo box around its own item model: entries are added and removed through the model,
 * the selection goes through the box, and each change of the current index reaches the caller's
 * callback.
 */
#include <quendix/elements/default_combo_box.h>

#include <quendix/elements/combo_box_style.h>
#include <quendix/elements/kit_log.h>

#include <QStandardItemModel>

namespace quendix {

DefaultComboBox::DefaultComboBox(QWidget* parent, int width, int height, const QFont& font,
                                 Callback onClick, std::optional<QVariant> onClickArgs)
    : QComboBox(parent)
{
    setFont(font);
    // The test is whether arguments were given, not whether they are valid, so an invalid QVariant
    // still replaces the index.
    connect(this, &QComboBox::currentIndexChanged, this,
            [onClick = detail::orVoid(std::move(onClick)), onClickArgs = std::move(onClickArgs)](
                int index) { onClick(onClickArgs ? *onClickArgs : QVariant(index)); });
    setFixedWidth(width);
    setFixedHeight(height);
    model = new QStandardItemModel(this);
    setModel(model);
    setStyleSheet(listComboBoxStyleSheet());
}

void DefaultComboBox::clear_list()
{
    model->clear();
}

int DefaultComboBox::get_current_index() const
{
    return currentIndex();
}

void DefaultComboBox::set_current_index(int index)
{
    // With three entries, 2 is selected, while 3 and -5 both become -1.
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

std::optional<QString> DefaultComboBox::get_current_data() const
{
    // The text alone could not tell an entry with empty text from no entry at all.
    if (currentIndex() < 0)
        return std::nullopt;
    return currentText();
}

void DefaultComboBox::add_to_list(const QString& item, bool is_change)
{
    auto* entry = new QStandardItem(item);
    if (is_change)
        entry->setBackground(LISTVIEW_CHANGED_COLOR);
    // The model takes ownership of the entry here.
    model->appendRow(entry);
}

bool DefaultComboBox::remove_from_list(int index)
{
    if (model->removeRow(index))
        return true;
    logFailedRemoval(index);
    return false;
}

}  // namespace quendix
