#pragma once
// Addresses of the release repository and the rules of the two version files.

#include <QString>
#include <QStringView>

namespace quendix {

// Shortest decimal that reads back as the same number, ".0" on whole numbers: 1.5, 2.0, 1.1.
QString versionText(double version);

// What reading a version file found: the version (0.0 when none was readable) and how many
// "version" values were no number; each of those is worth an "error floating" log line.
struct VersionReading {
    double version = 0.0;
    int unreadableValues = 0;
};

// Local file "version": every line whose text before the first "=" is exactly "version"
// counts, a later one over an earlier one.
VersionReading readLocalVersionFile(QStringView content);

// A value that is no finite number (inf, nan) counts as unreadable in both files.

// Remote "config/version": the body must start with "version="; the value runs to the next
// "=" or to the end of the body, and only white space may surround the number.
VersionReading readRemoteVersionFile(QStringView body);

// Content of the local version file: "version=" + version text, no line end.
QString versionFileContent(QStringView versionText);

// Percent-encodes what a URL path cannot hold as it stands (blanks, "#", "?", "%", control
// and non-ASCII characters, ...), so that the address names exactly that file. A valid
// "%XX" escape already in the path stays as it is.
QString encodeUrlPath(QStringView path);

// A remote path of a command file that names one file below the repository root and
// nothing else: no "." or ".." segment, no NUL byte, no backslash, written out or escaped
// ("%2e", "%2f", "%5c" in either case).
bool isPlainRepositoryPath(QStringView remotePath);

// The release on offer as a run's version check read it, made once and handed down to every
// step that fetches or names it. Its paths are repository paths, the part below
// "raw/branch/master/", which signatures name.
struct Release {
    double number = 0.0;          // 0.0 when no version could be read
    QString text;                 // the version text, as signatures and the journal name it
    QString commandsPath;         // "releases/<text>/update_commands"
    QString executablePath;       // "releases/<text>/Quendix.exe"
    QString executableFormsPath;  // "releases/<text>/Quendix.exe.forms"
};

// Addresses below the release base URL, read through the raw-file interface of "master".
class ReleaseAddresses {
public:
    explicit ReleaseAddresses(QString releaseBaseUrl);

    // Repository paths, the part below "raw/branch/master/", which signatures name.
    [[nodiscard]] static QString remoteVersionFilePath();
    [[nodiscard]] static Release release(double number);

    [[nodiscard]] QString repositoryFile(QStringView remotePath) const;

private:
    [[nodiscard]] QString branchRoot() const;

    QString baseUrl;
};

}  // namespace quendix
