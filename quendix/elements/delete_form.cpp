/*
 * Shows a red dialog with two stacked buttons and turns the pressed one into a true or false
 * answer. The click lambdas lead to delete_ and cancel, which call the callback first and close
 * the dialog second. Closing it in another way, such as with Escape, runs neither, so the callback
 * then hears nothing.
 */
#include <quendix/elements/delete_form.h>

#include <quendix/elements/delete_button.h>
#include <quendix/elements/standard_button.h>
#include <quendix/globals/globals.h>

#include <QVBoxLayout>

namespace quendix {

namespace {

// Where the dialog opens and how large it is.
const QRect dialogGeometry(300, 300, 400, 200);
// Answer buttons are twice as high as ordinary controls.
constexpr int answerHeight = 2 * GLOBALHEIGHT;

}  // namespace

DeleteForm::DeleteForm(QWidget* parent, const QString& label, Callback onClick)
    : QDialog(parent), on_click(detail::orVoid(std::move(onClick)))
{
    setWindowTitle(label);
    setGeometry(dialogGeometry);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("background-color:red;"));

    button1 = new DeleteButton(this, std::nullopt, answerHeight, QStringLiteral("Löschen"),
                               [this](const QVariant&) { delete_(); });
    button2 = new StandardButton(this, std::nullopt, answerHeight, QStringLiteral("Abbrechen"),
                                 [this](const QVariant&) { cancel(); });

    auto* layout = new QVBoxLayout();
    layout->addWidget(button1);
    layout->addWidget(button2);
    setLayout(layout);
}

void DeleteForm::delete_()
{
    // The callback runs while the dialog is still open and must not destroy it directly, because
    // close() follows on the same object.
    on_click(true);
    close();
}

void DeleteForm::cancel()
{
    on_click(false);
    close();
}

}  // namespace quendix
