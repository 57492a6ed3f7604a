#include "resident_memory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace quendix::testing {

bool resetPeakResidentBytes()
{
    // "5" resets the peak resident size of the process (VmHWM), since Linux 4.0.
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.flush();
    return clearRefs.good();
}

namespace {

// A line "<name>:   <n> kB" of /proc/self/status.
std::optional<std::uint64_t> statusBytes(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name, 0) != 0)
            continue;
        std::istringstream fields(line.substr(name.size()));
        std::uint64_t kibibytes = 0;
        if (fields >> kibibytes)
            return kibibytes * 1024;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> peakResidentBytes()
{
    return statusBytes("VmHWM:");
}

std::optional<std::uint64_t> residentAnonymousBytes()
{
    return statusBytes("RssAnon:");
}

}  // namespace quendix::testing
