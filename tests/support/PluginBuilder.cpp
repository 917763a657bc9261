// Builds plug-in files for tests (see PluginBuilder.h).
#include "support/PluginBuilder.h"

#include "support/TestSupport.h"

namespace korvat::test {

// Each setter converts its UTF-8 argument to GBK through G when it is called and returns the
// builder, so calls can be chained. Calling a setter again replaces the value it stored before.
PluginBuilder& PluginBuilder::Source(std::string_view utf8) {
    source_ = G(utf8);
    return *this;
}
PluginBuilder& PluginBuilder::Target(std::string_view utf8) {
    target_ = G(utf8);
    return *this;
}
PluginBuilder& PluginBuilder::FieldCount(std::string_view text) {
    fieldCount_ = G(text);
    return *this;
}
PluginBuilder& PluginBuilder::OmitFieldCount() {
    omitFieldCount_ = true;
    return *this;
}
PluginBuilder& PluginBuilder::OrderBy(std::string_view utf8) {
    orderBy_ = G(utf8);
    return *this;
}
PluginBuilder& PluginBuilder::AuxNames(std::string_view utf8) {
    auxNames_ = G(utf8);
    return *this;
}
PluginBuilder& PluginBuilder::AuxCodes(std::string_view utf8) {
    auxCodes_ = G(utf8);
    return *this;
}
// Extra lines are kept in call order and are written after every key of the section, so one can
// open a second section or add a comment line.
PluginBuilder& PluginBuilder::ExtraLine(std::string_view utf8) {
    extraLines_.push_back(G(utf8));
    return *this;
}

// Numbering continues after the last row added. For example, RowAt(5, ...) followed by Row(...)
// writes "字段6".
PluginBuilder& PluginBuilder::Row(std::string_view utf8) { return RowAt(nextRow_, utf8); }

PluginBuilder& PluginBuilder::RowAt(int number, std::string_view utf8) {
    rows_.emplace_back(number, G(utf8));
    // nextRow_ follows the most recent number, not the highest one. RowAt(5), then RowAt(2), then
    // Row gives 5, 2, 3. Repeated numbers are written as they are.
    nextRow_ = number + 1;
    return *this;
}

// Keys always come out in the same order, whatever order the setters were called in: Source,
// Target, the field count, OrderBy, the rows in the order they were added, the two auxiliary keys,
// and then the extra lines. The lambda skips any optional value that was never set.
std::string PluginBuilder::Text() const {
    std::string text = "[" + G("凭证") + "]\r\n";
    auto line = [&text](std::string_view key, const std::optional<std::string>& value) {
        if (value) text += std::string(key) + "=" + *value + "\r\n";
    };
    line("Source", source_);
    line("Target", target_);
    if (!omitFieldCount_)
        line(G("字段数"), fieldCount_ ? fieldCount_ : std::optional<std::string>(std::to_string(rows_.size())));
    line("OrderBy", orderBy_);
    for (const auto& [number, row] : rows_) line(G("字段") + std::to_string(number), row);
    line(G("辅助核算名称字段"), auxNames_);
    line(G("辅助核算代码字段"), auxCodes_);
    for (const auto& extra : extraLines_) text += extra + "\r\n";
    return text;
}

std::string PluginBuilder::Enciphered(std::string_view passPhrase) const { return Encipher(Text(), passPhrase); }

std::string PluginBuilder::WriteEnciphered(const TempDir& dir, std::string_view name,
                                           std::string_view passPhrase) const {
    // WriteFile truncates, so an existing file of that name is overwritten.
    const std::string path = dir.File(name);
    WriteFile(path, Enciphered(passPhrase));
    return path;
}

std::string PluginBuilder::Encipher(std::string_view plain, std::string_view passPhrase) {
    PluginCipher cipher;
    // The key size is set before GenerateKey derives the key from the pass phrase, and both steps
    // happen before any bytes are enciphered.
    cipher.SetKeySize(2);
    cipher.GenerateKey(passPhrase);
    return cipher.EncryptBytes(plain);
}

}  // namespace korvat::test
