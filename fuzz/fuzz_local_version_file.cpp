// The local version file reader, fed a file as readTextFile decodes it.

#include "fuzz_support.h"

#include <QuendixUpdater/release/release_repository.h>

#include <cstddef>
#include <cstdint>

using namespace quendix;
using quendix::fuzz::require;
using quendix::fuzz::sameNumber;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString content = fuzz::localFileText(data, size);
    const VersionReading reading = readLocalVersionFile(content);

    // Each unreadable value stands on a line of its own, and a line has at most one end.
    const qsizetype lineEnds = content.count(u'\n') + content.count(u'\r');
    require(reading.unreadableValues >= 0 && reading.unreadableValues <= lineEnds + 1,
            "at most one unreadable value per line");

    // A later version line wins, whatever the file ended with, and adds no unreadable value.
    // (The line end before it can: "version" alone on the last line is a version line
    // without value, "version" and a line end is no version line.)
    const VersionReading ended = readLocalVersionFile(content + u'\n');
    const VersionReading appended = readLocalVersionFile(content + QStringLiteral("\nversion=1.5"));
    require(sameNumber(appended.version, 1.5), "a later version line wins");
    require(appended.unreadableValues == ended.unreadableValues,
            "a readable line adds no unreadable value");

    // What this system writes for the version it read reads back as that version.
    const QString written = versionFileContent(versionText(reading.version));
    const VersionReading reread = readLocalVersionFile(written);
    require(sameNumber(reread.version, reading.version) && reread.unreadableValues == 0,
            "the written version file reads back locally");
    const VersionReading remote = readRemoteVersionFile(written);
    require(sameNumber(remote.version, reading.version) && remote.unreadableValues == 0,
            "the written version file reads back as a remote file");
    return 0;
}
