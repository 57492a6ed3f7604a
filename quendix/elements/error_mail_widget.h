#pragma once
// Form for an error report: a text to write and "Senden" / "Abbrechen".

#include <quendix/elements/elements_component.h>

#include <quendix/elements/callback.h>

#include <QWidget>

namespace quendix {

class DefaultLabel1;
class DefaultTextEdit1;
class StandardButton;

class ErrorMailWidget : public QWidget {
    Q_OBJECT
public:
    // `label` becomes the window title; the form's caption is fixed. `onClick` receives
    // true for " Senden ", false for " Abbrechen "; the form sends nothing itself, the
    // report stays readable in `text`.
    explicit ErrorMailWidget(QWidget* parent = nullptr,
                             const QString& label = QStringLiteral("Fehlerbericht senden"),
                             Callback onClick = voidFunction);

    // Answer, then close.
    void send();
    void cancel();

    DefaultLabel1* label;
    DefaultTextEdit1* text;
    StandardButton* button1;
    StandardButton* button2;

private:
    Callback on_click;
};

}  // namespace quendix
