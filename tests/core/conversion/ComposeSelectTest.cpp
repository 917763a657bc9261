// ComposeSelect: the statement text built from a loaded plug-in.
#include <gtest/gtest.h>

#include "core/conversion/ComposeSelect.h"

namespace korvat {
namespace {

PluginDefinition Plugin(std::string selectList, TStringList names, TStringList codes, std::string table,
                        std::string orderBy) {
    PluginDefinition p;
    p.SelectList = std::move(selectList);
    p.AuxNameFields = std::move(names);
    p.AuxCodeFields = std::move(codes);
    p.SourceTable = std::move(table);
    p.OrderBy = std::move(orderBy);
    return p;
}

TEST(ComposeSelect, BuildsTheStatementPieceByPiece) {
    struct Case {
        PluginDefinition plugin;
        const char* sql;
    };
    const Case cases[] = {
        {Plugin("A,B", {"N1", "N2"}, {"C1", "C2"}, "T", ""), "select A,B, N1,N2, C1,C2 from T"},
        // Both separators stay when the aux lists are empty (the data source then refuses it).
        {Plugin("A,B", {}, {}, "T", ""), "select A,B, ,  from T"},
        {Plugin("", {}, {}, "", ""), "select , ,  from "},
        // The ordering text is appended word for word.
        {Plugin("A", {"N"}, {"C"}, "jckx.dbf", "FPERIOD,FGROUP desc"),
         "select A, N, C from jckx.dbf order by FPERIOD,FGROUP desc"},
        {Plugin("A", {"N"}, {"C"}, "T", " "), "select A, N, C from T order by  "},
        // Aux items are written as comma text: quoted where they need it.
        {Plugin("A", {"F N", ""}, {"X\"Y", "C"}, "T", ""), "select A, \"F N\",, \"X\"\"Y\",C from T"},
        {Plugin("A", {""}, {"C"}, "T", ""), "select A, \"\", C from T"},
    };
    for (const auto& c : cases) EXPECT_EQ(ComposeSelect(c.plugin), c.sql);
}

}  // namespace
}  // namespace korvat
