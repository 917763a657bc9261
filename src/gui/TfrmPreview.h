// TfrmPreview: the preview of a conversion that wrote nothing: the first import lines as a table
// under the plug-in's target names, and the voucher check's report.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "core/plugin/PluginDefinition.h"
#include "core/text/StringList.h"

class QLabel;
class QPlainTextEdit;
class QTableWidget;

namespace korvat::gui {

class TfrmPreview : public QDialog {
    Q_OBJECT
  public:
    // At most this many import lines are shown.
    static constexpr int kMaxLines = 1000;

    // lines: the converted import lines; reportLines: the check's report, one text per line (GBK);
    // tableName: the opened table, for the title.
    TfrmPreview(const PluginDefinition& plugin, const TStringList& lines, const std::vector<std::string>& reportLines,
                const QString& tableName, QWidget* owner);

  private:
    QLabel* lLines = nullptr;
    QTableWidget* sgLines = nullptr;
    QPlainTextEdit* mReport = nullptr;
};

}  // namespace korvat::gui
