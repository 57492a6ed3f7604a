#pragma once
// The forms in which a release offers its executable besides the plain file, as its
// description "releases/<v>/Quendix.exe.forms" lists them (written by tools/make-patches.sh,
// signed like every release file). One record per line, fields separated by one blank,
// paths relative to "releases/<v>/", sizes in bytes, SHA-256 digests in lower-case hex:
//
//   target <size> <sha256>                          the executable itself
//   compressed <path> <size> <sha256>               the executable as one zstd frame
//   patch <path> <size> <sha256> <base sha256>      one zstd frame made with the executable
//                                                   of an earlier release (the base) as prefix
//
// Lines starting with "#" and empty lines are skipped, so is a record of another kind.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace quendix {

// A description holds a few lines; anything larger is no description.
inline constexpr std::uint64_t executableFormsMaxBytes = 64 * 1024;

struct ExecutableForm {
    enum class Kind { Compressed, Patch };
    Kind kind = Kind::Compressed;
    QString repositoryPath;  // "releases/<v>/" + the listed path
    std::uint64_t size = 0;
    QByteArray sha256;      // 32 bytes
    QByteArray baseSha256;  // patches only: the executable the patch starts from
};

struct ExecutableForms {
    std::uint64_t targetSize = 0;
    QByteArray targetSha256;  // 32 bytes
    std::vector<ExecutableForm> forms;
};

// No value unless `text` is a description of release `versionText` as above: exactly one
// target record, every path a plain repository path, every number and digest well formed.
std::optional<ExecutableForms> readExecutableForms(QStringView text, QStringView versionText);

// The forms worth trying, cheapest first: the smallest patch whose base is `installedSha256`
// (none when it has no value), then the compressed file; never one that is not smaller than
// the plain file.
std::vector<ExecutableForm> formsToTry(const ExecutableForms& forms,
                                       const std::optional<QByteArray>& installedSha256);

}  // namespace quendix
