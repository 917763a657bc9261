// The feedback mail text, byte for byte, and where its address comes from.
#include <gtest/gtest.h>

#include "core/run/FeedbackMail.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::G;
using test::U;

TEST(FeedbackMail, TextIsMailtoWithSubjectAndTwoLinesEndedByLfCr) {
    const std::string text = FeedbackMailText("dev@example.org");
    const std::string expected = "mailto:dev@example.org" + G("?Subject=KORVAT改进意见&body=开发者，您好！") + "\n\r" +
                                 G("现有以下建议和意见，请予以考虑：") + "\n\r";
    EXPECT_EQ(text, expected) << U(text);
    // LF before CR, never CR LF, and nothing percent-encoded.
    EXPECT_EQ(text.find("\r\n"), std::string::npos);
    EXPECT_EQ(text.find('%'), std::string::npos);
}

TEST(FeedbackMail, AddressFromTheSettingsFileElseTheDefault) {
    test::TempDir dir;
    const std::string ini = dir.File("korvat.ini");
    EXPECT_EQ(FeedbackAddress(ini), std::string(kDefaultFeedbackAddress)) << "no settings file";

    test::WriteFile(ini, "[KORVAT]\r\nFeedbackAddress=   \r\n");
    EXPECT_EQ(FeedbackAddress(ini), std::string(kDefaultFeedbackAddress)) << "a blank address";

    test::WriteFile(ini, "[VOUCHER]\r\n[KORVAT]\r\nFeedbackAddress= me@example.com \r\n");
    EXPECT_EQ(FeedbackAddress(ini), "me@example.com");
}

}  // namespace
}  // namespace korvat
