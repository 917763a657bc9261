// korvat-cli on Windows: arguments come from the UTF-16 command line in the ANSI code page, and one
// that the code page cannot represent is refused, never turned into another path.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "core/text/PathText.h"
#include "support/DbfBuilder.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::G;

// Runs korvat-cli with a UTF-16 command line; its exit code and what it wrote (stdout and stderr).
struct WideRun {
    DWORD exitCode = 0;
    std::string output;
};

WideRun RunCliWide(const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) return {};
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    const std::string cli = KORVAT_CLI_PATH;
    std::wstring program(cli.begin(), cli.end());  // an ASCII path
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write;
    startup.hStdError = write;
    PROCESS_INFORMATION process{};
    WideRun run;
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        CloseHandle(read);
        CloseHandle(write);
        run.exitCode = 9999;
        return run;
    }
    CloseHandle(write);
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(read, buffer, sizeof buffer, &n, nullptr) && n > 0) run.output.append(buffer, n);
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(read);
    return run;
}

std::wstring Wide(const std::string& ansi) {
    std::wstring wide(ansi.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(),
                                      static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(n));
    return wide;
}

TEST(ArgumentsWin, OneOutsideTheAnsiCodePageIsRefused) {
    if (GetACP() != 936) GTEST_SKIP() << "runs with the ANSI code page 936 (LANG=zh_CN.GBK under Wine)";
    test::TempDir dir;
    // 한 (Hangul) has no GBK form; a best-fit or '?' would name another file.
    const WideRun run = RunCliWide(L"convert \"" + Wide(dir.Path()) + L"\\\xD55C.dbf\" \"" + Wide(dir.Path()) + L"\"");
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_NE(run.output.find("cannot represent"), std::string::npos) << run.output;
    EXPECT_TRUE(test::ListDir(dir.Path()).empty());
}

TEST(ArgumentsWin, ChineseAndTrail5CArgumentsReachTheFiles) {
    if (GetACP() != 936) GTEST_SKIP() << "runs with the ANSI code page 936 (LANG=zh_CN.GBK under Wine)";
    test::TempDir dir;
    // A folder named with 乗 (GBK 0x81 0x5C): its trail byte must not split the path. The table's name
    // is an identifier of the SQL text, where SQLite would take the byte 0x5C for a backslash.
    const std::string folder = JoinPath(dir.Path(), G("账套") + "\x81\x5C");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    test::WriteDbf(JoinPath(folder, G("凭证.dbf")), {{"FPREPARE", 'C', 8}}, {{{G("张三")}}});
    const WideRun run =
        RunCliWide(L"sql --dir \"" + Wide(folder) + L"\" \"select count(*) from " + Wide(G("凭证.dbf")) + L"\"");
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(run.output, "1\r\n");
}

}  // namespace
}  // namespace korvat
