// Fuzz target: LoadPluginText on any deciphered plug-in text (section "凭证" as a profile text).
#include <string>

#include "FuzzSupport.h"
#include "core/plugin/PluginDefinition.h"
#include "core/text/CommaText.h"
#include "core/text/Errors.h"

using namespace korvat;
using namespace korvat::fuzz;

namespace {

bool SameDefinition(const PluginDefinition& a, const PluginDefinition& b) {
    return a.SourceName == b.SourceName && a.SourceVersion == b.SourceVersion && a.SourceTable == b.SourceTable &&
           a.TargetName == b.TargetName && a.TargetVersion == b.TargetVersion && a.TargetFileName == b.TargetFileName &&
           a.FieldCount == b.FieldCount && a.FieldRows == b.FieldRows && a.SelectFields == b.SelectFields &&
           a.SelectList == b.SelectList && a.AuxNameFields == b.AuxNameFields && a.AuxCodeFields == b.AuxCodeFields &&
           a.OrderBy == b.OrderBy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = AsText(data, size);
    PluginDefinition def;
    bool loaded = false;
    try {
        loaded = LoadPluginText(text, def);
    } catch (const EStringListError& e) {
        // Only a short "Source" or "Target" list raises, and then the rows were not read.
        KORVAT_FUZZ_CHECK(std::string(e.what()).rfind("List index out of bounds (", 0) == 0);
        KORVAT_FUZZ_CHECK(def.FieldCount == 0 && def.FieldRows.Empty());
        return 0;
    }
    KORVAT_FUZZ_CHECK(loaded == (def.FieldCount != 0));
    if (!def.SourceName.empty() || !def.SourceVersion.empty() || !def.SourceTable.empty()) {
        // A load with a "Source" holds exactly FieldCount rows and the select list of its fields.
        KORVAT_FUZZ_CHECK(static_cast<std::uint32_t>(def.FieldRows.Count()) == def.FieldCount);
        KORVAT_FUZZ_CHECK(def.SelectFields.Count() <= def.FieldRows.Count());
        KORVAT_FUZZ_CHECK(def.SelectList == JoinCommaText(def.SelectFields));
    }
    // Loading the same text again changes nothing.
    PluginDefinition again = def;
    LoadPluginText(text, again);
    KORVAT_FUZZ_CHECK(SameDefinition(def, again));
    return 0;
}
