/*
 * Checks pathInsideWorkingDirectory against a table of paths and the results expected for them.
 */
#include <QuendixUpdater/local_files.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quendix {
namespace {

TEST(LocalPaths, StayInsideTheWorkingDirectory) {
    // The second value is the normalised path, or nullopt when the path leaves the directory. Dots
    // count only as a whole segment: "a/b/../c" becomes "a/c", while "..a/b" is an ordinary name.
    // "a/../../x" starts inside but climbs one level too far.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"a", "a"},
        {"a/b.txt", "a/b.txt"},
        {"./a//b", "a/b"},
        {"a/b/../c", "a/c"},
        {"a/..", "."},
        {"", ""},
        {"..a/b", "..a/b"},
        {"a\r", "a\r"},
        {"../x", std::nullopt},
        {"..", std::nullopt},
        {"a/../../x", std::nullopt},
        {"a/../..", std::nullopt},
        {"./../x", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"/", std::nullopt},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        const std::optional<QString> inside = pathInsideWorkingDirectory(QString::fromUtf8(path));
        ASSERT_EQ(inside.has_value(), expected.has_value());
        if (inside) {
            EXPECT_EQ(inside->toStdString(), *expected);
        }
    }
}

}  // namespace
}  // namespace quendix
