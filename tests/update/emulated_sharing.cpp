/*
 * Decides, through a rule installed for as long as the object lives, whether a file call is
 * refused and with which error. The rule looks first at the faults registered by name and then at
 * the held files by identity, so a fault overrides a holder. An empty error code lets the call go
 * ahead.
 */
#include "emulated_sharing.h"

namespace quendix::testing {

namespace fs = std::filesystem;

EmulatedSharing::EmulatedSharing()
{
    setFileCallRule([this](FileCall call, const fs::path& from, const fs::path& to) {
        return check(call, from, to);
    });
}

EmulatedSharing::~EmulatedSharing()
{
    setFileCallRule({});
}

void EmulatedSharing::hold(const fs::path& file, Holder holder)
{
    held.push_back({fs::absolute(file), holder});
}

fs::path EmulatedSharing::where(Holder holder) const
{
    for (const Held& file : held)
        if (file.holder == holder)
            return file.path;
    return {};
}

void EmulatedSharing::fail(const fs::path& file, FileCall call, std::error_code cause)
{
    // Normalised like the path in check(), so that "./version" and "version" meet.
    failing.push_back({fs::absolute(file).lexically_normal(), call, cause});
}

EmulatedSharing::Held* EmulatedSharing::heldAt(const fs::path& path)
{
    // With an error code equivalent() does not throw for a path that is missing; it returns false.
    std::error_code error;
    for (Held& file : held)
        if (fs::equivalent(path, file.path, error))
            return &file;
    return nullptr;
}

std::error_code EmulatedSharing::check(FileCall call, const fs::path& from, const fs::path& to)
{
    for (const Failing& fault : failing)
        if (fault.call == call && fault.path == fs::absolute(from).lexically_normal())
            return fault.cause;
    const auto denied = std::make_error_code(std::errc::permission_denied);
    Held* source = heldAt(from);
    if (call == FileCall::Remove)
        return source ? denied : std::error_code();
    if (heldAt(to))
        return denied;
    if (!source)
        return {};
    if (source->holder == Holder::OpenDocument)
        return std::make_error_code(std::errc::device_or_resource_busy);
    // Without the new path heldAt() would lose the file once it is renamed.
    source->path = fs::absolute(to);  // renaming a running executable away is allowed
    return {};
}

}  // namespace quendix::testing
