// The remote version file reader, fed a response body as the update run receives it.

#include "fuzz_support.h"

#include <QuendixUpdater/release/release_repository.h>

#include <cstddef>
#include <cstdint>

using namespace quendix;
using quendix::fuzz::require;
using quendix::fuzz::sameNumber;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString body = fuzz::responseBodyText(data, size);
    const VersionReading reading = readRemoteVersionFile(body);

    require(reading.unreadableValues == 0 || reading.unreadableValues == 1,
            "one value at most is read");
    if (reading.unreadableValues == 1)
        require(sameNumber(reading.version, 0.0), "an unreadable value gives 0.0");
    if (!body.startsWith(QStringLiteral("version")))
        require(sameNumber(reading.version, 0.0) && reading.unreadableValues == 0,
                "a body not starting with version gives 0.0 without a message");

    // A line end after the value is white space around the number. (A body without "="
    // becomes a first piece "version\n", no version line any more.)
    if (body.contains(u'=')) {
        const VersionReading withLineEnd = readRemoteVersionFile(body + QStringLiteral("\r\n"));
        require(sameNumber(withLineEnd.version, reading.version) &&
                    withLineEnd.unreadableValues == reading.unreadableValues,
                "a trailing line end changes nothing");
    }

    const VersionReading reread =
        readRemoteVersionFile(versionFileContent(versionText(reading.version)));
    require(sameNumber(reread.version, reading.version) && reread.unreadableValues == 0,
            "the version text of the version read reads back");
    return 0;
}
