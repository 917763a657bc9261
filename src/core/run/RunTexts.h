// The fixed stage and outcome texts of opening a source and of a processing run (GBK bytes).
#pragma once

#include <string_view>

namespace korvat {

// 数据源打开中，请稍候......
inline constexpr std::string_view kTextOpening =
    "\xCA\xFD\xBE\xDD\xD4\xB4\xB4\xF2\xBF\xAA\xD6\xD0\xA3\xAC\xC7\xEB\xC9\xD4\xBA\xF2......";
inline constexpr std::string_view kTextOpened =
    "\xCA\xFD\xBE\xDD\xD4\xB4\xB4\xF2\xBF\xAA\xB3\xC9\xB9\xA6!";  // 数据源打开成功!
inline constexpr std::string_view kTextOpenFailed =
    "\xCA\xFD\xBE\xDD\xD4\xB4\xB4\xF2\xBF\xAA\xCA\xA7\xB0\xDC!";  // 数据源打开失败!
inline constexpr std::string_view kTextOpenCancelled =
    "\xCA\xFD\xBE\xDD\xD4\xB4\xB4\xF2\xBF\xAA\xD2\xD1\xC8\xA1\xCF\xFB!";  // 数据源打开已取消!

// 正在更新数据中的操作员，请稍候......
inline constexpr std::string_view kTextRenaming =
    "\xD5\xFD\xD4\xDA\xB8\xFC\xD0\xC2\xCA\xFD\xBE\xDD\xD6\xD0\xB5\xC4\xB2\xD9\xD7\xF7\xD4\xB1\xA3\xAC\xC7\xEB\xC9\xD4"
    "\xBA\xF2......";
inline constexpr std::string_view kTextRenameFailed =
    "\xB8\xFC\xD0\xC2\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC!";  // 更新数据失败!
// 正在转换数据，请稍候......
inline constexpr std::string_view kTextConverting =
    "\xD5\xFD\xD4\xDA\xD7\xAA\xBB\xBB\xCA\xFD\xBE\xDD\xA3\xAC\xC7\xEB\xC9\xD4\xBA\xF2......";
inline constexpr std::string_view kTextConverted =
    "\xCA\xFD\xBE\xDD\xD7\xAA\xBB\xBB\xCD\xEA\xB1\xCF\xA3\xA1";  // 数据转换完毕！
// 正在保存数据，请稍候......
inline constexpr std::string_view kTextSaving =
    "\xD5\xFD\xD4\xDA\xB1\xA3\xB4\xE6\xCA\xFD\xBE\xDD\xA3\xAC\xC7\xEB\xC9\xD4\xBA\xF2......";
inline constexpr std::string_view kTextProcessed =
    "\xCA\xFD\xBE\xDD\xB4\xA6\xC0\xED\xCD\xEA\xB1\xCF!";  // 数据处理完毕!
inline constexpr std::string_view kTextSaveFailed =
    "\xCE\xC4\xBC\xFE\xB1\xA3\xB4\xE6\xCA\xA7\xB0\xDC!";  // 文件保存失败!
inline constexpr std::string_view kTextRunCancelled = "\xB4\xA6\xC0\xED\xD2\xD1\xC8\xA1\xCF\xFB!";  // 处理已取消!

// The only source version the run accepts, compared byte for byte.
inline constexpr std::string_view kAcceptedSourceVersion = "10.3";

}  // namespace korvat
