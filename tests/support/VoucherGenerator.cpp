// Seeded voucher-table generator (see VoucherGenerator.h). Its own small random generator and
// integer arithmetic keep the output identical on every platform and compiler.
#include "support/VoucherGenerator.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace korvat::test {

namespace {

// splitmix64: small, fast and fully specified.
class Rng {
  public:
    // The output depends only on the seed and on how many draws came before it. Adding, removing
    // or reordering any draw below therefore changes every later value for the same seed.
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    std::uint32_t Below(std::uint32_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(Next() % n); }
    // The top 53 bits are scaled into [0, 1) and compared with p. When p is 0 or less, no number
    // is drawn at all, so a zero fraction leaves the rest of the sequence exactly as it would be
    // without that call.
    bool Chance(double p) { return p > 0 && static_cast<double>(Next() >> 11) * 0x1.0p-53 < p; }
    template <class T>
    const T& Pick(const std::vector<T>& v) {
        // The index comes from Below, which uses a modulo of the 64-bit draw.
        return v[Below(static_cast<std::uint32_t>(v.size()))];
    }

  private:
    std::uint64_t state_;
};

// GBK texts (UTF-8 in the comments).
const char* const kGroups[] = {
    "\xBC\xC7",  // 记
    "\xCA\xD5",  // 收
    "\xB8\xB6",  // 付
    "\xD7\xAA",  // 转
};
// These values index kGroups and groupCounters, so their order must match the four texts above.
enum { kGroupJi, kGroupShou, kGroupFu, kGroupZhuan };

const std::vector<std::string> kNarratives = {
    "\xCC\xE1\xC8\xA1\xB1\xB8\xD3\xC3\xBD\xF0",          // 提取备用金
    "\xCA\xD5\xB5\xBD\xBB\xF5\xBF\xEE",                  // 收到货款
    "\xD6\xA7\xB8\xB6\xBB\xF5\xBF\xEE",                  // 支付货款
    "\xB1\xA8\xCF\xFA\xB2\xEE\xC2\xC3\xB7\xD1",          // 报销差旅费
    "\xBC\xC6\xCC\xE1\xB1\xBE\xD4\xC2\xB9\xA4\xD7\xCA",  // 计提本月工资
    "\xCF\xFA\xCA\xDB\xC9\xCC\xC6\xB7",                  // 销售商品
    "\xB9\xBA\xC2\xF2\xB0\xEC\xB9\xAB\xD3\xC3\xC6\xB7",  // 购买办公用品
    "\xD6\xA7\xB8\xB6\xCB\xAE\xB5\xE7\xB7\xD1",          // 支付水电费
    "\xBD\xE1\xD7\xAA\xCF\xFA\xCA\xDB\xB3\xC9\xB1\xBE",  // 结转销售成本
    "\xBC\xC6\xCC\xE1\xD5\xDB\xBE\xC9",                  // 计提折旧
    "\xCA\xD5\xBB\xD8\xD3\xA6\xCA\xD5\xD5\xCB\xBF\xEE",  // 收回应收账款
    "\xD6\xA7\xB8\xB6\xB9\xE3\xB8\xE6\xB7\xD1",          // 支付广告费
    "\xD2\xF8\xD0\xD0\xCA\xD6\xD0\xF8\xB7\xD1",          // 银行手续费
};

const char* const kDefaultCategories[] = {
    "\xBF\xCD\xBB\xA7",          // 客户
    "\xB9\xA9\xD3\xA6\xC9\xCC",  // 供应商
    "\xB2\xBF\xC3\xC5",          // 部门
    "\xD6\xB0\xD4\xB1",          // 职员
    "\xCF\xEE\xC4\xBF",          // 项目
};
// These values index kDefaultCategories, kItems and VoucherOptions::categories, so all three must
// keep this order.
enum { kCustomer, kSupplier, kDepartment, kEmployee, kProject };

struct Item {
    std::string code;
    std::string name;
};
// One list of code and name pairs per category, in the order of the enum above.
const std::vector<Item> kItems[] = {
    {{"01.001", "\xB1\xB1\xBE\xA9\xBB\xAA\xC1\xAA\xC9\xCC\xCF\xC3"},          // 北京华联商厦
     {"01.002", "\xC9\xCF\xBA\xA3\xB5\xDA\xD2\xBB\xB0\xD9\xBB\xF5"},          // 上海第一百货
     {"01.003", "\xC9\xEE\xDB\xDA\xCD\xF2\xBC\xD1\xB9\xAB\xCB\xBE"}},         // 深圳万佳公司
    {{"02.001", "\xB9\xE3\xD6\xDD\xB5\xE7\xD7\xD3\xD4\xAA\xBC\xFE\xB3\xA7"},  // 广州电子元件厂
     {"02.002", "\xCC\xEC\xBD\xF2\xB8\xD6\xCC\xFA\xB9\xAB\xCB\xBE"}},         // 天津钢铁公司
    {{"01", "\xB2\xC6\xCE\xF1\xB2\xBF"},                                      // 财务部
     {"02", "\xCF\xFA\xCA\xDB\xB2\xBF"},                                      // 销售部
     {"03", "\xD0\xD0\xD5\xFE\xB2\xBF"}},                                     // 行政部
    {{"001", "\xC0\xEE\xC3\xF7"},                                             // 李明
     {"002", "\xC1\xF5\xB7\xBC"},                                             // 刘芳
     {"003", "\xB3\xC2\xB8\xD5"}},                                            // 陈刚
    {{"P01", "\xD0\xC2\xB3\xA7\xB7\xBF\xB9\xA4\xB3\xCC"},                     // 新厂房工程
     {"P02", "ERP\xCA\xB5\xCA\xA9\xCF\xEE\xC4\xBF"}},                         // ERP实施项目
};

struct Account {
    const char* code;
    std::vector<int> categories;  // auxiliary slots, filled from slot 1
    bool cash;                    // cash or bank: settlement and cash-flow items
    bool goods;                   // quantity and unit price
    bool foreign;                 // kept in USD
};
// MakeVoucher picks the cash account of a receipt or payment as kAccounts[Below(3)]. The first
// three entries must therefore stay cash accounts, and none of them is kept in foreign currency.
const std::vector<Account> kAccounts = {
    {"1001", {}, true, false, false},
    {"1001.01", {}, true, false, false},
    {"1002.01", {}, true, false, false},
    {"1002.02", {}, true, false, true},
    {"1131.01", {kCustomer}, false, false, false},
    {"1133", {kEmployee}, false, false, false},
    {"1211", {}, false, true, false},
    {"1243", {}, false, true, false},
    {"1501", {kDepartment}, false, false, false},
    {"2121.02", {kSupplier}, false, false, false},
    {"2171.01.05", {}, false, false, false},
    {"4101.02", {kProject, kDepartment}, false, false, false},
    {"5101", {kCustomer, kProject}, false, true, false},
    {"5501.01", {kDepartment, kEmployee}, false, false, false},
    {"5502.03", {kDepartment}, false, false, false},
    {"5503", {}, false, false, false},
};

const std::vector<std::string> kDefaultPreparers = {
    "\xD5\xC5\xC8\xFD",  // 张三
    "\xCD\xF5\xCE\xE5",  // 王五
    "\xC0\xEE\xCB\xC4",  // 李四
    "\xD5\xD4\xC1\xF9",  // 赵六
};
const std::vector<std::string> kCheckers = {
    "\xC7\xAE\xC6\xDF",  // 钱七
    "\xCB\xEF\xB0\xCB",  // 孙八
};
const std::vector<std::string> kSettlements = {
    "\xCF\xD6\xBD\xF0\xD6\xA7\xC6\xB1",  // 现金支票
    "\xD7\xAA\xD5\xCB\xD6\xA7\xC6\xB1",  // 转账支票
    "\xB5\xE7\xBB\xE3",                  // 电汇
};
const std::vector<std::string> kUnits = {
    "\xB8\xF6",  // 个
    "\xBC\xFE",  // 件
    "\xCC\xA8",  // 台
    "\xB6\xD6",  // 吨
};
const char* const kMemoText = "\xB8\xBD\xBC\xFE\xCB\xB5\xC3\xF7";  // 附件说明

// Cents as decimal text: 12345 -> "123.45", -5 -> "-0.05".
std::string Money(std::int64_t cents) {
    // The magnitude is taken as unsigned and split into whole units and two fraction digits. For
    // example, 100 gives "1.00" and 7 gives "0.07".
    std::string sign = cents < 0 ? "-" : "";
    std::uint64_t c = static_cast<std::uint64_t>(cents < 0 ? -cents : cents);
    char frac[3] = {static_cast<char>('0' + (c % 100) / 10), static_cast<char>('0' + c % 10), 0};
    return sign + std::to_string(c / 100) + "." + frac;
}

std::string Digits(std::uint64_t value, int width) {
    std::string s = std::to_string(value);
    // Pads with leading zeros but never truncates. Digits(7, 3) is "007", while Digits(12345, 3)
    // stays "12345".
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return s;
}

std::string DateText(int y, int m, int d) {
    // Gives eight digits, year first. DateText(1, 2, 3) is "00010203".
    return Digits(static_cast<std::uint64_t>(y), 4) + Digits(m, 2) + Digits(d, 2);
}

// GBK text cut to at most width bytes without splitting a character.
std::string FitGbk(const std::string& text, std::size_t width) {
    if (text.size() <= width) return text;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A byte of 0x81 or more is taken as the lead of a two-byte character when another byte
        // follows it. A lead byte at the very end counts as one byte.
        std::size_t next = static_cast<unsigned char>(text[pos]) >= 0x81 && pos + 1 < text.size() ? pos + 2 : pos + 1;
        // Stops before any character that would cross the width. Two two-byte characters cut to
        // width 3 keep only the first 2 bytes.
        if (next > width) break;
        pos = next;
    }
    return text.substr(0, pos);
}

}  // namespace

