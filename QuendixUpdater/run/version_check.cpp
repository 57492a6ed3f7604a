/*
 * Reads the installed version from a local file and the released one through a fetcher, and
 * rewrites the local file. Reading and writing the installed version share one path, so a
 * successful write is what the next reading opens. Both readings use the same size cap and turn a
 * standard exception into a log line instead of passing it on; the write has no such catch. A
 * caller that gets no released version can hand the returned failure to whyNoReleasedVersion for
 * its wording.
 */
#include <QuendixUpdater/run/version_check.h>

#include <QuendixUpdater/install/local_files.h>
#include <QuendixUpdater/release/release_file_caps.h>
#include <QuendixUpdater/release/release_repository.h>

#include <quendix/update/installation_layout.h>
#include <quendix/update/staged_paths.h>

#include <QDateTime>

#include <exception>
#include <utility>

namespace quendix {

namespace {

void noteUnreadableValues(const VersionReading& reading, QStringList& logLines)
{
    // One line per unreadable value: a count of 2 logs the same line twice, 0 logs nothing.
    for (int i = 0; i < reading.unreadableValues; ++i)
        logLines << QStringLiteral("error floating");
}

}  // namespace

VersionCheck::VersionCheck(std::filesystem::path root, int maxSignedAgeDays)
    : root(std::move(root)), maxSignedAgeDays(maxSignedAgeDays)
{
}

// The bare name in the working directory, as the log has always named it.
QString VersionCheck::versionFilePath() const
{
    const QString name = QString::fromLatin1(versionFileName);
    return root.empty() || root == "." ? name : textFromPath(root / versionFileName);
}

InstalledVersion VersionCheck::installed() const
{
    InstalledVersion installed;
    try {
        const TextFileReading content = readTextFile(versionFilePath(), versionFileMaxBytes);
        if (content.text) {
            const VersionReading reading = readLocalVersionFile(*content.text);
            installed.version = reading.version;
            noteUnreadableValues(reading, installed.logLines);
        } else if (!content.problem.isEmpty()) {
            // A missing file is an installation before its first version, and says nothing.
            installed.logLines << QStringLiteral("installed version unknown: ") + content.problem;
        }
    } catch (const std::exception& failure) {
        installed.logLines << QStringLiteral("installed version unknown: ") +
                                  QString::fromUtf8(failure.what());
    }
    return installed;
}

ReleasedVersion VersionCheck::released(const ReleaseFetcher& fetcher) const
{
    ReleasedVersion released;
    try {
        FetchedText fetched =
            fetcher.fetchText(ReleaseAddresses::remoteVersionFilePath(), versionFileMaxBytes);
        // Looked at before the text, so a fetch that brings a signature but no text can still warn
        // about its date.
        if (fetched.signature) {
            const std::optional<QString> warning =
                signingDateWarning(*fetched.signature, ReleaseAddresses::remoteVersionFilePath(),
                                   QDateTime::currentDateTimeUtc().date(), maxSignedAgeDays);
            // The flag is set only when there is a warning, because && skips the exchange
            // otherwise; a reading with a good date does not use up the one warning.
            if (warning && !std::exchange(signingDateWarned, true))
                released.logLines << *warning;
        }
        if (!fetched.text) {
            released.failure = std::move(fetched.failure);
            return released;
        }
        const VersionReading reading = readRemoteVersionFile(*fetched.text);
        released.version = reading.version;
        noteUnreadableValues(reading, released.logLines);
    } catch (const std::exception& failure) {
        // Lines added before the exception, such as the signing date warning, stay in front of
        // this one.
        released.logLines << QStringLiteral("released version unknown: ") +
                                 QString::fromUtf8(failure.what());
    }
    return released;
}

bool VersionCheck::writeInstalled(const QString& versionText) const
{
    return replaceFile(versionFilePath(), versionFileContent(versionText).toUtf8());
}

QString VersionCheck::whyNoReleasedVersion(const FetchFailure& failure)
{
    const RequestFailure& request = failure.request;
    // Kind None means no request failed, so the text itself held no usable version. A refused
    // status 404 without server or detail reads "status 404".
    return request.kind == RequestFailure::Kind::None ? QStringLiteral("unreadable version")
                                                      : request.text();
}

}  // namespace quendix
