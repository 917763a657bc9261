// Profile files: reading as the Windows private-profile services read them, and writing one key at a time.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/text/Errors.h"
#include "core/text/ProfileFile.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::G;
using test::U;
using Items = std::vector<std::string>;

// A hand-edited file with the things the services have to cope with; lines end in CR LF or LF.
std::string SampleProfile() {
    // The CR LF and bare LF endings, the unterminated last line, the comments before and inside
    // sections, and the second [voucher] section are exactly what the read and key-listing cases
    // below check against.
    return "; a comment before any section\r\n"
           "stray=outside any section\r\n"
           "[Voucher]\r\n"
           "Name = Value with blanks  \r\n"
           "quoted=\"  padded  \"\n"
           "single='x'\r\n"
           "half=\"abc\r\n"
           "mixed=\"abc'\r\n"
           "empty=\r\n"
           "dup=first\r\n"
           "DUP=second\r\n"
           "noequals\r\n"
           ";commented=1\r\n"
           "   ;indented comment=1\r\n"
           "\t indented = yes \r\n"
           "a=b=c\r\n"
           "\r\n"
           "[voucher]\r\n"
           "other=from the second section of that name\r\n"
           "[" +
           G("凭证") + "]\r\n" + G("科目") + "=" + G("代码") + "\r\n" +
           "\x81\x41=upper trail\r\n"
           "[ spaced ] trailing text\r\n"
           "k=v\r\n"
           "[last]\n"
           "end=no final line break";
}

// One look-up: the section and key passed to ReadString, and the text it must return when
// "(default)" is the default.
struct ReadCase {
    std::string section;
    std::string key;
    std::string expected;
};

// Section and key names match without regard to ASCII case, and blanks around names and values are
// trimmed. One matching pair of double or single quotes is stripped, but an unmatched quote stays.
// The first of two same-named keys wins, lines without '=' and comment lines give no key, and only
// the first '=' splits a line.
TEST(ProfileText, ReadsValuesAsTheServicesDo) {
    // The text is parsed in memory, so no file is involved in these reads.
    const ProfileText profile(SampleProfile());
    const std::vector<ReadCase> cases = {
        {"Voucher", "Name", "Value with blanks"},
        {"VOUCHER", "name", "Value with blanks"},
        {"voucher", "quoted", "  padded  "},
        {"Voucher", "single", "x"},
        {"Voucher", "half", "\"abc"},
        {"Voucher", "mixed", "\"abc'"},
        {"Voucher", "empty", ""},
        {"Voucher", "dup", "first"},
        {"Voucher", "Dup", "first"},
        {"Voucher", "noequals", "(default)"},
        {"Voucher", ";commented", "(default)"},
        {"Voucher", "commented", "(default)"},
        {"Voucher", "indented", "yes"},
        {"Voucher", "a", "b=c"},
        {"Voucher", "other", "(default)"},  // only the first section of a name is read
        {"Voucher", "stray", "(default)"},
        {G("凭证"), G("科目"), G("代码")},
        {G("凭证"), "\x81\x41", "upper trail"},
        {G("凭证"), "\x81\x61", "(default)"},  // a trail byte is not a letter to fold
        {"spaced", "k", "v"},
        {"last", "end", "no final line break"},
        {"missing", "Name", "(default)"},
        {"Voucher", "missing", "(default)"},
    };
    // Every failure names the section and key that were looked up, so one bad case does not hide
    // the others.
    for (const ReadCase& c : cases) {
        EXPECT_EQ(profile.ReadString(c.section, c.key, "(default)"), c.expected)
            << "[" << U(c.section) << "] " << U(c.key);
    }
}

// The default comes back with trailing blanks trimmed but leading ones kept, the same trimming a
// stored value gets.
TEST(ProfileText, DefaultLosesTrailingSpaces) {
    // An empty text has no sections, so every read falls through to the default.
    const ProfileText profile("");
    EXPECT_EQ(profile.ReadString("s", "k", "def  "), "def");
    EXPECT_EQ(profile.ReadString("s", "k", "  def"), "  def");
    EXPECT_EQ(profile.ReadString("s", "k", ""), "");
}

