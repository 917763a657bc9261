// korvat-voucher-table OUT.dbf N [SEED]: writes a seeded K3 voucher table of N records (the test
// support's generator), so that the Windows and the Linux korvat-cli convert the very same bytes.
#include <cstdio>
#include <exception>
#include <string>

#include "support/VoucherGenerator.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: korvat-voucher-table OUT.dbf N [SEED]\n");
        return 2;
    }
    try {
        korvat::test::VoucherOptions options;
        options.records = static_cast<std::uint32_t>(std::stoul(argv[2]));
        if (argc > 3) options.seed = std::stoull(argv[3]);
        korvat::test::WriteVoucherTable(argv[1], options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvat-voucher-table: %s\n", e.what());
        return 1;
    }
    return 0;
}
