/*
 * Builds a red form with a caption over a text field and two buttons beside them, and reports the
 * pressed button to the callback as true or false. Both send and cancel answer before they close
 * the form. Closing the window in another way runs neither, so no answer is given.
 */
#include <quendix/elements/error_mail_widget.h>

#include <quendix/elements/default_label1.h>
#include <quendix/elements/default_text_edit1.h>
#include <quendix/elements/standard_button.h>
#include <quendix/globals/globals.h>

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quendix {

namespace {

// Answer buttons are twice as high as ordinary controls.
constexpr int answerHeight = 2 * GLOBALHEIGHT;

}  // namespace

ErrorMailWidget::ErrorMailWidget(QWidget* parent, const QString& label, Callback onClick)
    : QWidget(parent), on_click(detail::orVoid(std::move(onClick)))
{
    // The caption below is fixed, so the given title names the window instead.
    setWindowTitle(label);
    setAutoFillBackground(true);
    // Without this attribute a QWidget subclass that has no paintEvent of its own would not paint
    // the style sheet's background.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background-color:red;"));

    // Transparent: the label shows the form's red.
    this->label = new DefaultLabel1(this, std::nullopt, std::nullopt,
                                    QStringLiteral("Folgendes ist schief gelaufen:"), std::nullopt,
                                    QStringLiteral("white"));
    text = new DefaultTextEdit1(this, std::nullopt, std::nullopt, QStringLiteral("--"),
                                QStringLiteral("white"), QStringLiteral("black"));
    button1 = new StandardButton(this, std::nullopt, answerHeight, QStringLiteral(" Senden "),
                                 [this](const QVariant&) { send(); });
    button2 = new StandardButton(this, std::nullopt, answerHeight, QStringLiteral(" Abbrechen "),
                                 [this](const QVariant&) { cancel(); });

    // The caption and the text share a column of their own, so the buttons stand beside both of
    // them.
    auto* report = new QVBoxLayout();
    report->addWidget(this->label);
    report->addWidget(text);
    auto* layout = new QHBoxLayout();
    layout->addLayout(report);
    // Buttons of fixed height would otherwise be centred vertically next to the taller report
    // column.
    layout->addWidget(button1, 0, Qt::AlignBottom);
    layout->addWidget(button2, 0, Qt::AlignBottom);
    setLayout(layout);
}

void ErrorMailWidget::send()
{
    // Called before close(), so the callback can read the report from `text` while the form is
    // still open.
    on_click(true);
    close();
}

void ErrorMailWidget::cancel()
{
    on_click(false);
    close();
}

}  // namespace quendix
