// LoadPlugin: deciphers a plug-in file in memory and reads its section "凭证" into the PluginDefinition.
#include "core/plugin/PluginDefinition.h"

#include <algorithm>

#include "core/cipher/PluginCipher.h"
#include "core/text/CommaText.h"
#include "core/text/NumberText.h"
#include "core/text/ProfileFile.h"
#include "core/text/TextOps.h"

namespace korvat {
namespace {

constexpr std::string_view kSection = "\xC6\xBE\xD6\xA4";  // 凭证
constexpr std::string_view kSourceKey = "Source";
constexpr std::string_view kTargetKey = "Target";
constexpr std::string_view kFieldCountKey = "\xD7\xD6\xB6\xCE\xCA\xFD";  // 字段数
constexpr std::string_view kOrderByKey = "OrderBy";
constexpr std::string_view kRowKeyPrefix = "\xD7\xD6\xB6\xCE";  // 字段
constexpr std::string_view kAuxNameKey =
    "\xB8\xA8\xD6\xFA\xBA\xCB\xCB\xE3\xC3\xFB\xB3\xC6\xD7\xD6\xB6\xCE";  // 辅助核算名称字段
constexpr std::string_view kAuxCodeKey =
    "\xB8\xA8\xD6\xFA\xBA\xCB\xCB\xE3\xB4\xFA\xC2\xEB\xD7\xD6\xB6\xCE";  // 辅助核算代码字段
constexpr std::string_view kAuxMarker = "_M_";
// Our own keys: which columns the voucher check reads.
constexpr std::string_view kCheckDateKey = "CheckDate";
constexpr std::string_view kCheckVoucherWordKey = "CheckVoucherWord";
constexpr std::string_view kCheckVoucherNumberKey = "CheckVoucherNumber";
constexpr std::string_view kCheckDebitKey = "CheckDebit";
constexpr std::string_view kCheckCreditKey = "CheckCredit";
constexpr std::string_view kCheckAccountCodeKey = "CheckAccountCode";

}  // namespace

bool LoadPluginText(std::string_view plainText, PluginDefinition& def) {
    const ProfileText profile(plainText);
    TStringList scratch;

    def.SourceName.clear();
    def.SourceVersion.clear();
    def.SourceTable.clear();
    def.TargetName.clear();
    def.TargetVersion.clear();
    def.TargetFileName.clear();
    def.FieldCount = 0;

    // An empty "Source" makes the plug-in count as empty: nothing else is read, and the rows and
    // lists keep what an earlier load put there.
    const std::string source = profile.ReadString(kSection, kSourceKey, "");
    if (!source.empty()) {
        // Item by item, so that a short list leaves the items before the missing one set.
        SplitCommaText(scratch, source);
        def.SourceName = scratch.Get(0);
        def.SourceVersion = scratch.Get(1);
        def.SourceTable = scratch.Get(2);
        SplitCommaText(scratch, profile.ReadString(kSection, kTargetKey, ""));
        def.TargetName = scratch.Get(0);
        def.TargetVersion = scratch.Get(1);
        def.TargetFileName = scratch.Get(2);

        // A count is never negative; a negative value would otherwise be taken for more than four
        // thousand million rows. A count beyond kMaxFieldCount is refused the same way: reading that
        // many (empty) rows would take minutes and more memory than the machine has.
        const std::int32_t count = profile.ReadInteger(kSection, kFieldCountKey, 0);
        def.FieldCount =
            count < 0 || static_cast<std::uint32_t>(count) > kMaxFieldCount ? 0 : static_cast<std::uint32_t>(count);
        def.OrderBy = profile.ReadString(kSection, kOrderByKey, "");
        def.CheckDate = profile.ReadString(kSection, kCheckDateKey, "");
        def.CheckVoucherWord = profile.ReadString(kSection, kCheckVoucherWordKey, "");
        def.CheckVoucherNumber = profile.ReadString(kSection, kCheckVoucherNumberKey, "");
        def.CheckDebit = profile.ReadString(kSection, kCheckDebitKey, "");
        def.CheckCredit = profile.ReadString(kSection, kCheckCreditKey, "");
        def.CheckAccountCode = profile.ReadString(kSection, kCheckAccountCodeKey, "");

        def.SelectFields.Clear();
        def.FieldRows.Clear();
        def.FieldRows.Reserve(std::min<std::uint32_t>(def.FieldCount, 4096));
        std::string key(kRowKeyPrefix);
        for (std::uint32_t i = 0; i < def.FieldCount; ++i) {
            key.resize(kRowKeyPrefix.size());
            key += FormatInteger(static_cast<std::int32_t>(i + 1));
            std::string row = profile.ReadString(kSection, key, "");
            SplitCommaText(scratch, row);
            // Only the auxiliary marker keeps a row out of the SELECT; "_INI_" goes in like a field name.
            if (scratch.Count() > 3 && UpperText(scratch[3]) != kAuxMarker) def.SelectFields.Add(scratch[3]);
            def.FieldRows.Add(std::move(row));
        }
        def.SelectList = JoinCommaText(def.SelectFields);

        def.AuxNameFields.Clear();
        def.AuxCodeFields.Clear();
        SplitCommaText(def.AuxNameFields, profile.ReadString(kSection, kAuxNameKey, ""));
        SplitCommaText(def.AuxCodeFields, profile.ReadString(kSection, kAuxCodeKey, ""));
    }
    return def.FieldCount != 0;
}

bool LoadPlugin(const std::string& path, PluginDefinition& def, std::string_view passPhrase) {
    // The plain text stays in memory: a plain copy on disk would leak the plug-in and, at a fixed
    // path, could be redirected by a link.
    std::string plainText = DecryptPluginBytes(path, passPhrase);
    return LoadPluginText(plainText, def);
}

}  // namespace korvat
