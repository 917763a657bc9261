// The voucher check over the converted import lines: vouchers by date + voucher word + voucher
// number, their debit and credit sums as exact decimals, and the lines an import would take wrong.
#include "core/check/VoucherCheck.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/check/CheckTexts.h"
#include "core/conversion/ConversionTexts.h"
#include "core/text/CommaText.h"

namespace korvat {
namespace {

// The usual target names, as the sample plug-in spells them (GBK).
constexpr std::string_view kNameDate = "\xC8\xD5\xC6\xDA";                          // 日期
// Fallback names, tried only when the plug-in names no column for that value. Debit and credit
// each try the amount name first and then the shorter name.
constexpr std::string_view kNameVoucherNumber = "\xC6\xBE\xD6\xA4\xBA\xC5";         // 凭证号
constexpr std::string_view kNameDebitAmount = "\xBD\xE8\xB7\xBD\xBD\xF0\xB6\xEE";   // 借方金额
constexpr std::string_view kNameDebit = "\xBD\xE8\xB7\xBD";                         // 借方
constexpr std::string_view kNameCreditAmount = "\xB4\xFB\xB7\xBD\xBD\xF0\xB6\xEE";  // 贷方金额
constexpr std::string_view kNameCredit = "\xB4\xFB\xB7\xBD";                        // 贷方

// The target names of the columns an import line has: item 0 of each of the first FieldCount - 1
// field rows (the last declared row never yields a column).
std::vector<std::string> ColumnNames(const PluginDefinition& plugin) {
    std::vector<std::string> names;
    const std::uint32_t present = static_cast<std::uint32_t>(plugin.FieldRows.Count());
    // The column count is FieldCount - 1, capped at the rows present, and FieldCount 0 gives none.
    // For example, FieldCount 9 with 12 rows gives 8 columns, and FieldCount 9 with 5 rows gives
    // 5.
    const std::uint32_t columns = plugin.FieldCount == 0 ? 0 : std::min(plugin.FieldCount - 1u, present);
    TStringList items;
    for (std::uint32_t i = 0; i < columns; ++i) {
        SplitCommaText(items, plugin.FieldRows[static_cast<int>(i)]);
        // A row with no items gives an empty name. This keeps each name's index equal to its
        // column position in the import line.
        names.push_back(items.Count() > 0 ? items[0] : std::string());
    }
    return names;
}

// Compares the bytes exactly and returns the first match, so with duplicate names the earliest
// column wins. Returns -1 when the name is absent.
int IndexOf(const std::vector<std::string>& names, std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

// The column for one value: the key's name when the plug-in gives one, else the first usual name
// found. On failure the name looked for is added to missing.
int PickColumn(const std::vector<std::string>& names, const std::string& keyName,
               std::initializer_list<std::string_view> usual, std::string& missing) {
    int index = -1;
    std::string_view looked;
    // When the plug-in names a column, only that name is looked up, with no fallback to the usual
    // names.
    if (!keyName.empty()) {
        index = IndexOf(names, keyName);
        looked = keyName;
    } else {
        for (std::string_view name : usual) {
            index = IndexOf(names, name);
            if (index >= 0) break;
        }
        // When none of the usual names is found, missing reports only the first of them, even
        // though all were tried.
        looked = *usual.begin();
    }
    if (index < 0) {
        if (!missing.empty()) missing.append(kTextNameSeparator);
        missing.append(looked);
    }
    return index;
}

// The line's values without copying: column c of line, "" beyond the last.
class LineValues {
  public:
    // A line with n TABs gives n + 1 values, and an empty line gives one empty value. The values
    // are views into line, so line must outlive their use.
    void Split(std::string_view line) {
        values_.clear();
        std::size_t start = 0;
        while (true) {
            const std::size_t tab = line.find('\t', start);
            if (tab == std::string_view::npos) {
                values_.push_back(line.substr(start));
                break;
            }
            values_.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
    }
    // A column of -1 or past the last value reads as empty, so a short line does not fail.
    std::string_view operator[](int column) const {
        return column >= 0 && static_cast<std::size_t>(column) < values_.size()
                   ? values_[static_cast<std::size_t>(column)]
                   : std::string_view();
    }

  private:
    std::vector<std::string_view> values_;
};

// True for an empty value or one made only of spaces. Tabs and other whitespace count as content.
bool IsBlank(std::string_view value) { return value.find_first_not_of(' ') == std::string_view::npos; }

struct VoucherSums {
    std::string date, voucherWord, voucherNumber;
    Decimal debit, credit;
    // The 1-based number of the line that first created this voucher; later lines of the same
    // voucher do not change it.
    std::int64_t firstLine = 0;
};

void AppendNumber(std::string& out, std::int64_t value) { out += std::to_string(value); }

}  // namespace

// Clears missing, then looks up all six columns even after a failure, so that missing names every
// absent column. Returns true only when nothing is missing.
bool FindCheckColumns(const PluginDefinition& plugin, CheckColumns& columns, std::string& missing) {
    const std::vector<std::string> names = ColumnNames(plugin);
    missing.clear();
    columns.date = PickColumn(names, plugin.CheckDate, {kNameDate}, missing);
    columns.voucherWord = PickColumn(names, plugin.CheckVoucherWord, {kKeywordVoucherWord}, missing);
    columns.voucherNumber = PickColumn(names, plugin.CheckVoucherNumber, {kNameVoucherNumber}, missing);
    columns.debit = PickColumn(names, plugin.CheckDebit, {kNameDebitAmount, kNameDebit}, missing);
    columns.credit = PickColumn(names, plugin.CheckCredit, {kNameCreditAmount, kNameCredit}, missing);
    columns.accountCode = PickColumn(names, plugin.CheckAccountCode, {kKeywordAccountCode}, missing);
    return missing.empty();
}

// All sanitized values together count as one problem, however many there are. Every other entry
// counts once.
std::int64_t CheckReport::ProblemCount() const {
    return static_cast<std::int64_t>(unbalanced.size() + emptyAccountLines.size() + auxiliaryMisses.size() +
                                     unreadableAmounts.size()) +
           (blankedValues > 0 ? 1 : 0);
}

CheckReport CheckVouchers(const PluginDefinition& plugin, const TStringList& lines, const ConversionStats& stats,
                          char separator) {
    CheckReport report;
    CheckColumns columns;
    // When a column is missing, the report keeps checked false and only missingColumns is filled.
    // Records and sums stay at their defaults.
    if (!FindCheckColumns(plugin, columns, report.missingColumns)) return report;
    const std::vector<std::string> names = ColumnNames(plugin);
    report.checked = true;
    report.records = lines.Count();
    report.blankedValues = stats.sanitizedValues;
    report.auxiliaryMisses = stats.auxiliaryMisses;

    // Vouchers in the order of their first line; the key joins the three values with TAB, which no
    // value holds any more.
    std::vector<VoucherSums> vouchers;
    std::unordered_map<std::string, std::size_t> indexByKey;
    LineValues values;
    std::string key;
    // When an amount does not parse, the line number, column name and text are recorded, and a
    // default Decimal is returned into both sums, so the line still counts toward its voucher.
    const auto readAmount = [&](std::int64_t lineNumber, int column) {
        const std::string_view text = values[column];
        std::optional<Decimal> amount = Decimal::Parse(text, separator);
        if (amount) return std::move(*amount);
        report.unreadableAmounts.push_back({lineNumber, names[static_cast<std::size_t>(column)], std::string(text)});
        return Decimal();
    };
    for (int i = 0; i < lines.Count(); ++i) {
        const std::int64_t lineNumber = i + 1;
        values.Split(lines[i]);
        const std::string_view date = values[columns.date];
        const std::string_view word = values[columns.voucherWord];
        const std::string_view number = values[columns.voucherNumber];
        key.assign(date).append(1, '\t').append(word).append(1, '\t').append(number);
        auto [it, added] = indexByKey.try_emplace(key, vouchers.size());
        if (added) {
            VoucherSums& v = vouchers.emplace_back();
            v.date.assign(date);
            v.voucherWord.assign(word);
            v.voucherNumber.assign(number);
            v.firstLine = lineNumber;
        }
        VoucherSums& voucher = vouchers[it->second];
        const Decimal debit = readAmount(lineNumber, columns.debit);
        const Decimal credit = readAmount(lineNumber, columns.credit);
        voucher.debit += debit;
        voucher.credit += credit;
        report.debitTotal += debit;
        report.creditTotal += credit;
        // A blank account code is reported per line, whether or not the voucher balances.
        if (IsBlank(values[columns.accountCode])) report.emptyAccountLines.push_back(lineNumber);
    }
    // This count includes balanced vouchers. Only unbalanced ones are listed below, in order of
    // their first line.
    report.vouchers = static_cast<std::int64_t>(vouchers.size());
    for (VoucherSums& v : vouchers) {
        // Exact decimal comparison with no tolerance, so any difference at all makes the voucher
        // unbalanced.
        if (v.debit == v.credit) continue;
        UnbalancedVoucher u;
        u.date = std::move(v.date);
        u.voucherWord = std::move(v.voucherWord);
        u.voucherNumber = std::move(v.voucherNumber);
        u.debit = std::move(v.debit);
        u.credit = std::move(v.credit);
        u.firstLine = v.firstLine;
        report.unbalanced.push_back(std::move(u));
    }
    return report;
}

std::string UnbalancedVoucherText(const UnbalancedVoucher& voucher, char separator) {
    std::string text(kTextUnbalancedDate);
    text.append(voucher.date).append(kTextUnbalancedWord).append(voucher.voucherWord);
    text.append(kTextUnbalancedNumber).append(voucher.voucherNumber);
    text.append(kTextUnbalancedDebit).append(voucher.debit.ToText(2, separator));
    text.append(kTextUnbalancedCredit).append(voucher.credit.ToText(2, separator));
    text.append(kTextUnbalancedDifference).append(voucher.Difference().ToText(2, separator));
    return text;
}

std::string CheckSummaryText(const CheckReport& report) {
    if (!report.checked) return std::string(kTextNotChecked) + report.missingColumns;
    std::string text(kTextSummaryPrefix);
    std::int64_t others = report.ProblemCount();
    // The unbalanced count is taken out of others, so it is not counted twice. For example, 2
    // unbalanced vouchers, 1 empty-account line and 5 blanked values give ProblemCount 4 and
    // others 2.
    if (report.Balanced()) {
        AppendNumber(text, report.vouchers);
        text.append(kTextSummaryBalanced);
    } else {
        AppendNumber(text, static_cast<std::int64_t>(report.unbalanced.size()));
        text.append(kTextSummaryUnbalanced);
        others -= static_cast<std::int64_t>(report.unbalanced.size());
    }
    if (others > 0) {
        text.append(kTextSummaryOthersPrefix);
        AppendNumber(text, others);
        text.append(kTextSummaryOthersUnit);
    }
    return text;
}

std::string UnbalancedWarningText(const CheckReport& report) {
    std::string text(kTextWarningPrefix);
    AppendNumber(text, static_cast<std::int64_t>(report.unbalanced.size()));
    text.append(kTextSummaryUnbalanced);
    return text;
}

// A report that was not checked yields only its summary line. Otherwise the lines come in this
// order: counts, totals, unbalanced vouchers, empty account codes, auxiliary misses, unreadable
// amounts, blanked values, and the summary last.
std::vector<std::string> CheckReportLines(const CheckReport& report, char separator) {
    std::vector<std::string> out;
    if (!report.checked) {
        out.push_back(CheckSummaryText(report));
        return out;
    }
    std::string line(kTextRecordsPrefix);
    AppendNumber(line, report.records);
    line.append(kTextRecordsMiddle);
    AppendNumber(line, report.vouchers);
    line.append(kTextVouchersUnit);
    out.push_back(std::move(line));

    // line was moved from on the line above, so assign resets it before the totals line is built.
    line.assign(kTextDebitTotal).append(report.debitTotal.ToText(2, separator));
    line.append(kTextCreditTotal).append(report.creditTotal.ToText(2, separator));
    out.push_back(std::move(line));

    for (const UnbalancedVoucher& v : report.unbalanced) out.push_back(UnbalancedVoucherText(v, separator));

    const auto linePrefix = [](std::int64_t lineNumber) {
        std::string text(kTextLinePrefix);
        AppendNumber(text, lineNumber);
        text.append(kTextLineUnit);
        return text;
    };
    for (std::int64_t lineNumber : report.emptyAccountLines)
        out.push_back(linePrefix(lineNumber).append(kTextEmptyAccount));
    for (const AuxiliaryMiss& miss : report.auxiliaryMisses) {
        line = linePrefix(miss.line);
        line.append(kTextAuxiliaryOpen).append(miss.category).append(kTextAuxiliaryClose);
        // The code part is added only when the miss has a code, so a miss without one shows only
        // its category.
        if (!miss.code.empty()) line.append(kTextAuxiliaryCodeOpen).append(miss.code).append(kTextAuxiliaryCodeClose);
        out.push_back(std::move(line));
    }
    for (const UnreadableAmount& amount : report.unreadableAmounts) {
        line = linePrefix(amount.line);
        line.append(amount.columnName).append(kTextAmountOpen).append(amount.text).append(kTextAmountClose);
        out.push_back(std::move(line));
    }
    // The blanked line appears only when at least one value was changed, which matches its single
    // count in ProblemCount.
    if (report.blankedValues > 0) {
        line.assign(kTextBlankedPrefix);
        AppendNumber(line, report.blankedValues);
        line.append(kTextBlankedUnit);
        out.push_back(std::move(line));
    }
    out.push_back(CheckSummaryText(report));
    return out;
}

}  // namespace korvat
