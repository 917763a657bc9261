// Helpers shared by the test suites: readable GBK literals, private temporary folders, file
// bytes, and running the built korvat-cli.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvat::test {

// UTF-8 source text to GBK bytes (so tests can say G("数据源打开成功!")); aborts the test on failure.
std::string G(std::string_view utf8);
// GBK bytes to UTF-8, for readable failure messages.
std::string U(std::string_view gbk);
// UTF-8 source text as korvat-cli reads and writes it at a pipe here (its terminal's encoding):
// UTF-8 on POSIX (RunProgram sets LC_ALL=C.UTF-8), the ANSI code page 936 (GBK) on Windows.
std::string T(std::string_view utf8);

// A fresh private folder under the temp folder, removed with everything in it at destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    // path_ joined with name (JoinPath: '\\' added on Windows, '/' elsewhere)
    std::string File(std::string_view name) const;

  private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view bytes);
bool Exists(const std::string& path);
// Names in a folder (no "." or ".."), sorted.
std::vector<std::string> ListDir(const std::string& path);

// Special file-system nodes that a save must never replace, made at path (inside a test's own
// folder, never in the machine's /dev). CharDevice is a node with the numbers of /dev/full
// (1, 7); it needs the right to make device nodes. False (with the reason in *why) when the node
// cannot be made here.
enum class NodeKind { Folder, Fifo, Socket, CharDevice };
bool MakeNode(const std::string& path, NodeKind kind, std::string* why = nullptr);
// "folder", "FIFO", "socket", "character device": for test names and messages.
const char* NodeKindName(NodeKind kind);
// True when path (links not followed) is still a node of that kind.
bool IsNode(const std::string& path, NodeKind kind);

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
// Runs a program with arguments (no shell), environment plus LC_ALL=C.UTF-8, stdin from /dev/null.
CommandResult RunProgram(const std::vector<std::string>& argv, const std::string& workDir = "");
// Sets (or with "" removes) the temporary folder of the programs run later (TMPDIR; TMP and TEMP on
// Windows); returns the one set before ("" for none), to be set again when the test ends.
std::string SetTempFolderForPrograms(const std::string& folder);
// Runs the built korvat-cli with arguments.
CommandResult RunCli(const std::vector<std::string>& args, const std::string& workDir = "");

// False on Windows, where a file that a process has open or mapped cannot be rewritten by another
// writer, so that "changed behind our back" cannot happen there.
bool OpenFilesCanBeRewritten();

// The project's source folder (examples/, fuzz corpora, scripts).
std::string SourceDir();
// /usr/bin/python3 (Debian's, which has dbfread and dbf), or "" when missing.
std::string SystemPython();

}  // namespace korvat::test
