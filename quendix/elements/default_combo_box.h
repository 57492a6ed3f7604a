#pragma once
// General combo box of texts with an item model of its own, driven by entry numbers.

#include <quendix/elements/elements_component.h>

#include <quendix/elements/callback.h>
#include <quendix/globals/globals.h>

#include <QComboBox>

#include <optional>

class QStandardItemModel;

namespace quendix {

class DefaultComboBox : public QComboBox {
    Q_OBJECT
public:
    // `onClick` runs on every change of the current entry: with `onClickArgs` when given,
    // otherwise with the new index (-1: none current). The box starts empty.
    explicit DefaultComboBox(QWidget* parent = nullptr, int width = GLOBALWIDTH,
                             int height = GLOBALHEIGHT, const QFont& font = GLOBALFONT(),
                             Callback onClick = voidFunction,
                             std::optional<QVariant> onClickArgs = std::nullopt);

    // Removes every entry; the callback hears -1 when an entry was current.
    void clear_list();

    // -1 when no entry is current.
    int get_current_index() const;

    // A number that names no entry leaves no entry current.
    void set_current_index(int index);

    // The text of the current entry; no value when none is current.
    std::optional<QString> get_current_data() const;

    // Appends an entry; `is_change` marks it with LISTVIEW_CHANGED_COLOR. The first entry
    // of an empty box becomes current.
    void add_to_list(const QString& item, bool is_change = false);

    // False, with a debug message, when `index` names no entry.
    bool remove_from_list(int index);

    // Owned by the box.
    QStandardItemModel* model;
};

}  // namespace quendix
