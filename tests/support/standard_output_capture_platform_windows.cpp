/*
 * Captures standard output on Windows by pointing descriptor 1 at a temporary file while an action
 * runs and reading that file afterwards. The redirect object makes the descriptor calls itself.
 */
#include "standard_output_capture.h"

#include <io.h>

#include <cstdio>
#include <iostream>
#include <memory>

namespace quendix::testing {

namespace {

constexpr int stdoutDescriptor = 1;

void flushStandardOutput()
{
    std::cout.flush();
    std::fflush(stdout);
}

// Points descriptor 1 at `file` and back again when it dies.
class StandardOutputRedirect {
public:
    // The duplicate is taken in the initialiser, before _dup2 closes what descriptor 1 referred
    // to; without it there would be nothing to go back to.
    explicit StandardOutputRedirect(std::FILE* file) : saved(::_dup(stdoutDescriptor))
    {
        flushStandardOutput();
        ::_dup2(::_fileno(file), stdoutDescriptor);
    }
    ~StandardOutputRedirect()
    {
        flushStandardOutput();
        ::_dup2(saved, stdoutDescriptor);
        ::_close(saved);
    }
    StandardOutputRedirect(const StandardOutputRedirect&) = delete;
    StandardOutputRedirect& operator=(const StandardOutputRedirect&) = delete;

private:
    int saved;
};

}  // namespace

std::string standardOutputOf(const std::function<void()>& action)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    if (!file)
        return "<standard output could not be captured>";
    {
        // Lives in its own block so that the flush and the switch back happen before the file is
        // rewound and read.
        const StandardOutputRedirect redirect(file.get());
        action();
    }
    std::rewind(file.get());
    std::string captured;
    char buffer[4096];
    // A read of 0 bytes ends the loop.
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, file.get()))
        captured.append(buffer, read);
    return captured;
}

}  // namespace quendix::testing