VoucherOptions SampleVoucherOptions() {
    VoucherOptions o;
    o.seed = 1;
    o.records = 40;
    o.deletedFraction = 0.1;
    o.blankFraction = 0.05;
    o.preparers = {kDefaultPreparers[0], kDefaultPreparers[1]};
    // The empty second name removes every account that needs that category (2121.02) from the
    // accounts the generator picks.
    o.categories = {kDefaultCategories[kCustomer], "", kDefaultCategories[kDepartment], kDefaultCategories[kEmployee],
                    kDefaultCategories[kProject]};
    return o;
}

std::vector<DbfField> VoucherFields(const VoucherOptions& options) {
    const bool k3 = options.layout == VoucherLayout::K3;
    std::vector<DbfField> f;
    // Each column has one width under the K3 layout and another under the older layout. The
    // push_back order fixes the column order of the table, while Impl finds columns by name.
    auto c = [&](const char* name, int k3Width, int olderWidth) {
        f.push_back({name, 'C', k3 ? k3Width : olderWidth, 0});
    };
    auto n = [&](const char* name, int k3Width, int k3Dec, int olderWidth, int olderDec) {
        f.push_back({name, 'N', k3 ? k3Width : olderWidth, k3 ? k3Dec : olderDec});
    };
    f.push_back({"FDATE", 'D', 8, 0});
    if (k3) f.push_back({"FTRANSDATE", 'D', 8, 0});
    n("FPERIOD", 20, 5, 4, 0);
    c("FGROUP", 10, 4);
    n("FNUM", 20, 5, 4, 0);
    n("FENTRYID", 20, 5, 4, 0);
    c("FEXP", 80, 60);
    c("FACCTID", 40, 15);
    // K3 has eight auxiliary slots and the older layout four. Impl stops looking at the first
    // FCLSNAME number that is missing.
    const int slots = k3 ? 8 : 4;
    for (int i = 1; i <= slots; ++i) c(("FCLSNAME" + std::to_string(i)).c_str(), 80, 20);
    for (int i = 1; i <= slots; ++i) c(("FOBJID" + std::to_string(i)).c_str(), 80, 10);
    for (int i = 1; i <= slots; ++i) c(("FOBJNAME" + std::to_string(i)).c_str(), 80, 20);
    c("FTRANSID", 80, 10);
    c("FCYID", 10, 3);
    n("FEXCHRATE", 20, 5, 19, 10);
    c("FDC", 1, 1);
    n("FFCYAMT", 20, 5, 14, 2);
    n("FQTY", 20, 5, 20, 5);
    n("FPRICE", 20, 5, 20, 5);
    n("FDEBIT", 20, 5, 14, 2);
    n("FCREDIT", 20, 5, 14, 2);
    c("FSETTLCODE", 80, 8);
    c("FSETTLENO", 80, 8);
    c("FPREPARE", 80, 8);
    c("FPAY", 80, 8);
    c("FCASH", 80, 8);
    c("FPOSTER", 80, 8);
    c("FCHECKER", 80, 8);
    n("FATTCHMENT", 20, 5, 5, 0);
    f.push_back({"FPOSTED", 'L', 1, 0});
    c("FMODULE", 10, 2);
    f.push_back({"FDELETED", 'L', 1, 0});
    n("FSERIALNO", 20, 5, 10, 0);
    if (options.extraFields) {
        c("FUNITNAME", 80, 20);
        c("FREFERENCE", 80, 20);
        c("FCASHFLOW", 80, 20);
    }
    if (options.extraTypes) {
        // The I, B, Y and T columns are added only for versions 0x30 and 0x31, which also get a
        // memo field 4 bytes wide instead of 10.
        const bool vfp = options.version == 0x30 || options.version == 0x31;
        f.push_back({"FNOTE", 'M', vfp ? 4 : 10, 0});
        f.push_back({"FRATEF", 'F', 20, 6});
        if (vfp) {
            f.push_back({"FLINEID", 'I', 4, 0});
            f.push_back({"FAMOUNTB", 'B', 8, 0});
            f.push_back({"FAMOUNTY", 'Y', 8, 4});
            f.push_back({"FSTAMP", 'T', 8, 0});
        }
    }
    return f;
}

