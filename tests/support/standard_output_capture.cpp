/*
 * Runs an action while standard output goes to a temporary file, then returns what the file
 * received. The redirect object switches the output over when built and back when destroyed.
 */
#include "standard_output_capture.h"

#include "standard_output_platform.h"

#include <cstdio>
#include <iostream>
#include <memory>

namespace quendix::testing {

namespace {

// Empties both stream layers at each switch. Otherwise text buffered earlier would land in the
// file, and text of the action would reach the restored output.
void flushStandardOutput()
{
    std::cout.flush();
    std::fflush(stdout);
}

// Standard output goes to `file` while it lives.
class StandardOutputRedirect {
public:
    explicit StandardOutputRedirect(std::FILE* file)
    {
        flushStandardOutput();
        saved = redirectStandardOutput(file);
    }
    ~StandardOutputRedirect()
    {
        flushStandardOutput();
        restoreStandardOutput(saved);
    }
    StandardOutputRedirect(const StandardOutputRedirect&) = delete;
    StandardOutputRedirect& operator=(const StandardOutputRedirect&) = delete;

private:
    int saved = -1;
};

}  // namespace

std::string standardOutputOf(const std::function<void()>& action)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    if (!file)
        return "<standard output could not be captured>";
    {
        // Its block ends before the file is read, so that the last buffered text is in the file by
        // then.
        const StandardOutputRedirect redirect(file.get());
        action();
    }
    std::rewind(file.get());
    std::string captured;
    char buffer[4096];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, file.get()))
        captured.append(buffer, read);
    return captured;
}

}  // namespace quendix::testing
