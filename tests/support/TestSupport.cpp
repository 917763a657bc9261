// Test helpers: temp folders, file bytes, the built korvat-cli. The parts that differ per system
// (GBK literals, making a temp folder, running a program) are in support/posix and support/win.
#include "support/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/text/PathText.h"
#include "support/TestSupportOs.h"

namespace korvat::test {

// No exception is caught here, so a text that does not convert throws out of the test that wrote
// the literal.
std::string G(std::string_view utf8) { return os::ConvertText(utf8, os::Encoding::Gbk); }

std::string U(std::string_view gbk) {
    try {
        return os::ConvertText(gbk, os::Encoding::Utf8);
    } catch (...) {
        return std::string(gbk);
    }
}

std::string T(std::string_view utf8) { return os::TerminalText(utf8); }

// The folder is made in the constructor and removed, with all its contents, in the destructor.
// Copying is deleted so that only one object removes a given folder.
TempDir::TempDir() : path_(os::MakeTempDir()) {}

TempDir::~TempDir() { os::RemoveTempDir(path_); }

std::string TempDir::File(std::string_view name) const { return JoinPath(path_, name); }

std::string ReadFile(const std::string& path) {
    // Binary mode keeps CR LF and any other bytes exactly as stored. The only failure reported is
    // a file that cannot be opened.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream is checked after the write. A failed open leaves the stream failed and write does
    // not clear it, so this one check covers both an open failure and a write failure.
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path) { return os::Exists(path); }

std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> names = os::ListDir(path);
    // Sorting bytewise makes the listing independent of the order the system returns entries in,
    // so tests can compare it to a fixed vector.
    std::sort(names.begin(), names.end());
    return names;
}

CommandResult RunProgram(const std::vector<std::string>& argv, const std::string& workDir) {
    return os::RunProgram(argv, workDir);
}

std::string SetTempFolderForPrograms(const std::string& folder) { return os::SetTempFolderForPrograms(folder); }

CommandResult RunCli(const std::vector<std::string>& args, const std::string& workDir) {
    // KORVAT_CLI_PATH is a macro supplied by the build. The caller's arguments follow it
    // unchanged, with no shell quoting.
    std::vector<std::string> argv{KORVAT_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, workDir);
}

bool OpenFilesCanBeRewritten() { return os::OpenFilesCanBeRewritten(); }

std::string SourceDir() { return KORVAT_SOURCE_DIR; }

// Only this fixed path is checked. Nothing is searched on PATH, so a python3 installed elsewhere
// gives "".
std::string SystemPython() { return Exists("/usr/bin/python3") ? "/usr/bin/python3" : ""; }

const char* NodeKindName(NodeKind kind) {
    switch (kind) {
        case NodeKind::Folder:
            return "folder";
        case NodeKind::Fifo:
            return "FIFO";
        case NodeKind::Socket:
            return "socket";
        case NodeKind::CharDevice:
            return "character device";
    }
    // Reached only for a value outside the four enumerators, since every enumerator returns inside
    // the switch.
    return "node";
}

}  // namespace korvat::test
