// The reader of an executable's forms description ("releases/<v>/Quendix.exe.forms"), fed a
// response body as the update run receives it, and the choice of forms that follows it.

#include "fuzz_support.h"

#include <QuendixUpdater/release/executable_forms.h>

#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace quendix;
using quendix::fuzz::require;

namespace {

// Has to agree with releaseFolder below: the reader gets this version, and the paths it returns
// are checked against that folder.
const QString version = QStringLiteral("1.5");
const QString releaseFolder = QStringLiteral("releases/1.5/");

// Covers baseSha256 as well, which is empty for a compressed file, so a base digest gained or lost
// on rereading counts as a difference.
bool sameForm(const ExecutableForm& a, const ExecutableForm& b)
{
    return a.kind == b.kind && a.repositoryPath == b.repositoryPath && a.size == b.size &&
           a.sha256 == b.sha256 && a.baseSha256 == b.baseSha256;
}

// The order of the forms counts, and std::equal with both end iterators also fails when one list
// is longer than the other.
bool sameForms(const ExecutableForms& a, const ExecutableForms& b)
{
    return a.targetSize == b.targetSize && a.targetSha256 == b.targetSha256 &&
           std::equal(a.forms.begin(), a.forms.end(), b.forms.begin(), b.forms.end(), sameForm);
}

// The description as tools/make-patches.sh would write it for what was read.
QString written(const ExecutableForms& forms)
{
    QStringList lines{QStringLiteral("target %1 %2")
                          .arg(forms.targetSize)
                          .arg(QString::fromLatin1(forms.targetSha256.toHex()))};
    for (const ExecutableForm& form : forms.forms) {
        const bool patch = form.kind == ExecutableForm::Kind::Patch;
        // Cuts the 13 characters of "releases/1.5/" off unchecked, so the caller must first have
        // required that prefix of every form. Only the literal with the size and digest goes
        // through arg(), so a "%1" in a file name stays as it is.
        QString line =
            (patch ? QStringLiteral("patch ") : QStringLiteral("compressed ")) +
            form.repositoryPath.mid(releaseFolder.size()) +
            QStringLiteral(" %1 %2").arg(form.size).arg(QString::fromLatin1(form.sha256.toHex()));
        if (patch)
            line += u' ' + QString::fromLatin1(form.baseSha256.toHex());
        lines.append(line);
    }
    return lines.join(u'\n') + u'\n';
}

// Works out from the whole description which forms qualify and holds the result of formsToTry
// against that, for one installed digest or for none.
void checkChoice(const ExecutableForms& forms, const std::optional<QByteArray>& installed)
{
    const std::vector<ExecutableForm> chosen = formsToTry(forms, installed);
    require(chosen.size() <= 2, "at most a patch and a compressed file are tried");
    for (const ExecutableForm& form : chosen)
        require(form.size < forms.targetSize, "no form tried is as large as the plain file");
    // Testing installed before dereferencing it makes every patch unfit when no digest is given.
    const auto fitsPatch = [&](const ExecutableForm& form) {
        return form.kind == ExecutableForm::Kind::Patch && installed &&
               form.baseSha256 == *installed && form.size < forms.targetSize;
    };
    const auto fitsCompressed = [&](const ExecutableForm& form) {
        return form.kind == ExecutableForm::Kind::Compressed && form.size < forms.targetSize;
    };
    const bool anyPatch = std::any_of(forms.forms.begin(), forms.forms.end(), fitsPatch);
    const bool anyCompressed = std::any_of(forms.forms.begin(), forms.forms.end(), fitsCompressed);
    // Each bool counts as 0 or 1: with a fitting patch and no compressed file smaller than the
    // target, exactly one form must be chosen.
    require(chosen.size() == std::size_t{anyPatch} + std::size_t{anyCompressed},
            "one patch and one compressed file are tried where the description has them");
    // The count check above guarantees an element for front() here and for back() below. When both
    // kinds fit, the two checks together fix the order.
    if (anyPatch)
        require(fitsPatch(chosen.front()), "a patch from the installed executable comes first");
    if (anyCompressed)
        require(fitsCompressed(chosen.back()), "the compressed file comes last");
    const auto fits = [&](const ExecutableForm& form) {
        return form.kind == ExecutableForm::Kind::Patch ? fitsPatch(form) : fitsCompressed(form);
    };
    // Only fitting forms of the same kind compete. With fitting patches of 300 and 200 bytes,
    // choosing the 300 fails; forms of equal size may stand in for each other.
    for (const ExecutableForm& form : chosen) {
        for (const ExecutableForm& other : forms.forms)
            require(other.kind != form.kind || !fits(other) || form.size <= other.size,
                    "the smallest form of its kind is tried");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString body = fuzz::responseBodyText(data, size);
    const std::optional<ExecutableForms> forms = readExecutableForms(body, version);
    if (!forms)
        return 0;

    require(forms->targetSha256.size() == 32, "the target's digest has 32 bytes");
    // A body with two line feeds has at most three lines, one of them the target's, so at most two
    // forms can come from it.
    require(forms->forms.size() < static_cast<std::size_t>(body.count(u'\n') + 1),
            "one line per form besides the target's");
    for (const ExecutableForm& form : forms->forms) {
        require(form.repositoryPath.startsWith(releaseFolder),
                "every form lies in the release's folder");
        require(form.sha256.size() == 32, "a form's digest has 32 bytes");
        require(form.baseSha256.size() ==
                    (form.kind == ExecutableForm::Kind::Patch ? qsizetype{32} : qsizetype{0}),
                "only a patch names a base, with 32 bytes");
    }

    // Comes after the folder check, which written() relies on. The values are compared, not the
    // text, so the body itself may be laid out differently.
    const std::optional<ExecutableForms> reread = readExecutableForms(written(*forms), version);
    require(reread && sameForms(*reread, *forms), "what was read, written again, reads the same");

    checkChoice(*forms, std::nullopt);
    // The first patch's own base serves as the installed digest, so the patch branch is reached
    // with a digest that matches at least one form.
    for (const ExecutableForm& form : forms->forms) {
        if (form.kind == ExecutableForm::Kind::Patch) {
            checkChoice(*forms, form.baseSha256);
            break;
        }
    }
    return 0;
}
