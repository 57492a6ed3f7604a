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

std::optional<std::uint64_t> peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) != 0)
            continue;
        std::istringstream fields(line.substr(6));
        std::uint64_t kibibytes = 0;
        if (fields >> kibibytes)
            return kibibytes * 1024;
    }
    return std::nullopt;
}

}  // namespace quendix::testing
