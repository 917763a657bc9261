// Reading a query's records in tests (see QueryRows.h).
#include "support/QueryRows.h"

namespace korvat::test {

std::vector<std::string> Rows(DataSource& source, const std::string& sql) {
    Reader reader(source);
    reader.SetQueryText(sql);
    reader.Open();
    std::vector<std::string> rows;
    // RecordCount and FieldCount are read again on every pass. Reading starts at the record Open
    // leaves current, and Next moves on after each row. A record with no fields gives "".
    for (int k = 0; k < reader.RecordCount(); ++k) {
        std::string row;
        for (int i = 0; i < reader.FieldCount(); ++i) {
            if (i > 0) row += '|';
            row += reader.ValueText(i);
        }
        rows.push_back(row);
        reader.Next();
    }
    return rows;
}

}  // namespace korvat::test
