#pragma once
// Qt's own messages in the error log: a missing platform plugin, font or TLS backend shows
// there as "qt: <category>: <message>" (no category for Qt's default one), beside the
// update's lines. Debug and info messages without a category are stray notes and are
// dropped; those of a category pass Qt's logging rules first (Qt's own categories print no
// debug messages unless QT_LOGGING_RULES turns them on), so they are written. Dropped too is
// the warning that Qt 6.4 prints for every failed network reply although nothing is wrong.
// The lines are written only: an update run never takes one for its cause.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace quendix {

// The error-log line for a Qt message, or none where it is dropped.
std::optional<QString> qtMessageLine(QtMsgType type, const QMessageLogContext& context,
                                     const QString& message);

// While it lives, Qt's messages of every thread go to the error log through
// writeUpdateLogLine; the handler before it comes back after.
class QtMessagesToLog {
public:
    QtMessagesToLog();
    ~QtMessagesToLog();
    QtMessagesToLog(const QtMessagesToLog&) = delete;
    QtMessagesToLog& operator=(const QtMessagesToLog&) = delete;

private:
    QtMessageHandler previous;
};

}  // namespace quendix
