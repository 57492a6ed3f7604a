#include <quendix/update/staged_paths.h>

namespace quendix {

QString stagedPathFor(const QString& target)
{
    return target + QString::fromLatin1(stagedFileSuffix);
}

std::filesystem::path pathFromText(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::filesystem::path(std::u8string(bytes.begin(), bytes.end()));
}

}  // namespace quendix
