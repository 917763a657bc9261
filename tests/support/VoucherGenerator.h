// Seeded generator of voucher tables in the layouts users export from K3 (and from the older
// accounting versions): GBK text, balanced vouchers, blanks and odd values on request. The same
// options and seed always give the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/DbfBuilder.h"

namespace korvat::test {

enum class VoucherLayout {
    K3,     // every field in K/3 export order with the K/3 widths (N 20,5; C 80 ...)
    Older,  // the narrower widths: N 4 numbers, 4 auxiliary slots of C 20/10/20, FDC "D"/"C"
};

struct VoucherOptions {
    VoucherLayout layout = VoucherLayout::K3;
    std::uint64_t seed = 1;
    std::uint32_t records = 100;  // deleted records included

    // FUNITNAME, FREFERENCE and FCASHFLOW at the end, as some exports add them.
    bool extraFields = false;
    // Fields of the other types after the voucher fields: FNOTE M and FRATEF F always; with a
    // FoxPro version byte 0x30 also FLINEID I, FAMOUNTB B, FAMOUNTY Y and FSTAMP T.
    bool extraTypes = false;

    // The table's header.
    std::uint8_t version = 0x03;
    std::uint8_t languageDriver = 0x00;
    bool headerTerminator = true;
    bool eofMarker = true;
    int updateYear = 2007, updateMonth = 5, updateDay = 31;

    int firstYear = 2007;  // the vouchers' year (later years follow for big tables)

    // Chance per voucher of one extra deleted entry after its entries (the live entries balance).
    double deletedFraction = 0.0;
    // Chance per field that an optional value (business date, quantity, price, rate, foreign
    // amount, attachments, narrative...) is blank; amounts, accounts and voucher keys never are.
    double blankFraction = 0.05;
    // Chance per record that some numeric and date fields (FQTY, FPRICE, FATTCHMENT, FTRANSDATE)
    // hold odd bytes as some writers leave them: all '\0', all '*' or a lone '.'.
    double oddFraction = 0.0;

    // GBK names. Preparers are picked per voucher. Categories in the order customer, supplier,
    // department, employee, project; an empty name leaves out the accounts that use it.
    std::vector<std::string> preparers;   // default 张三 王五 李四 赵六
    std::vector<std::string> categories;  // default 客户 供应商 部门 职员 项目
};

// The options of examples/k3-sample.dbf: 40 K/3 records, preparers 张三 and 王五, the categories
// 客户/部门/职员/项目 (no supplier accounts), one deleted record, no memo, a fixed header date.
VoucherOptions SampleVoucherOptions();

// The field descriptors of a table with these options.
std::vector<DbfField> VoucherFields(const VoucherOptions& options);
DbfOptions VoucherDbfOptions(const VoucherOptions& options);

// Produces the records one by one, voucher by voucher.
class VoucherGenerator {
  public:
    explicit VoucherGenerator(VoucherOptions options);
    ~VoucherGenerator();
    VoucherGenerator(const VoucherGenerator&) = delete;
    VoucherGenerator& operator=(const VoucherGenerator&) = delete;

    const std::vector<DbfField>& Fields() const;
    // False when options.records records were produced; otherwise fills record (its storage is
    // reused, so pass the same record again for speed).
    bool Next(DbfRecord& record);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Streams a table of options.records records to path (constant memory).
void WriteVoucherTable(const std::string& path, const VoucherOptions& options);
// The whole table in memory, for small tests.
std::vector<DbfRecord> GenerateVoucherRecords(const VoucherOptions& options);
std::string BuildVoucherTable(const VoucherOptions& options);

}  // namespace korvat::test