DbfOptions VoucherDbfOptions(const VoucherOptions& options) {
    DbfOptions o;
    // A dBase III table with a memo field carries 0x83.
    o.version = options.extraTypes && options.version == 0x03 ? 0x83 : options.version;
    o.languageDriver = options.languageDriver;
    o.headerTerminator = options.headerTerminator;
    o.eofMarker = options.eofMarker;
    o.year = options.updateYear;
    o.month = options.updateMonth;
    o.day = options.updateDay;
    return o;
}

struct VoucherGenerator::Impl {
    // Members are initialised in declaration order (options, then fields, then rng), so
    // VoucherFields sees the moved options. The defaults filled in below do not affect the fields,
    // because VoucherFields reads neither preparers nor categories.
    explicit Impl(VoucherOptions o) : options(std::move(o)), fields(VoucherFields(options)), rng(options.seed) {
        if (options.preparers.empty()) options.preparers = kDefaultPreparers;
        if (options.categories.empty())
            options.categories.assign(std::begin(kDefaultCategories), std::end(kDefaultCategories));
        // An empty name in one of the five slots stays allowed. It only removes the accounts that
        // use that category, as the loop below shows.
        if (options.categories.size() != 5) throw std::invalid_argument("VoucherOptions: categories needs five names");
        for (const Account& a : kAccounts) {
            bool usable = true;
            for (int cat : a.categories) usable = usable && !options.categories[static_cast<std::size_t>(cat)].empty();
            if (usable) accounts.push_back(&a);
        }
        // Records per period are a twelfth of the total, rounded up and clamped to 50..20000. For
        // example, 40 records give 4, raised to 50, so every record falls in period 1. 1,200,000
        // records give 100,000, capped at 20000, which spans 60 periods, that is five years.
        std::uint32_t perPeriod = (options.records + 11) / 12;
        recordsPerPeriod = std::clamp<std::uint32_t>(perPeriod, 50, 20000);

        // Returns -1 for a column the layout lacks. Set and SetOdd ignore -1, so FillEntry can set
        // every column unconditionally.
        auto at = [&](const std::string& name) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].name == name) return static_cast<int>(i);
            }
            return -1;
        };
        iDate = at("FDATE"), iTransDate = at("FTRANSDATE"), iPeriod = at("FPERIOD"), iGroup = at("FGROUP");
        iNum = at("FNUM"), iEntry = at("FENTRYID"), iExp = at("FEXP"), iAcct = at("FACCTID");
        for (int s = 1; s <= 8; ++s) {
            int cls = at("FCLSNAME" + std::to_string(s));
            if (cls < 0) break;
            iClass.push_back(cls);
            iObjId.push_back(at("FOBJID" + std::to_string(s)));
            iObjName.push_back(at("FOBJNAME" + std::to_string(s)));
        }
        iTransId = at("FTRANSID"), iCurrency = at("FCYID"), iRate = at("FEXCHRATE"), iDc = at("FDC");
        iForeign = at("FFCYAMT"), iQty = at("FQTY"), iPrice = at("FPRICE"), iDebit = at("FDEBIT");
        iCredit = at("FCREDIT"), iSettleCode = at("FSETTLCODE"), iSettleNo = at("FSETTLENO");
        iPrepare = at("FPREPARE"), iPay = at("FPAY"), iCash = at("FCASH"), iPoster = at("FPOSTER");
        iChecker = at("FCHECKER"), iAttach = at("FATTCHMENT"), iPosted = at("FPOSTED"), iModule = at("FMODULE");
        iDeleted = at("FDELETED"), iSerial = at("FSERIALNO"), iUnit = at("FUNITNAME"), iReference = at("FREFERENCE");
        iCashFlow = at("FCASHFLOW"), iNote = at("FNOTE"), iRateF = at("FRATEF"), iLineId = at("FLINEID");
        iAmountB = at("FAMOUNTB"), iAmountY = at("FAMOUNTY"), iStamp = at("FSTAMP");
    }

    void Set(DbfRecord& r, int i, const std::string& text) {
        if (i < 0) return;
        DbfValue& v = r.values[static_cast<std::size_t>(i)];
        const DbfField& f = fields[static_cast<std::size_t>(i)];
        // Only character columns are cut to their width, using FitGbk so that no GBK character is
        // split. Numeric, date and logical texts are stored as given.
        if (f.type == 'C' && text.size() > static_cast<std::size_t>(f.length)) {
            v.text = FitGbk(text, static_cast<std::size_t>(f.length));
        } else {
            v.text.assign(text);
        }
        v.raw = false;
    }
    // A value that may be left blank.
    void SetOptional(DbfRecord& r, int i, const std::string& text) {
        // A blank value is an empty string. With blankFraction 0 no draw happens (see Chance).
        Set(r, i, rng.Chance(options.blankFraction) ? std::string() : text);
    }
    void SetOdd(DbfRecord& r, int i) {
        if (i < 0) return;
        DbfValue& v = r.values[static_cast<std::size_t>(i)];
        const std::size_t len = static_cast<std::size_t>(fields[static_cast<std::size_t>(i)].length);
        // Fills the whole column width with NULs, with '*', or with spaces ending in '.'. raw
        // marks these bytes as written unformatted.
        switch (rng.Below(3)) {
            case 0:
                v.text.assign(len, '\0');
                break;
            case 1:
                v.text.assign(len, '*');
                break;
            default:
                v.text.assign(len - 1, ' ');
                v.text += '.';
                break;
        }
        v.raw = true;
    }

    void MakeVoucher();
    void FillEntry(DbfRecord& r, const Account& account, bool debit, std::int64_t cents, std::uint32_t entryId);

    VoucherOptions options;
    std::vector<DbfField> fields;
    Rng rng;
    std::vector<const Account*> accounts;
    // The constructor always replaces this default with the clamped value.
    std::uint32_t recordsPerPeriod = 50;

    // produced counts the records handed out so far. pending holds the current voucher's records,
    // pendingCount of them valid, and pendingPos is the next one Next will hand out.
    std::uint32_t produced = 0;
    std::vector<DbfRecord> pending;
    std::size_t pendingCount = 0, pendingPos = 0;
    std::int64_t periodIndex = -1;
    // One counter per group, reset when the period changes, so voucher numbers restart at 1 in
    // each period.
    std::uint32_t groupCounters[4] = {0, 0, 0, 0};
    std::uint32_t serial = 0;
    std::uint32_t lineCounter = 0;

    // The current voucher's shared values.
    int year = 0, period = 0, day = 0;
    int group = 0;
    std::string date, narrative, preparer, checker, poster, cashier, posted;
    std::uint32_t number = 0, attachments = 0;

    int iDate, iTransDate, iPeriod, iGroup, iNum, iEntry, iExp, iAcct;
    std::vector<int> iClass, iObjId, iObjName;
    int iTransId, iCurrency, iRate, iDc, iForeign, iQty, iPrice, iDebit, iCredit, iSettleCode, iSettleNo;
    int iPrepare, iPay, iCash, iPoster, iChecker, iAttach, iPosted, iModule, iDeleted, iSerial;
    int iUnit, iReference, iCashFlow, iNote, iRateF, iLineId, iAmountB, iAmountY, iStamp;
};

