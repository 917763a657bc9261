// Test helpers on Windows: code page conversions, a temp folder, CreateProcessW with pipes.
#include "support/TestSupportOs.h"

#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "core/platform/Files.h"
#include "support/TestSupport.h"

namespace korvat::test::os {
namespace {

// Windows code page 936.
constexpr UINT kGbk = 936;

// Two calls: the first measures and the second fills. With MB_ERR_INVALID_CHARS, invalid bytes
// make the first call return 0 and throw; with flags 0 they are replaced.
std::wstring Widen(std::string_view text, UINT codePage, DWORD flags) {
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) throw std::runtime_error("text does not convert: " + std::string(text));
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// No error flag: characters the code page lacks become its default character, and a failed size
// call yields an empty string.
std::string Narrow(std::wstring_view wide, UINT codePage) {
    if (wide.empty()) return std::string();
    const int n =
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// One argument quoted as CommandLineToArgvW reads it back.
std::wstring Quote(const std::wstring& arg) {
    // For example, say "hi" becomes "say \"hi\"" in quotes, and a trailing backslash is doubled so
    // it does not escape the closing quote.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

std::string ReadAll(HANDLE pipe) {
    std::string s;
    char buf[65536];
    DWORD n = 0;
    while (::ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) s.append(buf, n);
    return s;
}

// Text mode of the C runtime writes "\r\n" for each "\n"; the tests compare lines as on Linux.
std::string WithoutCarriageReturns(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
    return out;
}

}  // namespace

std::string ConvertText(std::string_view text, Encoding to) {
    // Both directions go through UTF-16 and reject invalid input.
    if (to == Encoding::Gbk) return Narrow(Widen(text, CP_UTF8, MB_ERR_INVALID_CHARS), kGbk);
    return Narrow(Widen(text, kGbk, MB_ERR_INVALID_CHARS), CP_UTF8);
}

// Output for the terminal is converted to GBK.
std::string TerminalText(std::string_view utf8) { return ConvertText(utf8, Encoding::Gbk); }

// Reads only TMP but sets both TMP and TEMP; a null value deletes them. The result is empty when
// TMP is unset or too long for the buffer.
std::string SetTempFolderForPrograms(const std::string& folder) {
    char old[MAX_PATH * 4] = {};
    const DWORD n = GetEnvironmentVariableA("TMP", old, sizeof old);
    std::string previous = n > 0 && n < sizeof old ? std::string(old, n) : std::string();
    const char* value = folder.empty() ? nullptr : folder.c_str();
    SetEnvironmentVariableA("TMP", value);
    SetEnvironmentVariableA("TEMP", value);
    return previous;
}

std::string MakeTempDir() { return platform::MakeTempFolder("korvat-test-"); }

void RemoveTempDir(const std::string& path) { platform::RemoveTree(path); }

bool OpenFilesCanBeRewritten() { return false; }

// FindFirstFileA: std::filesystem's narrow names do not go through the ANSI code page here.
std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    // A missing folder gives an empty list.
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return names;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

CommandResult RunProgram(const std::vector<std::string>& argv, const std::string& workDir) {
    // Handles made with these attributes are inheritable; the read ends are made non-inheritable
    // below, so only the write ends and NUL reach the child.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0))
        throw std::runtime_error("CreatePipe failed");
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    // If NUL cannot be opened, INVALID_HANDLE_VALUE is passed as stdin.
    HANDLE nul =
        CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);

    // The arguments are bytes in the ANSI code page, as the program gets them back.
    std::wstring commandLine;
    for (const auto& a : argv) {
        if (!commandLine.empty()) commandLine.push_back(L' ');
        commandLine += Quote(Widen(a, CP_ACP, 0));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    // argv.at throws on an empty argv. The application name is used as given, with no search.
    const std::wstring program = Widen(argv.at(0), CP_ACP, 0);
    const std::wstring folder = workDir.empty() ? std::wstring() : Widen(workDir, CP_ACP, 0);
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    // The parent's copies of the write ends must go, or ReadAll would never see end of file.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    CommandResult r;
    // A program that does not start gives 127, as the POSIX child's _exit does.
    if (!started) {
        CloseHandle(outRead);
        CloseHandle(errRead);
        r.exitCode = 127;
        return r;
    }
    std::string err;
    // stderr is read on another thread while stdout is read here, so neither pipe can fill and
    // block the child.
    std::thread errReader([&] { err = ReadAll(errRead); });
    r.out = WithoutCarriageReturns(ReadAll(outRead));
    errReader.join();
    r.err = WithoutCarriageReturns(err);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    // The raw exit code; there is no 128-plus-signal mapping here.
    r.exitCode = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(outRead);
    CloseHandle(errRead);
    return r;
}

}  // namespace korvat::test::os

namespace korvat::test {

// Windows has no FIFOs, sockets or device nodes in a folder of files: tests that need one skip.
bool MakeNode(const std::string&, NodeKind kind, std::string* why) {
    if (why != nullptr) *why = std::string("cannot make a ") + NodeKindName(kind) + " on Windows";
    return false;
}

bool IsNode(const std::string&, NodeKind) { return false; }

}  // namespace korvat::test
