// korvat-cli sql: runs one SELECT or UPDATE over a folder of dBase tables and prints a SELECT's
// records as TAB-separated lines of their text forms, or an UPDATE's count of changed records.
#include <cstdio>
#include <exception>
#include <string>

#include "Commands.h"
#include "Terminal.h"
#include "core/datasource/DataSource.h"
#include "core/platform/Locale.h"
#include "core/text/Errors.h"

namespace korvat::cli {
namespace {

// Filled by the CLI11 options in AddSqlCommand. With gbk set, the statement and the printed values
// skip conversion in both directions. An empty datePattern means the platform's short date pattern
// is used.
struct SqlOptions {
    std::string folder;
    std::string statement;
    bool gbk = false;
    bool header = false;
    std::string datePattern;
};

// Turns each CR and LF into a space, so an error message stays on the one stderr line that
// PrintError ends. For example, "a\r\nb" becomes "a  b" with two spaces.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

void Write(std::string_view bytes) { PrintOut(bytes); }

// Returns kExitOk on success. Any failure leaves as an exception, and the sql callback turns it
// into the error line and exit code.
int RunSql(const SqlOptions& options) {
    DataSource source;
    source.SetDatePattern(options.datePattern.empty() ? platform::ShortDatePattern() : options.datePattern);
    source.Connect(options.folder);
    // Unless --gbk is given, the typed statement is converted to GBK before the data source sees
    // it.
    std::string sql = options.gbk ? options.statement : FromTerminal(options.statement);
    // Lines are built in GBK and converted once each, unless the bytes are wanted as stored.
    auto emit = [&](std::string& line) {
        line += '\n';
        if (options.gbk)
            Write(line);
        else
            Write(ToTerminal(line));
        line.clear();
    };
    // ReturnsRecords chooses the path. A statement that returns records is read through Reader.
    // Any other statement runs through Statement, and its Run result is printed as a count.
    if (source.ReturnsRecords(sql)) {
        Reader reader(source);
        reader.SetQueryText(sql);
        reader.Open();
        std::string line;
        const int fields = reader.FieldCount();
        // The header line is emitted before any record, so its columns line up with the value
        // columns.
        if (options.header) {
            for (int i = 0; i < fields; ++i) {
                if (i > 0) line += '\t';
                line += reader.FieldName(i);
            }
            emit(line);
        }
        // Steps through RecordCount records, calling Next after each one. The same line buffer is
        // reused, because emit clears it.
        for (int k = 0; k < reader.RecordCount(); ++k) {
            for (int i = 0; i < fields; ++i) {
                if (i > 0) line += '\t';
                line += reader.ValueText(i);
            }
            emit(line);
            reader.Next();
        }
        reader.Close();
    } else {
        Statement statement(source);
        statement.SetText(sql);
        // The count from Run is printed as decimal digits on a line of its own.
        std::string line = std::to_string(statement.Run());
        emit(line);
    }
    std::fflush(stdout);
    return kExitOk;
}

}  // namespace

// The options live in a shared_ptr captured by the callback, so they outlive this function until
// parsing runs the callback.
CLI::App* AddSqlCommand(CLI::App& app) {
    auto options = std::make_shared<SqlOptions>();
    CLI::App* sql = app.add_subcommand(
        "sql",
        "Run one SELECT or UPDATE over the dBase tables of a folder (a table is named by its file name, "
        "e.g. select fnum, fexp from jckx.dbf order by fnum)");
    sql->add_option("--dir", options->folder, "Folder that holds the tables")->required();
    sql->add_option("statement", options->statement, "The statement")->required();
    sql->add_flag("--gbk", options->gbk,
                  "Take the statement as GBK bytes and print values as stored (GBK), without converting from or to "
                  "the terminal's encoding");
    sql->add_flag("--header", options->header, "Print the column names as a first line");
    sql->add_option("--date-format", options->datePattern,
                    "Pattern for dates (tokens yyyy yy MM M dd d; default yyyy-MM-dd)");
    sql->footer(
        "A SELECT prints one line per record, values separated by TAB: characters as stored without padding, "
        "numbers in general form (12.50 -> 12.5), dates by the pattern, logicals True/False, nulls empty. An UPDATE "
        "prints the number of records it changed; only character fields can be changed. Exit code 0 on success, "
        "1 with one line on stderr when the statement fails.");
    sql->callback([options] {
        try {
            SetExitCode(RunSql(*options));
        } catch (const std::exception& e) {
            // Flushing first sends any records already printed ahead of the error line.
            std::fflush(stdout);
            // Line breaks are single bytes in GBK and in the terminal's encoding alike.
            PrintError(OneLine(MessageToTerminal(ErrorMessage(e))));
            SetExitCode(kExitError);
        }
    });
    return sql;
}

}  // namespace korvat::cli
