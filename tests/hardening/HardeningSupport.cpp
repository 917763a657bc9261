// Helpers of the hardening tests (see HardeningSupport.h).
#include "hardening/HardeningSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "support/DbfBuilder.h"
#include "support/PluginBuilder.h"

namespace korvat::test::hardening {
namespace {

constexpr const char* kUserName = "korvat-hardening";

}  // namespace

Outcome Execute(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                const std::function<void(std::string_view, int)>& onOutLine) {
    int outPipe[2], errPipe[2];
    // Close-on-exec, so that a program started at the same time by another thread holds no end of them.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        const int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        setenv("LC_ALL", "C.UTF-8", 1);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);

    Outcome outcome;
    std::size_t lineStart = 0;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            if (i == 1) {
                outcome.err.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            outcome.out.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t lf; (lf = outcome.out.find('\n', lineStart)) != std::string::npos; lineStart = lf + 1) {
                if (onOutLine) onOutLine(std::string_view(outcome.out).substr(lineStart, lf - lineStart), pid);
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

std::string CliPath() { return KORVAT_CLI_PATH; }

bool CliHasAddressSanitizer() {
    static const bool has = [] {
        const std::string bytes = ReadFile(CliPath());
        return bytes.find("__asan_init") != std::string::npos;
    }();
    return has;
}

bool HasSanitizerReport(std::string_view err) {
    for (std::string_view marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                    "runtime error:", "UndefinedBehaviorSanitizer", "SUMMARY: AddressSanitizer"}) {
        if (err.find(marker) != std::string_view::npos) return true;
    }
    return false;
}

std::optional<TestUser> UnprivilegedUser() {
    if (geteuid() != 0) return TestUser{static_cast<int>(getuid()), static_cast<int>(getgid())};
    if (!Exists("/usr/bin/setpriv")) return std::nullopt;
    if (getpwnam(kUserName) == nullptr) {
        for (const char* useradd : {"/usr/sbin/useradd", "/sbin/useradd"}) {
            if (!Exists(useradd)) continue;
            RunProgram({useradd, "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kUserName});
            break;
        }
    }
    // Another test may be adding the user at this moment: wait for it a little.
    const passwd* pw = getpwnam(kUserName);
    for (int tries = 0; pw == nullptr && tries < 50; ++tries) {
        usleep(100 * 1000);
        pw = getpwnam(kUserName);
    }
    if (pw == nullptr) return std::nullopt;
    return TestUser{static_cast<int>(pw->pw_uid), static_cast<int>(pw->pw_gid)};
}

std::vector<std::string> AsUser(const TestUser& user) {
    if (geteuid() != 0) return {};
    return {"/usr/bin/setpriv", "--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid),
            "--clear-groups", "--"};
}

SmallFileSystem::SmallFileSystem(const std::string& folder, std::size_t bytes, bool readOnly) : folder_(folder) {
    if (geteuid() != 0 || !Exists("/bin/mount")) return;
    std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (readOnly) options += ",ro";
    mounted_ = RunProgram({"/bin/mount", "-t", "tmpfs", "-o", options, "korvat-hardening", folder}).exitCode == 0;
}

SmallFileSystem::~SmallFileSystem() {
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
    mkdir(out.c_str(), 0755);
    mkdir(work.c_str(), 0700);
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
