// TMyVer: the version record read key by key; the first key that is missing ends the reading.
#include "gui/TMyVer.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "gui/GbkText.h"

namespace korvat::gui {

// Reads the whole record here, so every getter is final once construction returns; an empty
// versionFilePath means the program's own file.
TMyVer::TMyVer(const VersionResource* resource, std::string versionFilePath)
    : versionFilePath_(std::move(versionFilePath)) {
    Read(resource ? *resource : DefaultVersionResource());
}

TMyVer::~TMyVer() = default;

void TMyVer::Read(const VersionResource& resource) {
    const std::string file =
        versionFilePath_.empty() ? ToFileSystem(QCoreApplication::applicationFilePath()) : versionFilePath_;
    std::optional<VersionBlock> record = resource.ReadRecord(file);
    // Without a record every text stays empty, BuildDate included, and versionBlock_ stays null,
    // so Lookup is never reached.
    if (!record) return;
    versionBlock_ = std::make_unique<VersionBlock>(std::move(*record));

    const std::optional<std::string> translation = resource.Query(*versionBlock_, "\\VarFileInfo\\Translation");
    // Translation must hold at least two 16-bit little-endian words; with fewer bytes no string is
    // looked up.
    if (!translation || translation->size() < 4) return;
    const auto word = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>((*translation)[at]) |
                                     static_cast<unsigned char>((*translation)[at + 1]) << 8);
    };
    // For Translation bytes 04 08 A8 03 the words are 0x0804 and 0x03A8, giving a 25-character
    // prefix "\StringFileInfo\080403A8\" that every key is appended to.
    prefixLength_ = std::snprintf(queryPath_, sizeof queryPath_, "\\StringFileInfo\\%04X%04X\\", word(0), word(2));

    buildDate_ = BuildDateText();

    // The order in which the keys are looked up; a missing key stops the reading there.
    const struct {
        const char* key;
        std::string* text;
    } keys[] = {
        {"CompanyName", &companyName_},
        {"FileVersion", &fileVersion_},
        {"ProductName", &productName_},
        {"FileDescription", &fileDescription_},
        {"InternalName", &internalName_},
        {"LegalCopyright", &legalCopyright_},
        {"LegalTrademarks", &legalTrademarks_},
        {"OriginalFilename", &originalFilename_},
        {"ProductVersion", &productVersion_},
        {"Comments", &comments_},
        {"Author", &author_},
    };
    // E.g. with ProductName missing, CompanyName and FileVersion are filled and every later text
    // stays empty.
    for (const auto& entry : keys) {
        if (!Lookup(resource, entry.key, *entry.text)) return;
    }
}

bool TMyVer::Lookup(const VersionResource& resource, const char* key, std::string& text) {
    const std::size_t keyLength = std::strlen(key);
    // With a 25-character prefix a key may have up to 74 characters: 25 + 74 + the terminator fill
    // the 100 bytes exactly.
    if (static_cast<std::int64_t>(keyLength) > kQueryPathSize - 1 - prefixLength_) return false;
    // The terminator is copied too, so the previous key's tail never survives.
    std::memcpy(queryPath_ + prefixLength_, key, keyLength + 1);
    const std::optional<std::string> value = resource.Query(*versionBlock_, queryPath_);
    if (!value) return false;
    // The value is a zero-terminated text; an empty one leaves the text empty.
    const std::size_t end = value->find('\0');
    text = value->substr(0, end);
    return true;
}

}  // namespace korvat::gui