void VoucherGenerator::Impl::MakeVoucher() {
    const std::uint32_t remaining = options.records - produced;
    // A voucher has 2 to 6 entries, capped by how many records are left. The deleted extra record
    // is drawn only when at least one more record fits.
    std::uint32_t entries = std::min<std::uint32_t>(2 + rng.Below(5), remaining);
    std::uint32_t extra = rng.Chance(options.deletedFraction) && remaining > entries ? 1 : 0;
    // Example: with 3 records left, 2 entries and no extra, 1 would remain, so the voucher takes
    // all 3. A single entry therefore happens only when exactly one record is left from the start.
    if (remaining - entries - extra == 1) ++entries;  // never leave a lone entry for the last voucher

    // The period is derived from records produced, not vouchers, so a voucher that crosses a
    // period boundary takes the period of its first record.
    std::int64_t index = produced / recordsPerPeriod;
    if (index != periodIndex) {
        periodIndex = index;
        std::fill(std::begin(groupCounters), std::end(groupCounters), 0u);
    }
    // Example: index 13 gives firstYear + 1, period 2.
    year = options.firstYear + static_cast<int>(index / 12);
    period = static_cast<int>(index % 12) + 1;
    // Spreads days 1..28 across a period. With 50 records per period and 25 produced, 25 * 28 / 50
    // = 14, which gives day 15.
    day = 1 + static_cast<int>(static_cast<std::uint64_t>(produced % recordsPerPeriod) * 28 / recordsPerPeriod);
    date = DateText(year, period, day);

    std::uint32_t roll = rng.Below(100);
    // A roll of 0–59 is 记, 60–74 is 收, 75–89 is 付 and 90–99 is 转, that is 60, 15, 15 and 10
    // percent.
    group = roll < 60 ? kGroupJi : roll < 75 ? kGroupShou : roll < 90 ? kGroupFu : kGroupZhuan;
    number = ++groupCounters[group];
    ++serial;
    narrative = rng.Pick(kNarratives);
    preparer = rng.Pick(options.preparers);
    bool isPosted = rng.Chance(0.7);
    posted = isPosted ? "T" : "F";
    // Every posted voucher gets a checker and half of the unposted ones do. The 0.5 draw is made
    // only for unposted vouchers, because of short-circuit evaluation.
    checker = isPosted || rng.Chance(0.5) ? rng.Pick(kCheckers) : "";
    poster = isPosted ? rng.Pick(kCheckers) : "";
    // Only receipt and payment vouchers get a cashier, always the second name in kCheckers.
    cashier = group == kGroupShou || group == kGroupFu ? kCheckers[1] : "";
    attachments = rng.Below(6);

    // Debits first, then credits; the credits share out the debits' total.
    std::uint32_t debits = entries == 1 ? 1 : 1 + rng.Below(entries - 1);
    std::uint32_t credits = entries - debits;
    std::vector<std::int64_t> amounts(entries);
    std::int64_t total = 0;
    // Each debit is 100 to 10,000,099 cents.
    for (std::uint32_t i = 0; i < debits; ++i) total += amounts[i] = 100 + rng.Below(10'000'000);
    std::int64_t left = total;
    for (std::uint32_t i = 0; i < credits; ++i) {
        std::int64_t part = left;
        if (i + 1 < credits) {
            // Every credit except the last takes 1–60 percent of what is left, at least 1 cent,
            // while leaving at least 1 cent for each later credit. The last credit takes the
            // remainder, so credits always sum to the debits. Example: total 1000 with 3 credits
            // and a first draw of 30 percent gives 300, leaving 700.
            part = std::max<std::int64_t>(1, left * (1 + rng.Below(60)) / 100);
            part = std::min<std::int64_t>(part, left - (credits - 1 - i));
        }
        amounts[debits + i] = part;
        left -= part;
    }
    if (entries == 1) amounts[0] = 0;  // a one-entry table: nothing to balance against

    // The buffer only grows and its records are reused from voucher to voucher, with FillEntry
    // writing each column again.
    if (pending.size() < entries + extra) pending.resize(entries + extra);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const Account* account = rng.Pick(accounts);
        // A receipt debits cash or bank first; a payment credits it last.
        if ((group == kGroupShou && i == 0) || (group == kGroupFu && i + 1 == entries && credits > 0)) {
            // Below(3) selects from the first three kAccounts entries, which are cash and not
            // foreign.
            account = &kAccounts[rng.Below(3)];
        }
        FillEntry(pending[i], *account, i < debits, amounts[i], i);
        pending[i].deleted = false;
    }
    if (extra) {
        // Drawn one at a time, in the order the tables were first made with: the order in which a
        // call's arguments are evaluated is the compiler's choice, and the tables must not depend on it.
        const std::int64_t cents = 100 + rng.Below(1'000'000);
        const bool debit = rng.Chance(0.5);
        const Account& account = *rng.Pick(accounts);
        FillEntry(pending[entries], account, debit, cents, entries);
        pending[entries].deleted = true;
    }
    // Next hands out these records in order and calls MakeVoucher again only after pendingPos
    // reaches pendingCount.
    pendingCount = entries + extra;
    pendingPos = 0;
}

