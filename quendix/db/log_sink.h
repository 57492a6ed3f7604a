#pragma once
// Receiver of the data store's messages, e.g. the planning program's log.

#include <quendix/db/db_component.h>

#include <quendix/globals/globals_core.h>

#include <QString>

namespace quendix {

// Called synchronously on the thread of the operation; must not throw.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void add_message(const QString& sender, const QString& message, LOGGING_TYPES type) = 0;
};

}  // namespace quendix
