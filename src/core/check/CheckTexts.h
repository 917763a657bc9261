// The fixed texts of the voucher check and its report (GBK bytes). Numbers, names and amounts go
// between the pieces.
#pragma once

#include <string_view>

namespace korvat {

// stage text while the check runs: "正在检查凭证，请稍候......"
inline constexpr std::string_view kTextChecking =
    "\xD5\xFD\xD4\xDA\xBC\xEC\xB2\xE9\xC6\xBE\xD6\xA4\xA3\xAC\xC7\xEB\xC9\xD4\xBA\xF2......";
// outcome: not written because a voucher does not balance: "凭证借贷不平衡，未写入文件!"
inline constexpr std::string_view kTextUnbalancedNotWritten =
    "\xC6\xBE\xD6\xA4\xBD\xE8\xB4\xFB\xB2\xBB\xC6\xBD\xBA\xE2\xA3\xAC\xCE\xB4\xD0\xB4\xC8\xEB\xCE\xC4\xBC\xFE!";
// outcome of a run asked not to write: "数据转换完毕，未写入文件!"
inline constexpr std::string_view kTextNotWritten =
    "\xCA\xFD\xBE\xDD\xD7\xAA\xBB\xBB\xCD\xEA\xB1\xCF\xA3\xAC\xCE\xB4\xD0\xB4\xC8\xEB\xCE\xC4\xBC\xFE!";
// The records prefix, the records middle and the vouchers unit enclose the record count and the
// voucher count on the first line built by CheckReportLines.
inline constexpr std::string_view kTextRecordsPrefix = "\xBC\xC7\xC2\xBC ";                        // "记录 "
inline constexpr std::string_view kTextRecordsMiddle = " \xCC\xF5\xA3\xAC\xC6\xBE\xD6\xA4 ";       // " 条，凭证 "
inline constexpr std::string_view kTextVouchersUnit = " \xD5\xC5";                                 // " 张"
// The debit total and credit total pieces each come before a total printed with two decimals and
// the caller's separator, on the report's second line.
inline constexpr std::string_view kTextDebitTotal = "\xBD\xE8\xB7\xBD\xBA\xCF\xBC\xC6 ";           // "借方合计 "
inline constexpr std::string_view kTextCreditTotal = "\xA3\xAC\xB4\xFB\xB7\xBD\xBA\xCF\xBC\xC6 ";  // "，贷方合计 "
// UnbalancedVoucherText joins the date, word, number, debit, credit and difference pieces in this
// order. Each piece is followed by its value, and the three amounts use two decimals.
inline constexpr std::string_view kTextUnbalancedDate =
    "\xC6\xBE\xD6\xA4\xB2\xBB\xC6\xBD\xBA\xE2\xA3\xBA\xC8\xD5\xC6\xDA ";  // "凭证不平衡：日期 "
inline constexpr std::string_view kTextUnbalancedWord = "\xA3\xAC\xC6\xBE\xD6\xA4\xD7\xD6 ";    // "，凭证字 "
inline constexpr std::string_view kTextUnbalancedNumber = "\xA3\xAC\xC6\xBE\xD6\xA4\xBA\xC5 ";  // "，凭证号 "
inline constexpr std::string_view kTextUnbalancedDebit = "\xA3\xAC\xBD\xE8\xB7\xBD ";           // "，借方 "
inline constexpr std::string_view kTextUnbalancedCredit = "\xA3\xAC\xB4\xFB\xB7\xBD ";          // "，贷方 "
inline constexpr std::string_view kTextUnbalancedDifference = "\xA3\xAC\xB2\xEE\xB6\xEE ";      // "，差额 "
// The line prefix and line unit surround a line number counted from 1. The result opens every
// per-line problem in the report.
inline constexpr std::string_view kTextLinePrefix = "\xB5\xDA ";                                // "第 "
inline constexpr std::string_view kTextLineUnit = " \xD0\xD0\xA3\xBA";                          // " 行："
// Follows the line prefix for a line whose account-code value is empty or only spaces.
inline constexpr std::string_view kTextEmptyAccount =
    "\xBF\xC6\xC4\xBF\xB4\xFA\xC2\xEB\xCE\xAA\xBF\xD5";  // "科目代码为空"
// The auxiliary open and close pieces surround the miss's category. The code open and close pieces
// surround its code, which is added only when the code is not empty.
inline constexpr std::string_view kTextAuxiliaryOpen = "\xB8\xA8\xD6\xFA\xBA\xCB\xCB\xE3\xA1\xB0";  // "辅助核算“"
inline constexpr std::string_view kTextAuxiliaryClose =
    "\xA1\xB1\xB5\xC4\xCF\xEE\xC4\xBF\xC3\xBB\xD3\xD0\xC8\xA1\xB5\xBD\xB4\xFA\xC2\xEB";  // "”的项目没有取到代码"
inline constexpr std::string_view kTextAuxiliaryCodeOpen =
    "\xA3\xA8\xCF\xEE\xC4\xBF\xB4\xFA\xC2\xEB ";                         // "（项目代码 "
inline constexpr std::string_view kTextAuxiliaryCodeClose = "\xA3\xA9";  // "）"
// These surround the unreadable amount text, after the column name and the line prefix.
inline constexpr std::string_view kTextAmountOpen = "\xA1\xB0";          // "“"
inline constexpr std::string_view kTextAmountClose =
    "\xA1\xB1\xB2\xBB\xCA\xC7\xBD\xF0\xB6\xEE\xA3\xAC\xB0\xB4 0 \xBC\xC6";  // "”不是金额，按 0 计"
// The blanked prefix and unit surround the count of sanitized values. That line appears only when
// the count is above zero.
inline constexpr std::string_view kTextBlankedPrefix =
    "\xD6\xB5\xD6\xD0\xB5\xC4\xD6\xC6\xB1\xED\xB7\xFB\xBB\xF2\xBB\xBB\xD0\xD0\xB8\xC4\xCE\xAA\xBF\xD5\xB8\xF1\xA3"
    "\xBA";                                                        // "值中的制表符或换行改为空格："
inline constexpr std::string_view kTextBlankedUnit = " \xB8\xF6";  // " 个"
// Opens CheckSummaryText. The balanced text follows the voucher count, and the unbalanced text
// follows the count of unbalanced vouchers.
inline constexpr std::string_view kTextSummaryPrefix = "\xBC\xEC\xB2\xE9\xCD\xEA\xB1\xCF\xA3\xBA";  // "检查完毕："
inline constexpr std::string_view kTextSummaryBalanced =
    " \xD5\xC5\xC6\xBE\xD6\xA4\xBD\xE8\xB4\xFB\xC8\xAB\xB2\xBF\xC6\xBD\xBA\xE2";  // " 张凭证借贷全部平衡"
inline constexpr std::string_view kTextSummaryUnbalanced =
    " \xD5\xC5\xC6\xBE\xD6\xA4\xBD\xE8\xB4\xFB\xB2\xBB\xC6\xBD\xBA\xE2";  // " 张凭证借贷不平衡"
// These surround the count of problems other than unbalanced vouchers. They are added only when
// that count is above zero.
inline constexpr std::string_view kTextSummaryOthersPrefix = "\xA3\xAC\xC1\xED\xD3\xD0 ";  // "，另有 "
inline constexpr std::string_view kTextSummaryOthersUnit =
    " \xB8\xF6\xC6\xE4\xCB\xFB\xCE\xCA\xCC\xE2";  // " 个其他问题"
// The missing column names are appended directly after this text, so it ends with a space before
// them.
inline constexpr std::string_view kTextNotChecked =
    "\xCE\xB4\xBC\xEC\xB2\xE9\xC6\xBE\xD6\xA4\xA3\xBA\xB2\xE5\xBC\xFE\xD6\xD0\xD5\xD2\xB2\xBB\xB5\xBD\xC1\xD0 ";  // "未检查凭证：插件中找不到列
                                                                                                                  // "
inline constexpr std::string_view kTextNameSeparator = "\xA1\xA2";                           // "、"
// UnbalancedWarningText puts this before the unbalanced count and the unbalanced summary text.
inline constexpr std::string_view kTextWarningPrefix = "\xBE\xAF\xB8\xE6\xA3\xBA\xD3\xD0 ";  // "警告：有 "

}  // namespace korvat
