// korvanthelm.exe, the launcher on Windows: the program of the Start-menu entry, which makes the player's
// own game folder ready and starts START.EXE there, and in the zip the KORVANTHELM.exe a player
// double-clicks, which plays in its own folder.
//
//   korvanthelm.exe [FOLDER] [START arguments...]
//
// In a game folder with no "game" folder beside it (the zip's), every argument is START's and the game is
// played there. Otherwise FOLDER (a folder that exists, or any path with a slash or backslash) must be a
// game folder. Without it the player's folder %LOCALAPPDATA%\korvanthelm is used, laid out from the game
// folder installed beside this program ("game") on a first start. Before START.EXE runs, every file of the
// folder whose contents are the ones its CHECK.DAT lists gets the listed time (restampListedFiles), so that
// an intact copy passes its first start however it was carried. Every failure is one line
// "korvanthelm: ..." on standard error when there is one (started from a console or a script) and in a
// message box otherwise, and status 2.
#include "tools/launcher/layout.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
    return text;
}

// Writes a line to standard error; false when there is none to write to (a start from the Start menu).
bool toStandardError(const std::string& line) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return false;
    const std::string text = line + "\r\n";
    DWORD written = 0;
    return WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
}

void say(const std::string& line) {
    if (!toStandardError(line))
        MessageBoxW(nullptr, wide(line).c_str(), L"KORVANTHELM", MB_OK | MB_ICONINFORMATION);
}

[[noreturn]] void fail(const std::string& reason) {
    const std::string line = "korvanthelm: " + reason;
    if (!toStandardError(line))
        MessageBoxW(nullptr, wide(line).c_str(), L"KORVANTHELM", MB_OK | MB_ICONERROR);
    std::exit(2);
}

std::string lastError() {
    return std::system_category().message(static_cast<int>(GetLastError()));
}

// One argument as the C runtime's command-line parser reads it back: quoted when it holds a space, a tab
// or a quote, with the backslashes before a quote doubled.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring text = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

fs::path ownFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) fail("cannot find its own place (" + lastError() + ")");
        if (length < path.size()) {
            path.resize(length);
            return fs::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

fs::path playerFolder() {
    PWSTR local = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local) != S_OK || local == nullptr)
        fail("Windows names no local application data folder, so there is no folder for the game");
    const fs::path folder = fs::path(local) / L"korvanthelm";
    CoTaskMemFree(local);
    return folder;
}

// Keeps two starts from working in the player's folder at once (two clicks on the entry): the second
// waits until the first has started START.EXE. A lock whose holder was killed is taken over.
HANDLE lockPlayerFolder() {
    const HANDLE lock = CreateMutexW(nullptr, FALSE, L"Local\\korvanthelm-player-folder");
    if (lock == nullptr) return nullptr;
    if (WaitForSingleObject(lock, 60000) == WAIT_TIMEOUT)
        fail("another korvanthelm has been busy in the game folder for a minute; try again");
    return lock;
}

// How long a start waits to see whether START.EXE could be loaded: Windows' loader gives up within a
// fraction of this, and START.EXE's own window is up by then.
constexpr DWORD startWatchMs = 2000;
// Statuses from here up are the system's errors (NTSTATUS), not a program's own.
constexpr DWORD systemFailureStatus = 0xC0000000;
constexpr DWORD libraryMissingStatus = 0xC0000135; // STATUS_DLL_NOT_FOUND

// The line for a START.EXE that Windows could not load.
std::string loadFailure(const fs::path& start, DWORD status) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    const std::string why = status == libraryMissingStatus
                                ? "a library it loads (a .dll beside it) is missing"
                                : std::string("Windows could not load it (status ") + code + ")";
    return "cannot start " + shownPath(start) + ": " + why +
           "; unzip or install the game again to get its files back";
}

// Starts START.EXE in folder with the arguments; the lock, when one is held, is let go once START.EXE
// runs. Ends with status 0 once START.EXE has run for a moment, with its status when it ended sooner, and
// fails when Windows could not load it.
[[noreturn]] void startGame(const fs::path& folder, const std::vector<std::wstring>& given, HANDLE lock) {
    const fs::path start = folder / L"START.EXE";
    std::wstring commandLine = quoted(start.wstring());
    for (const std::wstring& argument : given)
        commandLine += L" " + quoted(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // START.EXE gets no console (it is a console program, and one made for it alone would flash up): its
    // text screen is then in its window, as from Explorer. Standard handles this program was given (a
    // script's files) are handed on, so that START.EXE writes where it was asked to.
    HANDLE* const handles[] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
    const DWORD kinds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (size_t i = 0; i < std::size(kinds); ++i) {
        *handles[i] = GetStdHandle(kinds[i]);
        if (*handles[i] == INVALID_HANDLE_VALUE) *handles[i] = nullptr;
        if (*handles[i] != nullptr) {
            SetHandleInformation(*handles[i], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
            startup.dwFlags |= STARTF_USESTDHANDLES;
        }
    }
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(start.c_str(), commandLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                        folder.c_str(), &startup, &started))
        fail("cannot start " + shownPath(start) + " (" + lastError() + ")");
    CloseHandle(started.hThread);
    if (lock != nullptr) ReleaseMutex(lock);
    // A START.EXE that Windows cannot load (a library it loads is missing, the program is damaged) ends at
    // once with a status of the system's own and shows nothing: that is said here. A START.EXE that ends at
    // once by itself has said why; its status is passed on. One that runs on is the player's.
    DWORD status = 0;
    if (WaitForSingleObject(started.hProcess, startWatchMs) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(started.hProcess, &status)) {
        if (status >= systemFailureStatus) fail(loadFailure(start, status));
        std::exit(static_cast<int>(status));
    }
    CloseHandle(started.hProcess);
    std::exit(0);
}

} // namespace

int main() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) fail("cannot read its command line");
    std::vector<std::wstring> given(arguments + std::min(count, 1), arguments + count);
    LocalFree(arguments);

    if (!given.empty() && (given[0] == L"-h" || given[0] == L"--help" || given[0] == L"/?")) {
        say("usage: korvanthelm [FOLDER] [START arguments...]");
        return 0;
    }
    if (!given.empty() && given[0] == L"--version") {
        say(std::string("korvanthelm ") + KOR_VERSION);
        return 0;
    }

    const fs::path own = ownFolder();
    std::error_code error;
    if (!fs::is_directory(own / L"game", error) && isGameFolder(own)) {
        // The zip's copy, in the game folder itself: it plays there, and every argument is START's.
        restampListedFiles(own);
        startGame(own, given, nullptr);
    }
    HANDLE lock = nullptr;
    fs::path folder;
    try {
        const std::vector<InstalledFile> installed = installedGame(own / L"game");
        if (!given.empty() &&
            (fs::is_directory(given[0], error) || given[0].find_first_of(L"/\\") != std::wstring::npos)) {
            folder = fs::absolute(given[0], error);
            if (error) folder = given[0];
            given.erase(given.begin());
            prepareGivenFolder(folder, installed);
        } else {
            folder = playerFolder();
            lock = lockPlayerFolder();
            for (const std::string& warning : preparePlayerFolder(folder, installed))
                toStandardError("korvanthelm: " + warning);
        }
        // The first start's check then passes an intact copy however it was carried, as on Linux.
        restampListedFiles(folder);
    } catch (const LaunchError& failure) {
        fail(failure.message);
    }
    startGame(folder, given, lock);
}
