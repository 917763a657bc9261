// Reading a query's records in tests: each record as its values' text forms joined by '|'.
#pragma once

#include <string>
#include <vector>

#include "core/datasource/DataSource.h"

namespace korvat::test {

// Runs a SELECT through a Reader of source and gives every record as its values' text forms joined
// by '|' (a null value is ""). Raises what Reader::Open raises.
std::vector<std::string> Rows(DataSource& source, const std::string& sql);

}  // namespace korvat::test
