#pragma once
// A whole-file lock that is never waited for, through the operating system's own locking.

#include <filesystem>
#include <memory>
#include <system_error>

namespace quendix {

class LockedFile {
public:
    enum class Mode { Shared, Exclusive };

    // Opens (creating if missing) and locks the file; no object when a conflicting lock is
    // held, by this process or another (`openError` stays clear), or when the file cannot be
    // opened or locked at all: no permission, a folder, a link or a FIFO in its place
    // (`openError` then tells why).
    static std::unique_ptr<LockedFile> acquire(const std::filesystem::path& file, Mode mode,
                                               std::error_code& openError);
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

private:
    explicit LockedFile(void* handle) : handle(handle) {}

    void* handle;  // a file descriptor or a Windows handle
};

}  // namespace quendix
