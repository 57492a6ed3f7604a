#pragma once
// Where the local path of a `path` or `file` record may lead. The command file comes from
// the network, so its paths are confined to the installation (the root the run acts on) with
// symbolic links followed, must mean the same file on Windows and Linux, and may not name
// the installation's own files, which only the update run itself replaces.

#include <QString>

#include <filesystem>

namespace quendix {

struct InstallTarget {
    // Absolute, with every existing symbolic link resolved: the file or directory to write.
    QString path;
    // The same relative to the installation root, "/" separated.
    QString relative;
    // Why the path is refused, for the error log; empty when it is accepted.
    QString refusal;

    [[nodiscard]] bool accepted() const { return refusal.isEmpty(); }
};

// Refuses, in this order: a character that a file name cannot hold on Windows or Linux
// (NUL and other control characters, < > : " | ? * and the backslash, which Windows reads
// as a separator; a CR at the end, which CR LF line ends leave, is named as such); a path
// that is absolute or leads out of the installation root, lexically or through a symbolic
// link; a name that Windows reserves (CON, PRN, AUX, NUL, COM0-9,
// LPT0-9, also with an extension) or that ends in a dot or a blank, which Windows drops;
// the installation's own files (isOwnInstallationFile); and a name too long to stage beside it
// (more than 240 bytes, so that its staged name stays within 255). Names are compared without
// regard to letter case, as Windows file systems compare them. The empty path names the root
// itself.
InstallTarget confineToInstallation(const std::filesystem::path& root, const QString& localPath);

}  // namespace quendix
