/*
 * Puts a question and two buttons side by side in a coloured bar and reports the pressed button to
 * the callback as true or false. Answering only hides the bar, so one instance can serve many
 * questions: set_label, show, answer, and again.
 */
#include <quendix/elements/delete_form2.h>

#include <quendix/elements/default_label1.h>
#include <quendix/elements/delete_button.h>
#include <quendix/elements/standard_button.h>
#include <quendix/globals/globals.h>

#include <QHBoxLayout>

namespace quendix {

namespace {

// The bar's muted red, shared by the bar and its label.
const QString barColor = QStringLiteral("#bd9f9f");
// Answer buttons are twice as high as ordinary controls.
constexpr int answerHeight = 2 * GLOBALHEIGHT;

}  // namespace

DeleteForm2::DeleteForm2(QWidget* parent, const QString& label, Callback onClick)
    : QWidget(parent), on_click(detail::orVoid(std::move(onClick)))
{
    setAutoFillBackground(true);
    // A QWidget subclass without its own paintEvent needs this attribute to paint a style-sheet
    // background.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background-color:%1;").arg(barColor));

    button1 = new DeleteButton(this, std::nullopt, answerHeight, QStringLiteral("Löschen"),
                               [this](const QVariant&) { delete_(); });
    button2 = new StandardButton(this, std::nullopt, answerHeight, QStringLiteral("Abbrechen"),
                                 [this](const QVariant&) { cancel(); });
    // The constructor parameter hides the member of the same name, hence this->.
    this->label = new DefaultLabel1(this, std::nullopt, std::nullopt, label, barColor);

    auto* layout = new QHBoxLayout();
    layout->addWidget(this->label);
    layout->addWidget(button1);
    layout->addWidget(button2);
    setLayout(layout);

    hide();
}

void DeleteForm2::set_label(const QString& label)
{
    this->label->setText(label);
}

void DeleteForm2::delete_()
{
    // The answer goes out before the bar is hidden, so the bar ends up hidden even if the callback
    // shows it again.
    on_click(true);
    hide();
}

void DeleteForm2::cancel()
{
    on_click(false);
    hide();
}

}  // namespace quendix
