// The voucher check: reads the converted import lines as they will be written, groups them into
// vouchers and reports what an import would suffer from (unbalanced vouchers above all).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/conversion/ConvertRecords.h"
#include "core/plugin/PluginDefinition.h"
#include "core/text/Decimal.h"
#include "core/text/StringList.h"

namespace korvat {

// Where the check finds its values: 0-based column numbers of the import line (the field row
// index), -1 where not found.
struct CheckColumns {
    int date = -1;
    int voucherWord = -1;
    int voucherNumber = -1;
    int debit = -1;
    int credit = -1;
    int accountCode = -1;
};

// Picks the columns: for each of the six, the target name (item 0 of a field row that yields a
// column) that the plug-in's optional key names (CheckDate, CheckVoucherWord, CheckVoucherNumber,
// CheckDebit, CheckCredit, CheckAccountCode), else the first of the usual names found (日期, 凭证字,
// 凭证号, 借方金额 or 借方, 贷方金额 or 贷方, 科目代码). True when all six were found; otherwise
// missing lists the names looked for in vain (GBK, the key's own name where a key was given,
// joined by "、").
bool FindCheckColumns(const PluginDefinition& plugin, CheckColumns& columns, std::string& missing);

struct UnbalancedVoucher {
    std::string date, voucherWord, voucherNumber;  // as in the import line (GBK)
    Decimal debit, credit;                         // the voucher's sums
    Decimal Difference() const { return debit - credit; }
    std::int64_t firstLine = 0;  // 1-based line of the import file where the voucher starts
};

// An amount that is no number text: counted as zero.
struct UnreadableAmount {
    std::int64_t line = 0;  // 1-based
    std::string columnName;
    std::string text;
};

struct CheckReport {
    // False when the columns were not found: then missingColumns says which, nothing was checked and
    // every count below is zero. Not a failure of the run.
    bool checked = false;
    std::string missingColumns;

    std::int64_t records = 0;   // import lines
    std::int64_t vouchers = 0;  // distinct date + voucher word + voucher number
    Decimal debitTotal, creditTotal;
    std::vector<UnbalancedVoucher> unbalanced;    // in the order of their first line
    std::vector<std::int64_t> emptyAccountLines;  // 1-based lines whose account code is empty or blank
    std::vector<AuxiliaryMiss> auxiliaryMisses;   // from the conversion
    std::vector<UnreadableAmount> unreadableAmounts;
    std::int64_t blankedValues = 0;  // values in which a TAB, CR or LF became a blank

    bool Balanced() const { return unbalanced.empty(); }
    // Problems of every kind (the blanked values as one).
    std::int64_t ProblemCount() const;
};

// Checks lines (each line's values separated by TAB; the conversion has already turned any TAB
// inside a value into a blank) with the columns of the plug-in. Amounts are read with separator
// (the locale's decimal separator, as the conversion wrote them). stats gives the blanked-value
// count and the auxiliary misses (ConvertRecords with noteAuxiliaryMisses).
CheckReport CheckVouchers(const PluginDefinition& plugin, const TStringList& lines, const ConversionStats& stats,
                          char separator);

// The report as text lines (GBK), amounts with two decimals and separator:
// the numbers line ("记录 40 条，凭证 12 张"), the totals line, one line per problem, and the
// summary line last. When nothing was checked: the one line saying which columns were not found.
std::vector<std::string> CheckReportLines(const CheckReport& report, char separator);
// One unbalanced voucher as its report line (for lists of the first few).
std::string UnbalancedVoucherText(const UnbalancedVoucher& voucher, char separator);
// The last line of CheckReportLines.
std::string CheckSummaryText(const CheckReport& report);
// One line for a run that wrote its file although vouchers do not balance: "警告：有 N 张凭证借贷不平衡".
std::string UnbalancedWarningText(const CheckReport& report);

}  // namespace korvat
