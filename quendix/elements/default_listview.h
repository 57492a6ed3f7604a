#pragma once
// Styled one-column list of texts, driven by row numbers.

#include <quendix/elements/elements_component.h>

#include <quendix/elements/callback.h>
#include <quendix/globals/globals.h>

#include <QListView>

#include <optional>
#include <vector>

class QStandardItemModel;

namespace quendix {

class DefaultListview : public QListView {
    Q_OBJECT
public:
    // `onClick` receives the clicked QModelIndex. `width` and `height` are accepted for the
    // planning program's calls and not applied: the list takes the size of its layout.
    // `multipleSelection` chooses extended instead of single selection.
    explicit DefaultListview(QWidget* parent = nullptr, Callback onClick = voidFunction,
                             int width = GLOBALWIDTH, int height = GLOBALHEIGHT,
                             const QString& bgcolor = STANDARD_BACKGROUND,
                             const QString& txtcolor = STANDARD_COLOR,
                             const QFont& font = GLOBALFONT(),
                             const QString& selectionColor = STANDARD_SELECTION_COLOR,
                             bool multipleSelection = false);

    void clear_list();

    // Extended selection: the selected rows, highest first (empty when none). Single
    // selection: the current row alone, -1 when none is current.
    std::vector<int> get_all_selected_indices() const;

    // -1 when no row is current.
    int get_current_index() const;

    // A number that names no row leaves no row current.
    void set_current_index(int index);

    // Replaces the selection by the listed rows; numbers that name no row select nothing.
    // The current row stays where it is.
    void set_current_indices(const std::vector<int>& indices);

    // The text of the current row; no value when none is current.
    std::optional<QString> get_current_data() const;

    // Appends a row; `is_change` marks it with LISTVIEW_CHANGED_COLOR.
    void add_to_list(const QString& item, bool is_change = false);

    // False, with a debug message, when `index` names no row.
    bool remove_from_list(int index);

    // Owned by the view.
    QStandardItemModel* model;
    // True: extended selection.
    bool selectMode;
};

}  // namespace quendix