// A value longer than the limit is cut to 2047 bytes, while one of exactly 2047 bytes comes back
// whole.
TEST(ProfileText, ValuesAreCutAt2047Bytes) {
    // 3000 single-byte characters are cut to the first 2047.
    const std::string longAscii(3000, 'a');
    std::string longGbk;
    // 1500 two-byte characters make 3000 bytes. 2047 bytes hold 1023 whole characters plus one
    // lead byte, and that lead byte is dropped, so 2046 bytes are read.
    for (int i = 0; i < 1500; ++i) longGbk += G("表");
    // All three keys sit in section s, each on its own CR LF line.
    const ProfileText profile("[s]\r\nascii=" + longAscii + "\r\ngbk=" + longGbk +
                              "\r\nfits=" + std::string(2047, 'b') + "\r\n");
    EXPECT_EQ(profile.ReadString("s", "ascii", ""), std::string(2047, 'a'));
    // Never half a character: the last whole one ends at byte 2046.
    EXPECT_EQ(profile.ReadString("s", "gbk", ""), longGbk.substr(0, 2046));
    // A value at the limit exactly loses nothing.
    EXPECT_EQ(profile.ReadString("s", "fits", ""), std::string(2047, 'b'));
}

// The raw text written after "k=" and the ReadInteger result expected with -1 as the default.
struct IntegerCase {
    std::string value;
    std::int32_t expected;
};

// Decimals with surrounding blanks and a sign parse. "0x", "0X", "$" and a bare "x" all mark hex,
// and quotes are stripped first, so '7' gives 7. Trailing junk, a value beyond 32 bits
// (99999999999 > 2147483647), an empty hex body, a signed hex body or a fraction each give the
// default -1.
TEST(ProfileText, ReadsIntegersWithHexPrefixesAndDefaults) {
    const std::vector<IntegerCase> cases = {
        {"12", 12}, {" 12 ", 12},  {"-5", -5},          {"0xFF", 255}, {"0XfF", 255}, {"$10", 16},  {"x10", 16},
        {"", -1},   {"12abc", -1}, {"99999999999", -1}, {"0x", -1},    {"'7'", 7},    {"0x-1", -1}, {"1.5", -1},
    };
    for (const IntegerCase& c : cases) {
        // Each case gets its own one-key profile with LF endings.
        const ProfileText profile("[s]\nk=" + c.value + "\n");
        EXPECT_EQ(profile.ReadInteger("s", "k", -1), c.expected) << "value: '" << c.value << "'";
    }
    // A key absent from an existing section returns the default unchanged.
    EXPECT_EQ(ProfileText("[s]\n").ReadInteger("s", "absent", 42), 42);
}

// Keys come out in file order with both dup and DUP listed, and the indented key is trimmed. Lines
// without '=' and comments are skipped, and keys of the second [voucher] section are not included.
TEST(ProfileText, ListsKeyNamesInFileOrder) {
    const ProfileText profile(SampleProfile());
    // The "stale" item shows that ReadKeys replaces the list rather than appending to it.
    TStringList keys{"stale"};
    profile.ReadKeys("VOUCHER", keys);
    EXPECT_EQ(keys.Items(),
              (Items{"Name", "quoted", "single", "half", "mixed", "empty", "dup", "DUP", "indented", "a"}));

    profile.ReadKeys(G("凭证"), keys);
    EXPECT_EQ(keys.Items(), (Items{G("科目"), "\x81\x41"}));

    // An unknown section empties the list instead of leaving the old names.
    profile.ReadKeys("missing", keys);
    EXPECT_TRUE(keys.Empty());
}

// "=nameless" has an empty key, and the listing ends there, so "after" is lost too. The names pass
// through a zero-separated buffer, where an empty name looks like the closing double zero.
TEST(ProfileText, KeyListingStopsAtAnEmptyName) {
    const ProfileText profile("[s]\nfirst=1\n=nameless\nafter=2\n");
    TStringList keys;
    profile.ReadKeys("s", keys);
    EXPECT_EQ(keys.Items(), Items{"first"});
}

TEST(ProfileText, KeyListingIsCutAt16384Bytes) {
    // 200 names of 100 bytes: 162 fit whole (name and zero, plus the final zero); the 163rd is cut
    // so that it and two zeros end the 16384-byte buffer.
    std::string bytes = "[s]\r\n";
    Items names;
    for (int i = 0; i < 200; ++i) {
        // A four-digit number from 1000 to 1199 plus 96 'k' makes each name exactly 100 bytes and
        // each one distinct.
        std::string name = std::to_string(1000 + i) + std::string(96, 'k');
        names.push_back(name);
        bytes += name + "=v\r\n";
    }
    TStringList keys;
    ProfileText(bytes).ReadKeys("s", keys);
    // 162 whole names plus the one that was cut.
    ASSERT_EQ(keys.Count(), 163);
    EXPECT_EQ(Items(keys.Items().begin(), keys.Items().begin() + 162), Items(names.begin(), names.begin() + 162));
    // 162 names of 101 bytes use 16362 bytes. The remaining 22 bytes take 20 bytes of the cut name
    // and its two closing zeros.
    EXPECT_EQ(keys.Items().back(), names[162].substr(0, 20));
}

