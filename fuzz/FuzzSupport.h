// Helpers shared by the fuzz targets: a private scratch folder, file bytes, splitting one input into
// parts, and property checks that end the run the way a crash does (so libFuzzer keeps the input).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/Files.h"

namespace korvat::fuzz {

// A private folder under $TMPDIR for this process, removed when the process ends normally.
class Scratch {
  public:
    static const std::string& Folder() {
        static Scratch scratch;
        return scratch.path_;
    }

  private:
    Scratch() : path_(platform::MakeTempFolder("korvat-fuzz-")) {}
    ~Scratch() { platform::RemoveTree(path_); }
    std::string path_;
};

inline void WriteBytes(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::perror(path.c_str());
        std::abort();
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

// The file's bytes, or "<missing>" when it cannot be read.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Separates the parts of one input (a table, its memo file, a plug-in text ...). The marker is
// long and unlikely, and the seeds use it, so the fuzzer learns it quickly.
inline constexpr std::string_view kPartMarker = "\n#KORVAT-PART#\n";

// Splits input into exactly count parts (missing parts are empty; the last takes the rest).
inline std::vector<std::string_view> SplitParts(std::string_view input, std::size_t count) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < count) {
        std::size_t at = input.find(kPartMarker);
        if (at == std::string_view::npos) break;
        parts.push_back(input.substr(0, at));
        input.remove_prefix(at + kPartMarker.size());
    }
    parts.push_back(input);
    while (parts.size() < count) parts.emplace_back();
    return parts;
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A property that must hold for every input; a failure aborts like a crash.
#define KORVAT_FUZZ_CHECK(condition)                                                              \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)

}  // namespace korvat::fuzz
