// korvat-cli plugin: make plug-in files (encrypt), read them back (decrypt) and show what a plug-in
// defines (show). This is how plug-ins for new source versions get made.
#include <iostream>
#include <sstream>
#include <string>

#include "Commands.h"
#include "Terminal.h"
#include "core/check/VoucherCheck.h"
#include "core/cipher/PluginCipher.h"
#include "core/conversion/ComposeSelect.h"
#include "core/platform/Files.h"
#include "core/plugin/PluginDefinition.h"
#include "core/text/CommaText.h"
#include "core/text/Errors.h"
#include "core/text/ProfileFile.h"

namespace korvat::cli {
namespace {

struct PluginOptions {
    std::string input;
    std::string output;
    std::string passPhraseFile;
};

// The pass phrase: the bytes of the named file exactly, or the built-in one. Never printed.
std::string PassPhrase(const PluginOptions& options) {
    if (options.passPhraseFile.empty()) return std::string(kDefaultPassPhrase);
    return ReadConfigFile(options.passPhraseFile);
}

PluginCipher MakeCipher(const PluginOptions& options) {
    PluginCipher cipher;
    cipher.SetKeySize(2);
    cipher.GenerateKey(PassPhrase(options));
    return cipher;
}

// Writing the output over the input would destroy the only copy of the input.
void RefuseSameFile(const PluginOptions& options) {
    if (platform::SameFile(options.input, options.output))
        throw EFCreateError("Cannot create file " + options.output + ": it is the input file");
}

// Runs one subcommand; an error becomes one line on stderr and the error exit code. Paths come
// from the command line in the terminal's encoding and are shown as they are.
template <typename Body>
void Run(const PluginOptions& options, Body body) {
    try {
        body();
    } catch (const ECipherException& e) {
        PrintError(options.input + ": " + e.what());
        SetExitCode(kExitError);
    } catch (const EStringListError& e) {
        PrintError(options.input + ": not a valid plug-in: " + e.what());
        SetExitCode(kExitError);
    } catch (const std::exception& e) {
        PrintError(e.what());
        SetExitCode(kExitError);
    }
}

std::string ItemsText(const TStringList& items) {
    std::string text;
    for (const auto& item : items) {
        if (!text.empty()) text += ' ';
        text += '[' + item + ']';
    }
    return text;
}

std::string ListText(const TStringList& items) {
    std::string text;
    for (const auto& item : items) {
        if (!text.empty()) text += ", ";
        text += item;
    }
    return text.empty() ? "(none)" : text;
}

// The whole report in GBK; the caller shows it in the terminal's encoding.
std::string Describe(const PluginDefinition& def) {
    std::ostringstream out;
    out << "Source name:      " << def.SourceName << '\n'
        << "Source version:   " << def.SourceVersion << '\n'
        << "Source table:     " << def.SourceTable << '\n'
        << "Target name:      " << def.TargetName << '\n'
        << "Target version:   " << def.TargetVersion << '\n'
        << "Target file name: " << def.TargetFileName << '\n'
        << "Field count:      " << def.FieldCount << '\n'
        << "Order by:         " << (def.OrderBy.empty() ? "(none)" : def.OrderBy) << '\n'
        << "Field rows (keyword, note, type, source):\n";
    TStringList items;
    for (int i = 0; i < def.FieldRows.Count(); ++i) {
        SplitCommaText(items, def.FieldRows[static_cast<std::size_t>(i)]);
        out << "  " << (i + 1) << ": " << ItemsText(items);
        // The conversion applies every row but the last one declared; the last row's field is
        // still selected. Plug-ins end with one extra row for this reason.
        if (static_cast<std::uint32_t>(i) + 1 == def.FieldCount)
            out << "  (last row: selected, never written as a column)";
        else if (items.Count() < 4)
            out << "  (fewer than four items: an empty column)";
        out << '\n';
    }
    out << "Aux name fields:  " << ListText(def.AuxNameFields) << '\n'
        << "Aux code fields:  " << ListText(def.AuxCodeFields) << '\n'
        << "SELECT:           " << ComposeSelect(def) << '\n';
    // The columns the voucher check reads, numbered from 1 as the import line's columns.
    CheckColumns columns;
    std::string missing;
    if (FindCheckColumns(def, columns, missing))
        out << "Check columns:    date " << columns.date + 1 << ", voucher word " << columns.voucherWord + 1
            << ", voucher number " << columns.voucherNumber + 1 << ", debit " << columns.debit + 1 << ", credit "
            << columns.credit + 1 << ", account code " << columns.accountCode + 1 << '\n';
    else
        out << "Check columns:    not found: " << missing << " (no voucher check)\n";
    return out.str();
}

void AddPassPhraseOption(CLI::App* command, PluginOptions& options) {
    command->add_option("--passphrase-file", options.passPhraseFile,
                        "File whose bytes are the pass phrase (default: the built-in one)");
}

}  // namespace

CLI::App* AddPluginCommand(CLI::App& app) {
    auto options = std::make_shared<PluginOptions>();
    CLI::App* plugin = app.add_subcommand("plugin", "Make, read back and show plug-in files (.pls)");
    plugin->require_subcommand(1);

    CLI::App* encrypt = plugin->add_subcommand("encrypt", "Encipher a plain plug-in text into a plug-in file");
    encrypt->add_option("PLAIN", options->input, "Plain plug-in text (GBK profile file)")->required();
    encrypt->add_option("OUT", options->output, "Plug-in file to write (.pls)")->required();
    AddPassPhraseOption(encrypt, *options);
    encrypt->callback([options] {
        Run(*options, [&] {
            RefuseSameFile(*options);
            MakeCipher(*options).EncryptFile(options->input, options->output);
        });
    });

    CLI::App* decrypt = plugin->add_subcommand("decrypt", "Decipher a plug-in file into its plain text");
    decrypt->add_option("IN", options->input, "Plug-in file (.pls)")->required();
    decrypt->add_option("OUT", options->output, "Plain text file to write")->required();
    AddPassPhraseOption(decrypt, *options);
    decrypt->callback([options] {
        Run(*options, [&] {
            RefuseSameFile(*options);
            MakeCipher(*options).DecryptFile(options->input, options->output);
        });
    });

    CLI::App* show = plugin->add_subcommand("show", "Show what a plug-in file defines and the SELECT it runs");
    show->add_option("IN", options->input, "Plug-in file (.pls)")->required();
    AddPassPhraseOption(show, *options);
    show->callback([options] {
        Run(*options, [&] {
            PluginDefinition def;
            if (!LoadPlugin(options->input, def, PassPhrase(*options))) {
                PrintError(options->input +
                           ": not a usable plug-in (no field rows): another pass phrase, or not a plug-in file");
                SetExitCode(kExitError);
                return;
            }
            PrintOut(ToTerminal(Describe(def)));
            std::fflush(stdout);
        });
    });
    return plugin;
}

}  // namespace korvat::cli