// Each test gets a fresh temporary folder, and path names a file there that does not yet exist.
class IniFileTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    std::string path = dir.File("korvat.ini");
};

// With no file, reads return the defaults and ReadProfileKeys clears the list.
TEST_F(IniFileTest, MissingFileReadsAsEmpty) {
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadProfileString("VOUCHER", "Plugin", "none"), "none");
    EXPECT_EQ(ini.ReadProfileInteger("VOUCHER", "Count", 3), 3);
    TStringList keys{"stale"};
    ini.ReadProfileKeys("OPERATOR", keys);
    EXPECT_TRUE(keys.Empty());
    EXPECT_FALSE(test::Exists(path));  // reading never creates the file
}

// Writing to an absent file creates it with the header and the key line, each ending in CR LF.
TEST_F(IniFileTest, WriteCreatesTheFile) {
    TIniFile ini(path);
    ini.WriteProfileString("VOUCHER", "Prefix", G("记"));
    EXPECT_EQ(test::ReadFile(path), "[VOUCHER]\r\nPrefix=" + G("记") + "\r\n");
    EXPECT_EQ(ini.ReadProfileString("VOUCHER", "Prefix", ""), G("记"));
    // A second object reads the value from the file, with section and key given in another case.
    EXPECT_EQ(TIniFile(path).ReadProfileString("voucher", "PREFIX", ""), G("记"));
}

// Only the first matching key line in the first matching section changes. It keeps the file's
// spelling of the key, loses its blanks, and the later duplicate and [OTHER]'s key stay as they
// were.
TEST_F(IniFileTest, WriteReplacesOnlyTheFirstMatchingLine) {
    const std::string before = "; settings\r\n[OTHER]\r\nkey=other\r\n[Voucher]\r\n  KEY = old \r\nkey=dup\r\nz=1\r\n";
    test::WriteFile(path, before);
    TIniFile(path).WriteProfileString("VOUCHER", "key", "new");
    EXPECT_EQ(test::ReadFile(path), "; settings\r\n[OTHER]\r\nkey=other\r\n[Voucher]\r\nKEY=new\r\nkey=dup\r\nz=1\r\n");
}

// The new key goes after the last non-blank line of the first case-insensitive match, after ";
// note" and before the blank line, never into the later [a].
TEST_F(IniFileTest, WriteAppendsAKeyAtTheEndOfItsSection) {
    test::WriteFile(path, "[A]\r\nx=1\r\n; note\r\n\r\n[B]\r\ny=2\r\n[a]\r\nlater=3\r\n");
    TIniFile(path).WriteProfileString("a", "new", "v");
    EXPECT_EQ(test::ReadFile(path), "[A]\r\nx=1\r\n; note\r\nnew=v\r\n\r\n[B]\r\ny=2\r\n[a]\r\nlater=3\r\n");

    // A header with no line break gets CR LF added before the appended key.
    test::WriteFile(path, "[A]");
    TIniFile(path).WriteProfileString("A", "k", "v");
    EXPECT_EQ(test::ReadFile(path), "[A]\r\nk=v\r\n");
}

// A missing section is appended at the end. The unterminated "x=1" gains CR LF, while the existing
// LF endings stay untouched.
TEST_F(IniFileTest, WriteAppendsANewSectionAtTheEnd) {
    test::WriteFile(path, "[A]\nx=1");
    TIniFile ini(path);
    ini.WriteProfileString(G("凭证"), "k", "v");
    EXPECT_EQ(test::ReadFile(path), "[A]\nx=1\r\n[" + G("凭证") + "]\r\nk=v\r\n");
    EXPECT_EQ(ini.ReadProfileString("A", "x", ""), "1");
}

// Two objects share one path, so every write must be visible to the other at once. Blanks, quotes,
// '=', ';' and brackets must survive the trimming and quote stripping that reads apply. 2047 bytes
// is the longest value that reads back whole.
TEST_F(IniFileTest, WrittenValuesReadBackExactly) {
    const Items values = {"",  "plain", " lead", "trail ", "\t",  "\"q\"", "'q'",          "\"",
                          "'", "\"a'",  "a=b",   ";x",     "[x]", "a\"b",  G("单位,部门"), std::string(2047, 'w')};
    TIniFile writer(path);
    TIniFile reader(path);
    for (const std::string& value : values) {
        writer.WriteProfileString("S", "k", value);
        EXPECT_EQ(reader.ReadProfileString("S", "k", "(default)"), value) << "value: '" << U(value) << "'";
    }
    TStringList keys;
    reader.ReadProfileKeys("S", keys);
    // Each write replaced the one "k" line instead of adding another.
    EXPECT_EQ(keys.Items(), Items{"k"});
}

