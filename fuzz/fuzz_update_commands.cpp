// The update command file reader, fed a response body as the update run receives it.

#include "fuzz_support.h"

#include <QuendixUpdater/release/update_commands.h>

#include <cstddef>
#include <cstdint>

namespace {

using namespace quendix;
using quendix::fuzz::require;

// Refused lines count as entries too, so the difference between two calls shows everything a line
// did, whether it was stored or refused.
std::size_t entryCount(const UpdateCommands& commands)
{
    return commands.directories.size() + commands.files.size() + commands.mainStatements.size() +
           commands.schoolYearStatements.size() + static_cast<std::size_t>(commands.errorCount);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString body = fuzz::responseBodyText(data, size);
    // An empty body still gives one line, an empty one.
    const QStringList lines = commandFileLines(body);
    require(lines.size() == body.count(u'\n') + 1, "one line more than line feeds");

    // Line by line, as the update run reads it, with the grammar's limits checked per line.
    UpdateCommands commands;
    int refusedLines = 0;
    for (const QString& line : lines) {
        require(!line.contains(u'\n'), "a line holds no line feed");
        // Taken before the line is read. The subtraction below is unsigned, so a line that removed
        // an entry would wrap to a huge number and fail the limit of one.
        const std::size_t before = entryCount(commands);
        if (!readCommandLine(line, commands))
            ++refusedLines;
        const std::size_t added = entryCount(commands) - before;
        require(added <= 1, "a line gives at most one entry");
        // As errorCount is part of the total, this also requires that such lines are not counted
        // as errors.
        if (line.isEmpty() || line.startsWith(u'#'))
            require(added == 0, "empty lines and comments give nothing");
    }
    // Compares the return values with the reader's own counter, so a refusal left uncounted fails
    // as much as an error counted for an accepted line.
    require(refusedLines == commands.errorCount, "every refused line is counted once");

    // A single colon may stay in a payload; only the pair is ruled out.
    for (const auto* list :
         {&commands.directories, &commands.mainStatements, &commands.schoolYearStatements}) {
        for (const QString& payload : *list)
            require(!payload.contains(QStringLiteral("::")), "a payload is cut at its first ::");
    }
    for (const FileRecord& file : commands.files) {
        for (const QString* field : {&file.remotePath, &file.localPath})
            require(!field->contains(u';') && !field->contains(QStringLiteral("::")),
                    "a file field is cut at every ;");
    }

    return 0;
}
