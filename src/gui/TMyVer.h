// TMyVer: reads the version record of the program's own file (or of VersionFilePath) once, at
// construction, into thirteen texts for the About box.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/VersionRecord.h"

namespace korvat::gui {

class TMyVer {
  public:
    // Reads at once through resource (DefaultVersionResource() when null). Never fails towards the
    // caller: what cannot be read stays empty.
    explicit TMyVer(const VersionResource* resource = nullptr, std::string versionFilePath = {});
    ~TMyVer();
    TMyVer(const TMyVer&) = delete;
    TMyVer& operator=(const TMyVer&) = delete;

    // GBK texts.
    const std::string& FileDescription() const { return fileDescription_; }
    const std::string& FileVersion() const { return fileVersion_; }
    const std::string& InternalName() const { return internalName_; }
    const std::string& LegalCopyright() const { return legalCopyright_; }
    const std::string& LegalTrademarks() const { return legalTrademarks_; }
    const std::string& OriginalFilename() const { return originalFilename_; }
    const std::string& ProductName() const { return productName_; }
    const std::string& ProductVersion() const { return productVersion_; }
    const std::string& Comments() const { return comments_; }
    const std::string& Author() const { return author_; }
    const std::string& BuildDate() const { return buildDate_; }
    const std::string& CompanyName() const { return companyName_; }
    const std::string& VersionFilePath() const { return versionFilePath_; }

  private:
    static constexpr int kQueryPathSize = 100;

    void Read(const VersionResource& resource);
    // Looks key up behind the prefix; false when the query path cannot hold it or the record has
    // no such value.
    bool Lookup(const VersionResource& resource, const char* key, std::string& text);

    std::int32_t prefixLength_ = 0;
    std::unique_ptr<VersionBlock> versionBlock_;
    char queryPath_[kQueryPathSize] = {};
    std::string fileDescription_;
    std::string fileVersion_;
    std::string internalName_;
    std::string legalCopyright_;
    std::string legalTrademarks_;
    std::string originalFilename_;
    std::string productName_;
    std::string productVersion_;
    std::string comments_;
    std::string author_;
    std::string buildDate_;
    std::string companyName_;
    std::string versionFilePath_;
};

}  // namespace korvat::gui
