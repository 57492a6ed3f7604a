/*
 * Parses the description of a release's executable forms and chooses which of them to try. Reading
 * is strict: one malformed record of a known kind discards the whole description, while unknown
 * kinds are passed over. The choice then needs only the parsed sizes and digests and the digest of
 * the installed executable.
 */
#include <QuendixUpdater/release/executable_forms.h>

#include <QuendixUpdater/release/release_repository.h>

#include <QList>

#include <algorithm>

namespace quendix {

namespace {

constexpr qsizetype sha256Bytes = 32;

std::optional<std::uint64_t> readSize(QStringView field)
{
    // Nineteen digits stay below 2^64, which has twenty, so the conversion cannot overflow.
    // Refusing a leading zero also refuses the size 0.
    if (field.isEmpty() || field.size() > 19 || field.startsWith(u'0'))
        return std::nullopt;
    for (const QChar c : field)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return field.toULongLong();
}

std::optional<QByteArray> readDigest(QStringView field)
{
    if (field.size() != 2 * sha256Bytes)
        return std::nullopt;
    // fromHex skips characters that are not hex instead of failing, so they must be refused here
    // or the digest would come out short.
    for (const QChar c : field)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return std::nullopt;
    return QByteArray::fromHex(field.toLatin1());
}

// A listed path names one file of the release's own folder.
std::optional<QString> readPath(QStringView field, QStringView versionText)
{
    // For version "1.5" the field "a/b" becomes "releases/1.5/a/b".
    if (field.isEmpty() || field.startsWith(u'/') || field.endsWith(u'/') ||
        field.contains(u"//") || !isPlainRepositoryPath(field))
        return std::nullopt;
    return QStringLiteral("releases/") + versionText.toString() + u'/' + field.toString();
}

// Sets `form` only when every field is good.
bool readForm(const QList<QStringView>& fields, QStringView versionText, ExecutableForm& form)
{
    const bool patch = fields[0] == u"patch";
    // Must come before the fields are read by index below.
    if (fields.size() != (patch ? 5 : 4))
        return false;
    const std::optional<QString> path = readPath(fields[1], versionText);
    const std::optional<std::uint64_t> size = readSize(fields[2]);
    const std::optional<QByteArray> digest = readDigest(fields[3]);
    // A compressed record gets an empty digest rather than no value, so the check below does not
    // take it for a bad field.
    const std::optional<QByteArray> base = patch ? readDigest(fields[4]) : QByteArray();
    if (!path || !size || !digest || !base)
        return false;
    form = {patch ? ExecutableForm::Kind::Patch : ExecutableForm::Kind::Compressed, *path, *size,
            *digest, *base};
    return true;
}

}  // namespace

std::optional<ExecutableForms> readExecutableForms(QStringView text, QStringView versionText)
{
    ExecutableForms result;
    bool targetSeen = false;
    for (const QStringView line : text.split(u'\n')) {
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Two blanks in a row make an empty field, which fails a known record by its field count.
        const QList<QStringView> fields = line.split(u' ');
        if (fields[0] == u"target") {
            const std::optional<std::uint64_t> size =
                fields.size() == 3 ? readSize(fields[1]) : std::nullopt;
            const std::optional<QByteArray> digest =
                fields.size() == 3 ? readDigest(fields[2]) : std::nullopt;
            if (targetSeen || !size || !digest)
                return std::nullopt;
            targetSeen = true;
            result.targetSize = *size;
            result.targetSha256 = *digest;
        } else if (fields[0] == u"compressed" || fields[0] == u"patch") {
            // The new entry is left in the list when reading fails, but the whole result is
            // dropped with it.
            if (!readForm(fields, versionText, result.forms.emplace_back()))
                return std::nullopt;
        }
    }
    if (!targetSeen)
        return std::nullopt;
    return result;
}

std::vector<ExecutableForm> formsToTry(const ExecutableForms& forms,
                                       const std::optional<QByteArray>& installedSha256)
{
    std::vector<ExecutableForm> patches;
    std::vector<ExecutableForm> compressed;
    for (const ExecutableForm& form : forms.forms) {
        // With a target of 100 bytes a form of 99 is kept and one of 100 is not, as it would save
        // nothing.
        if (form.size >= forms.targetSize)
            continue;
        if (form.kind == ExecutableForm::Kind::Compressed)
            compressed.push_back(form);
        else if (installedSha256 && form.baseSha256 == *installedSha256)
            patches.push_back(form);
    }
    const auto smaller = [](const ExecutableForm& a, const ExecutableForm& b) {
        return a.size < b.size;
    };
    std::vector<ExecutableForm> chosen;
    // Of equally small patches the first one listed wins. The result holds at most one patch and
    // one compressed form, the patch in front.
    if (!patches.empty())
        chosen.push_back(*std::min_element(patches.begin(), patches.end(), smaller));
    if (!compressed.empty())
        chosen.push_back(*std::min_element(compressed.begin(), compressed.end(), smaller));
    return chosen;
}

}  // namespace quendix
