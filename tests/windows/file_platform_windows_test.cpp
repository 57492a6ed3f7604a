// The update's Windows file layer on Windows itself (under Wine in CI): a running executable
// is renamed away but not replaced or deleted, a file held open without delete sharing is
// neither moved nor replaced, a staged file is synced and replaces its target, long paths
// work in the "\\?\" form, the installation locks exclude each other and tell a held lock
// from one that cannot be taken, and the journal is read only from a regular file. A plain program:
// it prints each failed check and exits with 1.

#include <quendix/update/file_moves.h>
#include <quendix/update/file_sync.h>
#include <quendix/update/installation_lock.h>
#include <quendix/update/regular_file.h>

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

int failures = 0;

void check(bool holds, const char* what)
{
    if (!holds) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

void put(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string content(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A running program: a copy of this test started with "--wait", which sleeps until killed.
struct RunningCopy {
    PROCESS_INFORMATION process{};
    bool started = false;

    explicit RunningCopy(const fs::path& executable)
    {
        std::wstring command = L"\"" + executable.wstring() + L"\" --wait";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process) != 0;
        if (started)
            Sleep(500);  // until its image is mapped
    }
    ~RunningCopy()
    {
        if (!started)
            return;
        TerminateProcess(process.hProcess, 0);
        WaitForSingleObject(process.hProcess, 10000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
};

void runningExecutableMovesAsideOnly(const fs::path& self)
{
    fs::copy_file(self, "Quendix.exe", fs::copy_options::overwrite_existing);
    put("Quendix.exe.quendix-update", "new");
    const RunningCopy running(fs::absolute("Quendix.exe"));
    check(running.started, "the copy runs");
    check(static_cast<bool>(quendix::removeFile("Quendix.exe")),
          "a running executable is not deleted");
    const std::error_code replaced = quendix::moveFile("Quendix.exe.quendix-update", "Quendix.exe");
    check(static_cast<bool>(replaced), "a running executable is not replaced");
    check(quendix::isInUseRefusal(replaced), "the refusal is known as one of a holder");
    check(!quendix::moveFile("Quendix.exe", "Quendix.exe.quendix-old"),
          "a running executable is renamed away");
    check(!quendix::moveFile("Quendix.exe.quendix-update", "Quendix.exe"),
          "the new executable takes the freed name");
    check(content("Quendix.exe") == "new", "the new executable is in place");
}

void heldDocumentStays()
{
    put("manual.pdf", "old");
    put("manual.pdf.quendix-update", "new");
    const HANDLE held = CreateFileW(L"manual.pdf", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    check(held != INVALID_HANDLE_VALUE, "the document is held open");
    const std::error_code moved = quendix::moveFile("manual.pdf", "manual.pdf.quendix-old");
    check(static_cast<bool>(moved), "a held document is not renamed away");
    check(quendix::isInUseRefusal(moved), "the refusal is known as one of a holder");
    check(!quendix::isInUseRefusal(quendix::moveFile("absent.pdf", "absent.pdf.quendix-old")),
          "a missing file is no holder's refusal");
    check(static_cast<bool>(quendix::moveFile("manual.pdf.quendix-update", "manual.pdf")),
          "a held document is not replaced");
    CloseHandle(held);
    check(!quendix::moveFile("manual.pdf.quendix-update", "manual.pdf"),
          "once released, the document is replaced");
    check(content("manual.pdf") == "new", "the new document is in place");
}

void stagedFileIsSyncedAndReplacesItsTarget()
{
    put("data.txt", "old");
    put("data.txt.quendix-update", "new");
    check(!quendix::syncFile("data.txt.quendix-update"), "a staged file is synced");
    check(!quendix::syncDirectory("."), "a directory counts as synced");
    check(static_cast<bool>(quendix::syncFile("missing.txt")), "a missing file says why");
    check(!quendix::moveFile("data.txt.quendix-update", "data.txt"), "the staged file replaces");
    check(content("data.txt") == "new", "the target holds the new content");
    check(!quendix::removeFile("data.txt"), "a closed file is removed");
    check(!quendix::removeFile("data.txt"), "a missing file is no error");
}

void longPathsWork()
{
    fs::path deep = fs::absolute("deep");
    while (deep.wstring().size() < 300)
        deep /= std::wstring(40, L'd');
    std::error_code error;
    fs::create_directories(L"\\\\?\\" + deep.wstring(), error);
    check(!error, "a folder beyond 260 characters is created");
    const fs::path staged = deep / "file.txt.quendix-update";
    const HANDLE file = CreateFileW((L"\\\\?\\" + staged.wstring()).c_str(), GENERIC_WRITE, 0,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    check(file != INVALID_HANDLE_VALUE, "a file beyond 260 characters is created");
    CloseHandle(file);
    check(!quendix::syncFile(staged), "a long path is synced");
    check(!quendix::moveFile(staged, deep / "file.txt"), "a long path is renamed");
    check(!quendix::removeFile(deep / "file.txt"), "a long path is removed");
}

void locksExcludeEachOther()
{
    {
        const quendix::InstallationLock first(".");
        check(first.held(), "the run lock is taken");
        check(!quendix::InstallationLock(".").held(), "a second run lock is refused");
    }
    check(quendix::InstallationLock(".").held(), "the lock goes with its holder");
    const quendix::InstallationInUse program(".");
    check(program.held(), "the planning program marks the installation");
    check(quendix::InstallationInUse(".").held(), "a second program shares the mark");
    check(!quendix::InstallationIdle(".").held(), "an update sees the program running");
}

// Busy only while another holds the lock: a lock file that is read-only (as one that
// another user created may be) is locked all the same, and a folder in its place is a
// failure with a reason, never "held by another".
void lockOutcomesAreHonest()
{
    {
        const quendix::InstallationLock holder(".");
        const quendix::InstallationLock other(".");
        check(!other.held() && !other.openError(), "a lock held elsewhere is busy, no error");
    }
    SetFileAttributesW(L"update.lock", FILE_ATTRIBUTE_READONLY);
    {
        const quendix::InstallationLock readOnly(".");
        check(readOnly.held(), "a read-only lock file is locked");
    }
    SetFileAttributesW(L"update.lock", FILE_ATTRIBUTE_NORMAL);
    fs::create_directory("locks");
    fs::create_directory("locks/update.lock");
    const quendix::InstallationLock folder("locks");
    check(!folder.held() && folder.openError(), "a folder in the lock's place is an error");
}

// The journal is read only from a regular file, never from a folder, and only up to its cap.
void journalIsReadOnlyFromARegularFile()
{
    using State = quendix::RegularFileContent::State;
    put("journal.txt", "{}");
    const quendix::RegularFileContent read = quendix::readRegularFile("journal.txt", 16);
    check(read.state == State::Read && read.bytes == "{}", "a regular file is read");
    check(quendix::readRegularFile("journal.txt", 1).state == State::TooLarge,
          "a file beyond its cap is refused");
    check(quendix::readRegularFile("missing.txt", 16).state == State::Missing,
          "a missing file is told apart");
    fs::create_directory("folder.txt");
    check(quendix::readRegularFile("folder.txt", 16).state == State::NotRegular,
          "a folder is no regular file");
    check(quendix::readRegularFile("CON", 16).state != State::Read, "a device is not read");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--wait") {
        Sleep(INFINITE);
        return 0;
    }
    const fs::path self = fs::absolute(argv[0]);
    const fs::path scratch = fs::temp_directory_path() / ("quendix-file-platform-test-" +
                                                          std::to_string(GetCurrentProcessId()));
    // The long-path check leaves folders that only the "\\?\" form can remove.
    const std::wstring removable = L"\\\\?\\" + scratch.wstring();
    std::error_code error;
    fs::remove_all(removable, error);
    fs::create_directories(scratch);
    fs::current_path(scratch);

    runningExecutableMovesAsideOnly(self);
    heldDocumentStays();
    stagedFileIsSyncedAndReplacesItsTarget();
    longPathsWork();
    locksExcludeEachOther();
    lockOutcomesAreHonest();
    journalIsReadOnlyFromARegularFile();
    fs::current_path(scratch.parent_path());
    fs::remove_all(removable, error);

    std::printf("%s\n",
                failures == 0 ? "file platform: all checks passed" : "file platform: failures");
    return failures == 0 ? 0 : 1;
}
