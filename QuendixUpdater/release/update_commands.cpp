/*
 * Turns the text of a command file into lists of directories, file records and SQL statements.
 * Each line is sorted by the word before its first "::" and its payload is appended, in file
 * order, to one UpdateCommands. Refused lines and the first unplain remote path are only noted
 * there and stop nothing, so a caller has to look at them before it acts on the lists.
 */
#include <QuendixUpdater/release/update_commands.h>

#include <QuendixUpdater/release/release_repository.h>

#include <algorithm>

namespace quendix {

namespace {

bool readFileRecord(const QString& payload, UpdateCommands& commands)
{
    const QStringList fields = payload.split(u';');
    // The split keeps empty fields: "a;b;" has three and is accepted, while "a;b" has two and is
    // refused.
    if (fields.size() < 3) {
        ++commands.errorCount;
        return false;
    }
    commands.files.push_back({fields[0], fields[1]});
    return true;
}

}  // namespace

QStringList commandFileLines(QStringView body)
{
    return body.toString().split(u'\n');
}

bool readCommandLine(const QString& line, UpdateCommands& commands)
{
    if (line.isEmpty() || line.startsWith(u'#'))
        return true;
    const QStringList pieces = line.split(QStringLiteral("::"));
    if (pieces.size() < 2)
        return true;
    const QString& kind = pieces[0];
    const QString& payload = pieces[1];
    if (kind == u"sql_command_main")
        commands.mainStatements.push_back(payload);
    else if (kind == u"sql_command_school_year")
        commands.schoolYearStatements.push_back(payload);
    else if (kind == u"file")
        return readFileRecord(payload, commands);
    else if (kind == u"path")
        commands.directories.push_back(payload);
    // An unknown kind is passed over without an error, just like a line that has no "::".
    return true;
}

UpdateCommands readCommandFile(const QStringList& lines)
{
    UpdateCommands commands;
    for (const QString& line : lines) {
        if (!readCommandLine(line, commands))
            commands.refusedLines.push_back(line);
    }
    const auto unplain = std::find_if(
        commands.files.begin(), commands.files.end(),
        [](const FileRecord& file) { return !isPlainRepositoryPath(file.remotePath); });
    if (unplain != commands.files.end())
        commands.unplainRemotePath = unplain->remotePath;
    return commands;
}

}  // namespace quendix
