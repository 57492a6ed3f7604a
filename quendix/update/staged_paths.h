#pragma once
// Names of an update's staged and side files, local paths as the file system sees them, and
// which names an update may stage or replace, judged by their text alone.

#include <quendix/update/installation_layout.h>

#include <QString>

#include <filesystem>

namespace quendix {

QString stagedPathFor(const QString& target);
QString asidePathFor(const QString& target);

// The path as std::filesystem sees it, from UTF-8 text on every platform, and back ("/"
// separated).
std::filesystem::path pathFromText(const QString& text);
QString textFromPath(const std::filesystem::path& path);

// A name below the installation root in each form a step needs, made once, so that no step
// converts one into another again.
struct InstallationPath {
    QString relative;            // "/" separated, as the journal and the staging record write it
    std::filesystem::path path;  // root included, as the file system finds it
    QString text;                // root included, as log lines and the data store take it
};

InstallationPath installationPath(const std::filesystem::path& root, const QString& relative);

// One target of a commit with its staged and side names, resolved below the installation
// root once, so that every step acts on the same three files.
struct StagedTarget {
    InstallationPath target;  // as the journal lists it
    InstallationPath staged;
    InstallationPath aside;
};

StagedTarget stagedTarget(const std::filesystem::path& root, const QString& relative);

// True for a character that no file name may hold on Windows or Linux ("/" aside, which
// separates the names): control characters, < > : " | ? * and the backslash.
bool hasForbiddenCharacter(const QString& path);

// True when the last component of `path` is too long to stage beside it.
bool isTooLongToStage(const QString& path);

// True for a relative "/"-separated path that names an entry inside its root by text alone:
// not empty, no empty, "." or ".." component, no character that a file name cannot hold on
// Windows or Linux (control characters, < > : " | ? * and the backslash), no component that
// ends in a dot or a blank.
bool isPlainRelativePath(const QString& path);

// True for a "/"-separated relative path with a component that Windows reserves (CON, PRN,
// AUX, NUL, COM0-9, LPT0-9, also with an extension) or that ends in a dot or a blank, which
// Windows drops.
bool hasWindowsReservedName(const QString& path);

// True for a "/"-separated relative path among the installation's own files, which only the
// update itself replaces or makes or which no update may touch: the names of ownRootFileNames
// ("Quendix.exe", "version", "Quendix.exe.form", "update.journal", ...), everything under
// "dbs/" and "logs/", and any name ending in ".quendix-update" or ".quendix-old". Compared
// as Windows file systems compare names (fileNameKey).
bool isOwnInstallationFile(const QString& path);

}  // namespace quendix
