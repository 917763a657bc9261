// Builds plug-in files for tests: a plain profile text with section "凭证" from readable UTF-8
// parts, enciphered into a file with our own cipher.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cipher/PluginCipher.h"

namespace korvat::test {

class TempDir;

// Every text given here is UTF-8 and is stored as GBK. A key whose value was never set is left out
// of the text; the field count, unless set, is the number of rows added.
class PluginBuilder {
  public:
    PluginBuilder& Source(std::string_view utf8);
    PluginBuilder& Target(std::string_view utf8);
    // The raw value text of "字段数" ("3", "-1", "abc", "" ...).
    PluginBuilder& FieldCount(std::string_view text);
    // Leaves "字段数" out of the text.
    PluginBuilder& OmitFieldCount();
    PluginBuilder& OrderBy(std::string_view utf8);
    // Appends row "字段N" (N counted from 1).
    PluginBuilder& Row(std::string_view utf8);
    // Appends a row under an explicit key number (for gaps and rows beyond the count).
    PluginBuilder& RowAt(int number, std::string_view utf8);
    PluginBuilder& AuxNames(std::string_view utf8);
    PluginBuilder& AuxCodes(std::string_view utf8);
    // A line written as it stands after the section's keys (another section, a comment ...).
    PluginBuilder& ExtraLine(std::string_view utf8);

    // The plain profile text, GBK, CR LF after every line.
    std::string Text() const;
    // Text() enciphered under the pass phrase.
    std::string Enciphered(std::string_view passPhrase = kDefaultPassPhrase) const;
    // Writes Enciphered() to dir/name and returns the path.
    std::string WriteEnciphered(const TempDir& dir, std::string_view name,
                                std::string_view passPhrase = kDefaultPassPhrase) const;

    // Any plain bytes enciphered as a plug-in container.
    static std::string Encipher(std::string_view plain, std::string_view passPhrase = kDefaultPassPhrase);

  private:
    std::optional<std::string> source_, target_, fieldCount_, orderBy_, auxNames_, auxCodes_;
    std::vector<std::pair<int, std::string>> rows_;
    std::vector<std::string> extraLines_;
    bool omitFieldCount_ = false;
    int nextRow_ = 1;
};

}  // namespace korvat::test
