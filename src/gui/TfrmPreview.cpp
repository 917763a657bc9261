// TfrmPreview: import lines as a table and the check's report, shown after a run that wrote nothing.
#include "gui/TfrmPreview.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/conversion/ImportColumns.h"
#include "gui/GbkText.h"

namespace korvat::gui {

TfrmPreview::TfrmPreview(const PluginDefinition& plugin, const TStringList& lines,
                         const std::vector<std::string>& reportLines, const QString& tableName, QWidget* owner)
    : QDialog(owner) {
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(tableName.isEmpty() ? QStringLiteral("预览") : QStringLiteral("预览 - %1").arg(tableName));
    resize(760, 520);

    // Column headers come from the plug-in's target names; rows hold at most kMaxLines parsed
    // import lines.
    const std::vector<std::string> names = ImportColumnNames(plugin);
    const std::vector<std::vector<std::string>> rows = ImportLineValues(lines, kMaxLines);
    // The table is as wide as the longer of the names and the widest row: ten names and a row of
    // twelve values give twelve columns, the last two headed 11 and 12.
    std::size_t columns = names.size();
    for (const auto& row : rows) columns = std::max(columns, row.size());

    lLines = new QLabel(this);
    lLines->setObjectName(QStringLiteral("lLines"));
    // With 1500 lines the label reads "导入文件的前 1000 行（共 1500 行）"; with 1000 or fewer, it gives the
    // plain total.
    lLines->setText(lines.Count() > kMaxLines
                        ? QStringLiteral("导入文件的前 %1 行（共 %2 行）").arg(kMaxLines).arg(lines.Count())
                        : QStringLiteral("导入文件共 %1 行").arg(lines.Count()));

    sgLines = new QTableWidget(static_cast<int>(rows.size()), static_cast<int>(columns), this);
    sgLines->setObjectName(QStringLiteral("sgLines"));
    QStringList headers;
    // A line with more values than the plug-in names columns shows the rest under their numbers.
    for (std::size_t c = 0; c < columns; ++c)
        headers << (c < names.size() ? FromGbk(names[c]) : QString::number(c + 1));
    sgLines->setHorizontalHeaderLabels(headers);
    sgLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgLines->verticalHeader()->setDefaultSectionSize(20);
    // Cells past a short row's last value get no item and stay blank.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            sgLines->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(FromGbk(rows[r][c])));
    // Widths fit the contents, so a long value widens its whole column.
    sgLines->resizeColumnsToContents();

    auto* reportLabel = new QLabel(QStringLiteral("凭证检查"), this);
    mReport = new QPlainTextEdit(this);
    mReport->setObjectName(QStringLiteral("mReport"));
    mReport->setReadOnly(true);
    QStringList report;
    for (const std::string& line : reportLines) report << FromGbk(line);
    mReport->setPlainText(report.join(QLatin1Char('\n')));

    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btClose"));
    // As the default button, Close answers Enter and accepts the dialog.
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lLines);
    // Stretch factors 3 and 1 give the lines table three quarters of the spare height and the
    // report one quarter.
    layout->addWidget(sgLines, 3);
    layout->addWidget(reportLabel);
    layout->addWidget(mReport, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
}

}  // namespace korvat::gui