// CR, LF or zero bytes in any part, '=' in a key, an empty section or key, a key starting with ';'
// or '[', and blanks at either end of a name are each refused. The file stays byte for byte as it
// was.
TEST_F(IniFileTest, WriteRefusesWhatWouldNotReadBack) {
    test::WriteFile(path, "[S]\r\nk=old\r\n");
    struct Refused {
        std::string section, key, value;
    };
    const std::vector<Refused> refused = {
        {"S", "k", "line\r\nevil=1"},
        {"S", "k", "a\nb"},
        {"S", "k", "a\rb"},
        {"S", "k", std::string("a\0b", 3)},
        {"S", "k=x", "v"},
        {"S", "", "v"},
        {"", "k", "v"},
        {"S\r\n[T]", "k", "v"},
        {"S", ";k", "v"},
        {"S", "[k", "v"},
        {" S", "k", "v"},
        {"S", "k ", "v"},
    };
    for (const Refused& r : refused) {
        try {
            // A fresh object for each attempt, so no state carries over between refusals.
            TIniFile(path).WriteProfileString(r.section, r.key, r.value);
            ADD_FAILURE() << "written: [" << r.section << "] " << r.key;
        } catch (const EIniFileException& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
        }
    }
    EXPECT_EQ(test::ReadFile(path), "[S]\r\nk=old\r\n");
}

// A write that cannot happen raises EIniFileException naming the path and creates nothing.
TEST_F(IniFileTest, WriteFailureRaisesAndLeavesNoFile) {
    const std::string inMissingFolder = dir.File("missing/korvat.ini");
    try {
        TIniFile(inMissingFolder).WriteProfileString("S", "k", "v");
        ADD_FAILURE() << "written into a missing folder";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + inMissingFolder);
    }
    // A folder now occupies the settings name, so the file cannot be replaced.
    ASSERT_TRUE(std::filesystem::create_directory(path));
    EXPECT_THROW(TIniFile(path).WriteProfileString("S", "k", "v"), EIniFileException);
    // No temporary or partial file is left beside the folder.
    EXPECT_EQ(test::ListDir(dir.Path()), Items{"korvat.ini"});
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(IniFileTest, ASettingsFileThatIsNoRegularFileIsNeitherReadNorReplaced) {
    // The name, or a link at the name, stands for a FIFO, socket or device: reads give the missing
    // values at once (a FIFO is not waited on), a write fails and the node stays.
    for (test::NodeKind kind : {test::NodeKind::Fifo, test::NodeKind::Socket, test::NodeKind::CharDevice}) {
        for (bool viaLink : {false, true}) {
            SCOPED_TRACE(std::string(test::NodeKindName(kind)) + (viaLink ? " behind a link" : ""));
            test::TempDir nodes;
            const std::string node = viaLink ? nodes.File("node") : nodes.File("korvat.ini");
            std::string why;
            // A node that cannot be made here, for example for lack of rights, is skipped with the
            // reason printed instead of failing the test.
            if (!test::MakeNode(node, kind, &why)) {
                std::cout << "skipped: " << why << "\n";
                continue;
            }
            const std::string settings = nodes.File("korvat.ini");
            // When testing through a link, the node is called "node" and the settings name is a
            // symbolic link to it.
            if (viaLink) std::filesystem::create_symlink(node, settings);
            TIniFile ini(settings);
            EXPECT_EQ(ini.ReadProfileString("VOUCHER", "key", "missing"), "missing");
            try {
                ini.WriteProfileString("VOUCHER", "key", "value");
                ADD_FAILURE() << "written";
            } catch (const EIniFileException& e) {
                EXPECT_EQ(std::string(e.what()), "Unable to write to " + settings);
            }
            EXPECT_TRUE(test::IsNode(node, kind));
            // One entry without the link, or the node plus its link with it; the failed write
            // added nothing.
            EXPECT_EQ(test::ListDir(nodes.Path()).size(), viaLink ? 2u : 1u);
        }
    }
}

}  // namespace
}  // namespace korvat
