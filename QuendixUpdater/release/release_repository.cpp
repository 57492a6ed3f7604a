#include <QuendixUpdater/release/release_repository.h>

#include <quendix/text/number_text.h>

#include <QByteArray>
#include <QStringList>

#include <cmath>
#include <utility>

namespace quendix {

namespace {

// Lines as a text-mode reader sees them: "\r\n", "\r" and "\n" all end a line and become
// "\n", which stays on the line.
QStringList linesWithEnds(QStringView text)
{
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') {
            current.append(c);
            continue;
        }
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        current.append(u'\n');
        lines.append(std::exchange(current, QString()));
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

// A "version" entry's value: the text between the first and the second "=".
std::optional<double> versionValue(const QStringList& pieces)
{
    if (pieces.size() < 2)
        return std::nullopt;
    // An infinite version would outrank every later release, so it is no version at all.
    const std::optional<double> value = parseNumber(pieces[1]);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

bool isUrlPathCharacter(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("-._~!$&'()*+,;=:@/").contains(c);
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A "%" that already begins an escape (as a command file may write "a%20b.txt") is kept,
// so that the escape is not encoded a second time into "%2520".
bool isEscapeAt(const QByteArray& bytes, qsizetype i)
{
    return bytes[i] == '%' && i + 2 < bytes.size() && isHexDigit(bytes[i + 1]) &&
           isHexDigit(bytes[i + 2]);
}

}  // namespace

QString versionText(double version)
{
    return QString::fromStdString(numberText(version));
}

VersionReading readLocalVersionFile(QStringView content)
{
    VersionReading reading;
    for (const QString& line : linesWithEnds(content)) {
        const QStringList pieces = line.split(u'=');
        if (pieces[0] != u"version")
            continue;
        if (const auto value = versionValue(pieces))
            reading.version = *value;
        else
            ++reading.unreadableValues;
    }
    return reading;
}

VersionReading readRemoteVersionFile(QStringView body)
{
    const QStringList pieces = body.toString().split(u'=');
    if (pieces[0] != u"version")
        return {};
    if (const auto value = versionValue(pieces))
        return {*value, 0};
    return {0.0, 1};
}

QString versionFileContent(QStringView versionText)
{
    return QStringLiteral("version=") + versionText.toString();
}

QString encodeUrlPath(QStringView path)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    const QByteArray bytes = path.toUtf8();
    QString encoded;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (isUrlPathCharacter(byte) || isEscapeAt(bytes, i)) {
            encoded.append(QLatin1Char(byte));
            continue;
        }
        const auto value = static_cast<unsigned char>(byte);
        encoded.append(u'%');
        encoded.append(QLatin1Char(hexDigits[value >> 4]));
        encoded.append(QLatin1Char(hexDigits[value & 0x0F]));
    }
    return encoded;
}

bool isPlainRepositoryPath(QStringView remotePath)
{
    // Escapes are sent as they stand, and a server may decode them before it resolves the
    // path: an escaped separator or dot is read as the character itself.
    if (remotePath.contains(u"%2f", Qt::CaseInsensitive) ||
        remotePath.contains(u"%5c", Qt::CaseInsensitive))
        return false;
    const QString decodedDots = remotePath.toString().replace(
        QStringLiteral("%2e"), QStringLiteral("."), Qt::CaseInsensitive);
    if (decodedDots.contains(u'\0') || decodedDots.contains(u'\\'))
        return false;
    for (const QStringView segment : QStringView(decodedDots).split(u'/')) {
        if (segment == u"." || segment == u"..")
            return false;
    }
    return true;
}

ReleaseAddresses::ReleaseAddresses(QString releaseBaseUrl) : baseUrl(std::move(releaseBaseUrl))
{
}

QString ReleaseAddresses::branchRoot() const
{
    return baseUrl + QStringLiteral("/raw/branch/master/");
}

QString ReleaseAddresses::remoteVersionFilePath()
{
    return QStringLiteral("config/version");
}

Release ReleaseAddresses::release(double number)
{
    const QString text = versionText(number);
    const QString folder = QStringLiteral("releases/") + text;
    return {number, text, folder + QStringLiteral("/update_commands"),
            folder + QStringLiteral("/Quendix.exe"), folder + QStringLiteral("/Quendix.exe.forms")};
}

QString ReleaseAddresses::repositoryFile(QStringView remotePath) const
{
    return branchRoot() + encodeUrlPath(remotePath);
}

}  // namespace quendix
