#pragma once
// Windows' sharing rules for chosen files, emulated on any platform through the file calls
// of an update: a running executable can be renamed away but neither replaced nor deleted
// (wherever it has gone); a document held open can be neither moved, replaced nor deleted.
// Lives as long as the rules should hold.

#include <quendix/update/file_moves.h>

#include <filesystem>
#include <vector>

namespace quendix::testing {

class EmulatedSharing {
public:
    enum class Holder { RunningExecutable, OpenDocument };

    EmulatedSharing();
    ~EmulatedSharing();
    EmulatedSharing(const EmulatedSharing&) = delete;
    EmulatedSharing& operator=(const EmulatedSharing&) = delete;

    // `file` must exist; it is followed by its identity, not its name.
    void hold(const std::filesystem::path& file, Holder holder);
    // Where the held file of that kind is now.
    std::filesystem::path where(Holder holder) const;
    // Every `call` from `file` (found by name, existing or not) fails with `cause`: a fault
    // of the disk or the file system rather than a holder.
    void fail(const std::filesystem::path& file, FileCall call, std::error_code cause);

private:
    struct Held {
        std::filesystem::path path;
        Holder holder;
    };

    std::error_code check(FileCall call, const std::filesystem::path& from,
                          const std::filesystem::path& to);
    Held* heldAt(const std::filesystem::path& path);

    struct Failing {
        std::filesystem::path path;
        FileCall call;
        std::error_code cause;
    };

    std::vector<Held> held;
    std::vector<Failing> failing;
};

}  // namespace quendix::testing
