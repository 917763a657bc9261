// The feedback mail text and the address it goes to.
#include "core/run/FeedbackMail.h"

#include "core/settings/Settings.h"
#include "core/text/ProfileFile.h"
#include "core/text/TextOps.h"

namespace korvat {
namespace {

// ?Subject=KORVAT改进意见&body=开发者，您好！
constexpr std::string_view kSubjectAndGreeting =
    "?Subject=KORVAT\xB8\xC4\xBD\xF8\xD2\xE2\xBC\xFB&body=\xBF\xAA\xB7\xA2\xD5\xDF\xA3\xAC\xC4\xFA\xBA\xC3\xA3\xA1";
// 现有以下建议和意见，请予以考虑：
constexpr std::string_view kRequest =
    "\xCF\xD6\xD3\xD0\xD2\xD4\xCF\xC2\xBD\xA8\xD2\xE9\xBA\xCD\xD2\xE2\xBC\xFB\xA3\xAC\xC7\xEB\xD3\xE8\xD2\xD4\xBF\xBC"
    "\xC2\xC7\xA3\xBA";
constexpr std::string_view kLineBreak = "\n\r";

}  // namespace

// The address goes in exactly as given; the subject, greeting and request follow it as fixed
// bytes, each text line ended by kLineBreak.
std::string FeedbackMailText(std::string_view address) {
    std::string text = "mailto:";
    text += address;
    text += kSubjectAndGreeting;
    text += kLineBreak;
    text += kRequest;
    text += kLineBreak;
    return text;
}

std::string FeedbackAddress(const std::string& settingsPath) {
    const TIniFile ini(settingsPath);
    // Blanks are trimmed before the test, so a value of spaces alone falls back to
    // kDefaultFeedbackAddress, and a found address comes back trimmed.
    std::string address = TrimBlanks(ini.ReadProfileString(kKorvatSection, kFeedbackAddressKey, ""));
    return address.empty() ? std::string(kDefaultFeedbackAddress) : address;
}

}  // namespace korvat