void VoucherGenerator::Impl::FillEntry(DbfRecord& r, const Account& account, bool debit, std::int64_t cents,
                                       std::uint32_t entryId) {
    const bool k3 = options.layout == VoucherLayout::K3;
    r.values.resize(fields.size());
    Set(r, iDate, date);
    if (iTransDate >= 0) {
        // The transaction day is 0 to 2 days before the voucher's day, but never before day 1.
        int transDay = std::max(1, day - static_cast<int>(rng.Below(3)));
        SetOptional(r, iTransDate, DateText(year, period, transDay));
    }
    Set(r, iPeriod, std::to_string(period));
    Set(r, iGroup, kGroups[group]);
    Set(r, iNum, std::to_string(number));
    Set(r, iEntry, std::to_string(entryId));
    SetOptional(r, iExp, rng.Chance(0.3) ? rng.Pick(kNarratives) : narrative);
    Set(r, iAcct, account.code);
    for (std::size_t s = 0; s < iClass.size(); ++s) {
        if (s < account.categories.size()) {
            int cat = account.categories[s];
            const Item& item = rng.Pick(kItems[cat]);
            Set(r, iClass[s], options.categories[static_cast<std::size_t>(cat)]);
            Set(r, iObjId[s], item.code);
            Set(r, iObjName[s], item.name);
        } else {
            Set(r, iClass[s], "");
            Set(r, iObjId[s], "");
            Set(r, iObjName[s], "");
        }
    }
    Set(r, iTransId, rng.Chance(0.1) ? "B" + Digits(rng.Below(1000000), 6) : "");
    if (k3 && account.foreign) {
        Set(r, iCurrency, "USD");
        SetOptional(r, iRate, "8.27");
        // Adding 413 rounds the division by 827 to the nearest cent. For example, 827 cents gives
        // 100, which is "1.00".
        SetOptional(r, iForeign, Money((cents * 100 + 413) / 827));
    } else {
        Set(r, iCurrency, "RMB");
        SetOptional(r, iRate, "1");
        SetOptional(r, iForeign, Money(cents));
    }
    // K3 writes the direction as "1" or "0", the older layout as "D" or "C".
    Set(r, iDc, debit ? (k3 ? "1" : "D") : (k3 ? "0" : "C"));
    std::uint32_t qty = account.goods ? 1 + rng.Below(100) : 0;
    if (qty > 0) {
        Set(r, iQty, std::to_string(qty));
        // The unit price is rounded to the nearest cent. For example, 1000 cents for 3 units gives
        // (1000 + 1) / 3 = 333, which is "3.33".
        Set(r, iPrice, Money((cents + qty / 2) / qty));
    } else {
        SetOptional(r, iQty, "0");
        SetOptional(r, iPrice, "0");
    }
    Set(r, iDebit, Money(debit ? cents : 0));
    Set(r, iCredit, Money(debit ? 0 : cents));
    // The coin is tossed only for cash accounts, because && stops at a false account.cash.
    bool settled = account.cash && rng.Chance(0.5);
    Set(r, iSettleCode, settled ? rng.Pick(kSettlements) : "");
    Set(r, iSettleNo, settled ? Digits(rng.Below(10000000), 7) : "");
    Set(r, iPrepare, preparer);
    Set(r, iPay, "");
    Set(r, iCash, cashier);
    Set(r, iPoster, poster);
    Set(r, iChecker, checker);
    SetOptional(r, iAttach, std::to_string(attachments));
    Set(r, iPosted, posted);
    Set(r, iModule, "GL");
    Set(r, iDeleted, "F");
    SetOptional(r, iSerial, std::to_string(serial));
    // FUNITNAME exists only with extraFields, which also adds FREFERENCE and FCASHFLOW, so one
    // check covers all three.
    if (iUnit >= 0) {
        Set(r, iUnit, qty > 0 ? rng.Pick(kUnits) : "");
        Set(r, iReference, rng.Chance(0.1) ? "R" + Digits(serial, 6) : "");
        Set(r, iCashFlow, account.cash ? "CF0" + std::to_string(1 + rng.Below(9)) : "");
    }
    // FNOTE and FRATEF come together with extraTypes.
    if (iNote >= 0) {
        Set(r, iNote, rng.Chance(0.2) ? kMemoText + std::string(" ") + std::to_string(serial) : "");
        Set(r, iRateF, k3 && account.foreign ? "8.27" : "1");
    }
    if (iLineId >= 0) {
        // lineCounter runs across the whole table, deleted extra records included, so line ids are
        // 1, 2, 3 ... in output order.
        Set(r, iLineId, std::to_string(++lineCounter));
        Set(r, iAmountB, Money(cents));
        Set(r, iAmountY, Money(cents));
        // One draw at a time, seconds first (see the deleted entry above).
        const std::string second = Digits(rng.Below(60), 2);
        const std::string minute = Digits(rng.Below(60), 2);
        const std::string hour = Digits(8 + rng.Below(10), 2);
        // The stamp is the voucher date followed by HHMMSS, with the hour between 08 and 17.
        Set(r, iStamp, date + hour + minute + second);
    }
    if (rng.Chance(options.oddFraction)) {
        const int odd[] = {iQty, iPrice, iAttach, iTransDate};
        // When the layout has no FTRANSDATE, only the first three candidates are chosen, so
        // iTransDate's -1 is never picked.
        SetOdd(r, odd[rng.Below(iTransDate >= 0 ? 4 : 3)]);
    }
}

