// The fixed texts the conversion engine shows (GBK bytes), shared by the engine, its front ends and
// their tests.
#pragma once

#include <string_view>

namespace korvat {

inline constexpr std::string_view kTextRecCountPrefix =
    "\xB9\xB2\xD0\xE8\xD7\xAA\xBB\xBB\xCA\xFD\xBE\xDD ";          // 共需转换数据
inline constexpr std::string_view kTextRecordUnit = " \xCC\xF5";  //  条
inline constexpr std::string_view kTextCurrentPrefix = "\xD5\xFD\xD4\xDA\xD7\xAA\xBB\xBB\xB5\xDA ";  // 正在转换第
inline constexpr std::string_view kTextElapsedPrefix = "\xBA\xC4\xCA\xB1 ";                          // 耗时
inline constexpr std::string_view kTextElapsedUnit = " \xBA\xC1\xC3\xEB";                            //  毫秒
inline constexpr std::string_view kTextConvertedPrefix = "\xD7\xAA\xBB\xBB\xCA\xFD\xBE\xDD ";        // 转换数据
// 转换成功！
inline constexpr std::string_view kTextConvertSucceeded = "\xD7\xAA\xBB\xBB\xB3\xC9\xB9\xA6\xA3\xA1";
// 转换失败，数据源版本不符合要求！
inline constexpr std::string_view kTextVersionRejected =
    "\xD7\xAA\xBB\xBB\xCA\xA7\xB0\xDC\xA3\xAC\xCA\xFD\xBE\xDD\xD4\xB4\xB0\xE6\xB1\xBE\xB2\xBB\xB7\xFB\xBA\xCF\xD2\xAA"
    "\xC7\xF3\xA3\xA1";
// 转换失败，数据源不符合要求！
inline constexpr std::string_view kTextConvertFailed =
    "\xD7\xAA\xBB\xBB\xCA\xA7\xB0\xDC\xA3\xAC\xCA\xFD\xBE\xDD\xD4\xB4\xB2\xBB\xB7\xFB\xBA\xCF\xD2\xAA\xC7\xF3\xA3\xA1";

// Column keywords (item 0 of a field row) the engine gives a meaning to.
inline constexpr std::string_view kKeywordCustomer = "\xB5\xA5\xCE\xBB";                     // 单位
inline constexpr std::string_view kKeywordDepartment = "\xB2\xBF\xC3\xC5";                   // 部门
inline constexpr std::string_view kKeywordEmployee = "\xD4\xB1\xB9\xA4";                     // 员工
inline constexpr std::string_view kKeywordStatistics = "\xCD\xB3\xBC\xC6";                   // 统计
inline constexpr std::string_view kKeywordProject = "\xCF\xEE\xC4\xBF";                      // 项目
inline constexpr std::string_view kKeywordAccountCode = "\xBF\xC6\xC4\xBF\xB4\xFA\xC2\xEB";  // 科目代码
inline constexpr std::string_view kKeywordLineNumber = "\xD0\xD0\xBA\xC5";                   // 行号
inline constexpr std::string_view kKeywordVoucherWord = "\xC6\xBE\xD6\xA4\xD7\xD6";          // 凭证字

}  // namespace korvat
