#pragma once
// Inline bar that asks to confirm a deletion.

#include <quendix/elements/elements_component.h>

#include <quendix/elements/callback.h>

#include <QWidget>

namespace quendix {

class DefaultLabel1;
class DeleteButton;
class StandardButton;

class DeleteForm2 : public QWidget {
    Q_OBJECT
public:
    // Starts hidden; its owner sets the question and shows it. `onClick` receives true for
    // "Löschen", false for "Abbrechen"; the form deletes nothing itself.
    explicit DeleteForm2(QWidget* parent = nullptr,
                         const QString& label = QStringLiteral("Löschen"),
                         Callback onClick = voidFunction);

    void set_label(const QString& label);

    // Answer, then hide. ("delete" is a C++ keyword.)
    void delete_();
    void cancel();

    DefaultLabel1* label;
    DeleteButton* button1;
    StandardButton* button2;

private:
    Callback on_click;
};

}  // namespace quendix
