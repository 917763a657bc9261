// Splitting and joining paths by whole GBK characters, and the plain file name check.
#include "core/text/PathText.h"

#include "core/platform/Files.h"
#include "core/text/Gbk.h"

namespace korvat {

PathSyntax NativePathSyntax() {
    return platform::BackslashSeparatesFolders() ? PathSyntax::Windows : PathSyntax::Posix;
}

bool IsPathSeparator(std::string_view path, std::size_t pos, PathSyntax syntax) {
    const char c = path[pos];
    return c == '/' || (c == '\\' && syntax == PathSyntax::Windows);
}

std::size_t LastPathSeparator(std::string_view path, PathSyntax syntax) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); i = NextCharPos(path, i))
        if (IsPathSeparator(path, i, syntax)) found = i;
    return found;
}

std::string JoinPath(std::string_view folder, std::string_view name, PathSyntax syntax) {
    std::string path(folder);
    if (folder.empty()) return std::string(name);
    // The last character of the folder, found by stepping over whole characters.
    std::size_t last = 0;
    for (std::size_t i = 0; i < folder.size(); i = NextCharPos(folder, i)) last = i;
    if (!IsPathSeparator(folder, last, syntax)) path.push_back(syntax == PathSyntax::Windows ? '\\' : '/');
    path.append(name);
    return path;
}

PathParts SplitPath(std::string_view path, PathSyntax syntax) {
    const bool drive = syntax == PathSyntax::Windows && path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    const std::size_t sep = LastPathSeparator(path, syntax);
    if (sep == std::string_view::npos) {
        if (drive) return {std::string(path.substr(0, 2)), std::string(path.substr(2))};
        return {".", std::string(path)};
    }
    // A name at the root keeps the root's separator ("/x", "C:\x", "\x").
    const bool atRoot = sep == 0 || (drive && sep == 2);
    return {std::string(path.substr(0, atRoot ? sep + 1 : sep)), std::string(path.substr(sep + 1))};
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (std::size_t i = 0; i < name.size(); i = NextCharPos(name, i)) {
        const auto c = static_cast<unsigned char>(name[i]);
        // Both separators are refused on every system: a plug-in written on Windows must not name a
        // file with a backslash in it on Linux. A GBK character is stepped over whole, so its trail
        // byte 0x5C is no backslash.
        if (c == '/' || c == '\\' || c == ':' || c < 0x20) return false;
    }
    return true;
}

}  // namespace korvat
