#include <quendix/globals/globals_core.h>

#include <QByteArray>
#include <QFile>

#include <filesystem>
#include <string>
#include <system_error>

namespace quendix {

namespace {

// The path exactly as the OS spells it: wide on Windows (backslashes, drive letter),
// bytes in the local encoding elsewhere. path::native() picks the overload.
[[maybe_unused]] QString nativePathText(const std::wstring& native)
{
    return QString::fromStdWString(native);
}

[[maybe_unused]] QString nativePathText(const std::string& native)
{
    return QFile::decodeName(QByteArray::fromStdString(native));
}

// Captured once so that both folder paths name the same directory, whatever happens later.
// Empty when the OS cannot report it (e.g. a deleted directory); the suffix then stands alone.
const QString& workingDirectoryAtInitialisation()
{
    static const QString text = [] {
        std::error_code error;
        const std::filesystem::path directory = std::filesystem::current_path(error);
        return error ? QString() : nativePathText(directory.native());
    }();
    return text;
}

// Taken while the module is initialised (for a program that links it, before main runs),
// not when first asked: a program that changes its directory first still gets the start one.
[[maybe_unused]] const bool pathsTakenAtInitialisation = [] {
    workingDirectoryAtInitialisation();
    return true;
}();

}  // namespace

const QString& GLOBAL_PATH()
{
    static const QString path = workingDirectoryAtInitialisation() + QStringLiteral("/res/");
    return path;
}

const QString& GLOBAL_PDF_PATH()
{
    static const QString path = workingDirectoryAtInitialisation() + QStringLiteral("/pdf/");
    return path;
}

}  // namespace quendix
