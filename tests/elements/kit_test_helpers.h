#pragma once
// Shared pieces of the list view, combo box, form and allotment widget tests.

#include <quendix/elements/kit_log.h>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace quendix::test {

// Collects the kit's debug messages while it lives; a program shows them only on request,
// so the capture turns them on and restores the silence afterwards.
class KitLogCapture {
public:
    KitLogCapture()
    {
        current() = this;
        QLoggingCategory::setFilterRules(QStringLiteral("quendix.elements.debug=true"));
        previous = qInstallMessageHandler(&KitLogCapture::handle);
    }
    ~KitLogCapture()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        current() = nullptr;
    }
    KitLogCapture(const KitLogCapture&) = delete;
    KitLogCapture& operator=(const KitLogCapture&) = delete;

    QStringList debugMessages;

private:
    static KitLogCapture*& current()
    {
        static KitLogCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (current() && type == QtDebugMsg &&
            QString::fromUtf8(context.category) == QLatin1String("quendix.elements"))
            current()->debugMessages << text;
    }

    QtMessageHandler previous = nullptr;
};

// Shows `window` on the offscreen screen, so that views have geometry to click on.
inline void showAndWait(QWidget& window)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
}

// Clicks the cell of `row` (and `column`) in an item view, as a user does.
inline void clickCell(QAbstractItemView& view, int row, int column = 0,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QModelIndex index = view.model()->index(row, column);
    ASSERT_TRUE(index.isValid());
    view.scrollTo(index);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, view.visualRect(index).center());
}

}  // namespace quendix::test
