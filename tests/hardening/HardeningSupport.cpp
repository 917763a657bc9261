// Helpers of the hardening tests (see HardeningSupport.h).
#include "hardening/HardeningSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "support/DbfBuilder.h"
#include "support/PluginBuilder.h"

namespace korvat::test::hardening {

std::string CliPath() { return KORVAT_CLI_PATH; }

// The executable's bytes are read once and the answer is cached in a function-local static; the
// build counts as sanitized when the symbol name __asan_init appears anywhere in the file.
bool CliHasAddressSanitizer() {
    static const bool has = [] {
        const std::string bytes = ReadFile(CliPath());
        return bytes.find("__asan_init") != std::string::npos;
    }();
    return has;
}

// Any one of these markers on standard error counts as a report; "runtime error:" is the prefix
// UndefinedBehaviorSanitizer gives its findings.
bool HasSanitizerReport(std::string_view err) {
    for (std::string_view marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                    "runtime error:", "UndefinedBehaviorSanitizer", "SUMMARY: AddressSanitizer"}) {
        if (err.find(marker) != std::string_view::npos) return true;
    }
    return false;
}

// A non-root run gets its own ids back, and AsUser then adds no prefix, so the run stays as the
// current user; as root the overflow ids are only usable through setpriv, hence nullopt without
// it.
std::optional<TestUser> UnprivilegedUser() {
    if (geteuid() != 0) return TestUser{static_cast<int>(getuid()), static_cast<int>(getgid())};
    if (!Exists("/usr/bin/setpriv")) return std::nullopt;
    // The overflow ids (Debian's nobody / nogroup): setpriv takes the numbers as they are, so the test
    // needs no account of its own and never changes the machine's user database.
    return TestUser{65534, 65534};
}

// The result is put in front of the command's argv; when not root it is empty.
std::vector<std::string> AsUser(const TestUser& user) {
    if (geteuid() != 0) return {};
    return {"/usr/bin/setpriv", "--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid),
            "--clear-groups", "--"};
}

// Only root with /bin/mount can mount; otherwise mounted_ stays false and the tests skip. The
// tmpfs hides the folder's contents while mounted, and mode=0777 lets another user write there.
SmallFileSystem::SmallFileSystem(const std::string& folder, std::size_t bytes, bool readOnly) : folder_(folder) {
    if (geteuid() != 0 || !Exists("/bin/mount")) return;
    std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (readOnly) options += ",ro";
    mounted_ = RunProgram({"/bin/mount", "-t", "tmpfs", "-o", options, "korvat-hardening", folder}).exitCode == 0;
}

SmallFileSystem::~SmallFileSystem() {
    // A lazy unmount detaches the file system even if a process still holds a file on it.
    if (mounted_) RunProgram({"/bin/umount", "-l", folder_});
}

bool HaveLibfiu() {
    return Exists("/usr/bin/fiu-ctrl") && Exists("/usr/lib/fiu/fiu_run_preload.so") &&
           Exists("/usr/lib/fiu/fiu_posix_preload.so");
}

ConvertFixture::ConvertFixture()
    : source(dir.File("source.dbf")),
      plugin(dir.File("plugin.pls")),
      settings(dir.File("korvat.ini")),
      out(dir.File("out")),
      work(dir.File("work")),
      outputName("pzdr.dat") {
    // The working folder is private to the owner (0700), the output folder readable by all.
    mkdir(out.c_str(), 0755);
    mkdir(work.c_str(), 0700);
    // Writing empty settings here means the settings file exists even in tests that never add
    // operators.
    WriteSettings({});
}

void ConvertFixture::WriteTable(int records, int columns) {
    const std::vector<DbfField> fields = {
        {"FPREPARE", 'C', 8}, {"FGROUP", 'C', 4}, {"FNUM", 'N', 6}, {"FCLSNAME1", 'C', 8}, {"FOBJID1", 'C', 6}};
    {
        DbfFileWriter writer(source, fields, DbfOptions{});
        DbfRecord record;
        const std::string zhang = G("张三"), wang = G("王五"), word = G("记"), customer = G("客户");
        for (int i = 0; i < records; ++i) {
            // Even records carry 张三 and odd ones 王五, so a rename of 张三 changes half the table; i %
            // 100000 keeps FNUM within its 6 digits.
            record.values = {i % 2 == 0 ? zhang : wang, word, std::to_string(i % 100000), customer,
                             "C" + std::to_string(i % 1000)};
            writer.Append(record);
        }
        writer.Close();
    }
    static const char* kRows[] = {"制单人,制单人,0,FPREPARE", "凭证字,凭证字,0,FGROUP", "凭证号,凭证号,1,FNUM",
                                  "单位,单位代码,0,_M_"};
    PluginBuilder builder;
    builder.Source("金蝶K3,10.3,jckx.dbf").Target("金算盘,8.0," + outputName);
    // Columns cycle through the four rows, e.g. columns = 40 adds each row ten times.
    for (int c = 0; c < columns; ++c) builder.Row(kRows[c % 4]);
    builder.Row("序号,末行,1,FNUM");  // the last row only enters the SELECT
    builder.AuxNames("FCLSNAME1").AuxCodes("FOBJID1");
    WriteFile(plugin, builder.Enciphered());
}

void ConvertFixture::WriteSettings(const std::vector<std::string>& operatorLines) {
    std::string text = G("[VOUCHER]\r\n单位=客户\r\n部门=部门\r\n员工=职员\r\n前缀=\r\n[OPERATOR]\r\n");
    for (const std::string& line : operatorLines) text += G(line) + "\r\n";
    WriteFile(settings, text);
}

void ConvertFixture::WriteOlderOutput(std::string_view bytes) { WriteFile(OutputPath(), bytes); }

std::vector<std::string> ConvertFixture::ConvertArgs() const {
    return {CliPath(), "convert", source, out, "--settings", settings, "--plugin", plugin};
}

}  // namespace korvat::test::hardening
