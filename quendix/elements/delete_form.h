#pragma once
// Dialog window that asks to confirm a deletion.

#include <quendix/elements/elements_component.h>

#include <quendix/elements/callback.h>

#include <QDialog>

namespace quendix {

class DeleteButton;
class StandardButton;

class DeleteForm : public QDialog {
    Q_OBJECT
public:
    // `label` is the window title. Not shown until its owner shows it. `onClick` receives
    // true for "Löschen", false for "Abbrechen"; the form deletes nothing itself.
    explicit DeleteForm(QWidget* parent = nullptr, const QString& label = QStringLiteral("Löschen"),
                        Callback onClick = voidFunction);

    // Answer, then close. ("delete" is a C++ keyword.)
    void delete_();
    void cancel();

    DeleteButton* button1;
    StandardButton* button2;

private:
    Callback on_click;
};

}  // namespace quendix
