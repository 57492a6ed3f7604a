#pragma once
// Reader of a release's update command file: LF-separated lines, "#" comments and records
// kind "::" payload. Nothing is trimmed; a carriage return stays where it stands.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace quendix {

struct FileRecord {
    QString remotePath;  // below the repository's branch root
    QString localPath;   // relative to the working directory
};

struct UpdateCommands {
    std::vector<QString> directories;
    std::vector<FileRecord> files;
    std::vector<QString> mainStatements;        // for the registry database
    std::vector<QString> schoolYearStatements;  // for every school-year database
    int errorCount = 0;                         // `file` records with fewer than three fields
    // Those records' raw lines, in order, for the error log.
    std::vector<QString> refusedLines;
    // The first `file` record's remote path that names more than one file below the
    // repository root (isPlainRepositoryPath): then nothing of the release is fetched.
    std::optional<QString> unplainRemotePath;
};

// The body cut at every LF; the text after the last LF is a line too, so an empty body is
// one empty line.
QStringList commandFileLines(QStringView body);

// Reads one line into `commands`. A `file` record's third field and any after it are not
// used. False for a `file` record with fewer than three fields,
// which is also counted in commands.errorCount; its raw line belongs in the error log.
bool readCommandLine(const QString& line, UpdateCommands& commands);

// Every line read in order, refused lines kept, and the remote paths checked.
UpdateCommands readCommandFile(const QStringList& lines);

}  // namespace quendix
