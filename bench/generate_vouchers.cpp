// Writes a seeded voucher table for benchmarks and scripts, and reports how long it took:
//   bench-generate_vouchers OUT.dbf --sample     (the sample table of examples/)
//   bench-generate_vouchers OUT.dbf N [--seed S] [--older] [--language 0x4D] [--version 0x83]
//                           [--extra-fields] [--extra-types] [--deleted P] [--blank P] [--odd P]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "support/VoucherGenerator.h"

namespace {

int Usage() {
    std::fprintf(
        stderr,
        "usage: bench-generate_vouchers OUT.dbf --sample\n"
        "       bench-generate_vouchers OUT.dbf N [--seed S] [--older] [--language BYTE] [--version BYTE]\n"
        "                               [--extra-fields] [--extra-types] [--deleted P] [--blank P] [--odd P]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The output path and either --sample or a record count are both required; anything shorter is
    // a usage error with exit status 2, kept apart from the status 1 used for failures below.
    if (argc < 3) return Usage();
    korvat::test::VoucherOptions options;
    const std::string out = argv[1];
    try {
        // --sample replaces every option with the sample's, but the flag loop still runs
        // afterwards, so for example "--sample --seed 7" writes the sample table with seed 7.
        if (std::string(argv[2]) == "--sample") {
            options = korvat::test::SampleVoucherOptions();
        } else {
            // A count that is not a number makes std::stoul throw, which the catch below reports
            // with exit status 1.
            options.records = static_cast<std::uint32_t>(std::stoul(argv[2]));
        }
        for (int i = 3; i < argc; ++i) {
            const std::string arg = argv[i];
            // The lambda consumes the next argument by advancing i, so the loop skips the value; a
            // flag given last with no value throws instead.
            auto value = [&]() -> std::string {
                if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
                return argv[++i];
            };
            // Base 0 lets numbers be written in decimal, hex or octal, so "--language 0x4D" and
            // "--language 77" give the same byte.
            if (arg == "--seed")
                options.seed = std::stoull(value(), nullptr, 0);
            else if (arg == "--older")
                options.layout = korvat::test::VoucherLayout::Older;
            else if (arg == "--language")
                options.languageDriver = static_cast<std::uint8_t>(std::stoul(value(), nullptr, 0));
            else if (arg == "--version")
                options.version = static_cast<std::uint8_t>(std::stoul(value(), nullptr, 0));
            else if (arg == "--extra-fields")
                options.extraFields = true;
            else if (arg == "--extra-types")
                options.extraTypes = true;
            else if (arg == "--deleted")
                options.deletedFraction = std::stod(value());
            else if (arg == "--blank")
                options.blankFraction = std::stod(value());
            else if (arg == "--odd")
                options.oddFraction = std::stod(value());
            else
                return Usage();
        }
        // Only the table write is timed; parsing the arguments is left out of the figure.
        auto start = std::chrono::steady_clock::now();
        korvat::test::WriteVoucherTable(out, options);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The seconds > 0 guard prints a rate of 0 rather than dividing by zero when a tiny table
        // is written faster than the clock resolves.
        std::printf("generate_vouchers\t%u records\t%.3f s\t%.0f records/s\t%s\n", options.records, seconds,
                    seconds > 0 ? options.records / seconds : 0.0, out.c_str());
    } catch (const std::exception& e) {
        // Any standard exception, from parsing or from writing the table, ends here with status 1.
        std::fprintf(stderr, "bench-generate_vouchers: %s\n", e.what());
        return 1;
    }
    return 0;
}
