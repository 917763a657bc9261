// The feedback command's mail text: a mailto address with a fixed subject and body, GBK bytes.
#pragma once

#include <string>
#include <string_view>

namespace korvat {

// The maker's feedback address when the settings file names none.
inline constexpr std::string_view kDefaultFeedbackAddress = "korvat-feedback@example.org";
// Our own key in section "KORVAT" of the settings file: the address the feedback mail goes to.
inline constexpr const char* kFeedbackAddressKey = "FeedbackAddress";

// "mailto:" address "?Subject=KORVAT改进意见&body=开发者，您好！" LF CR "现有以下建议和意见，请予以考虑：" LF CR.
// Nothing is percent-encoded; the line breaks are LF CR (in that order), as mail programs have
// always received them from this command.
std::string FeedbackMailText(std::string_view address);

// [KORVAT] FeedbackAddress of the settings file when it is not blank, else kDefaultFeedbackAddress.
std::string FeedbackAddress(const std::string& settingsPath);

}  // namespace korvat