// All generation state lives in Impl, so the same options always yield the same record sequence
// from a fresh generator.
VoucherGenerator::VoucherGenerator(VoucherOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
VoucherGenerator::~VoucherGenerator() = default;

const std::vector<DbfField>& VoucherGenerator::Fields() const { return impl_->fields; }

bool VoucherGenerator::Next(DbfRecord& record) {
    Impl& g = *impl_;
    if (g.produced >= g.options.records) return false;
    if (g.pendingPos == g.pendingCount) g.MakeVoucher();
    // The swap hands the prepared record to the caller without a copy. The caller's previous
    // record goes into pending and is overwritten when the next voucher is made.
    std::swap(record, g.pending[g.pendingPos++]);
    ++g.produced;
    return true;
}

void WriteVoucherTable(const std::string& path, const VoucherOptions& options) {
    // Records are written one at a time as they are generated, so the whole table is never held in
    // memory.
    VoucherGenerator generator(options);
    DbfFileWriter writer(path, generator.Fields(), VoucherDbfOptions(options));
    DbfRecord record;
    while (generator.Next(record)) writer.Append(record);
    writer.Close();
}

std::vector<DbfRecord> GenerateVoucherRecords(const VoucherOptions& options) {
    VoucherGenerator generator(options);
    std::vector<DbfRecord> records;
    DbfRecord record;
    while (generator.Next(record)) records.push_back(record);
    return records;
}

std::string BuildVoucherTable(const VoucherOptions& options) {
    // VoucherFields is computed from the same options the generator uses internally, so the
    // header's fields match the generated records.
    return BuildDbf(VoucherFields(options), GenerateVoucherRecords(options), VoucherDbfOptions(options));
}

}  // namespace korvat::test
