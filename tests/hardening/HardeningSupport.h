// Helpers of the hardening tests: running korvat-cli under a fault (libfiu, resource limits, another
// user, a small file system), watching its output as it comes, and the fixtures the runs share.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/TestSupport.h"
#include "support/posix/Process.h"

namespace korvat::test::hardening {

// Programs run through posix::RunProcess (more environment, output lines as they come).
using posix::RunProcess;

// The built korvat-cli, and whether it was built with AddressSanitizer.
std::string CliPath();
bool CliHasAddressSanitizer();

// Sanitizer reports (leaks, memory errors, undefined behaviour) in a run's error output.
bool HasSanitizerReport(std::string_view err);

// A user without privileges for the permission cases: this process's own user when it is not root,
// else the overflow uid/gid 65534 run through setpriv; nullopt when setpriv is missing.
struct TestUser {
    int uid;
    int gid;
};
std::optional<TestUser> UnprivilegedUser();
// argv prefix that runs a program as that user.
std::vector<std::string> AsUser(const TestUser& user);

// A small tmpfs mounted over folder for the life of the object; Mounted() is false when mounting is
// not allowed here (then the test skips).
class SmallFileSystem {
  public:
    SmallFileSystem(const std::string& folder, std::size_t bytes, bool readOnly = false);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool Mounted() const { return mounted_; }

  private:
    std::string folder_;
    bool mounted_ = false;
};

// True when libfiu's fiu-run and fiu-ctrl are installed.
bool HaveLibfiu();

// Files of one conversion case: a source table, a plug-in, settings and an output folder that may
// already hold an older import file, and a private folder for the working copy ($TMPDIR).
struct ConvertFixture {
    ConvertFixture();
    TempDir dir;
    std::string source;      // source.dbf
    std::string plugin;      // plugin.pls
    std::string settings;    // korvat.ini
    std::string out;         // out/
    std::string work;        // work/ ($TMPDIR of the run)
    std::string outputName;  // the plug-in's target file name
    std::string OutputPath() const { return out + "/" + outputName; }

    // Writes the source (records narrow records: preparer, group, number, aux name and code) and a
    // plug-in of columns rows that repeat them, so the import file grows faster than the table.
    void WriteTable(int records, int columns = 4);
    // Operator map of the settings: lines "old=new".
    void WriteSettings(const std::vector<std::string>& operatorLines);
    void WriteOlderOutput(std::string_view bytes);

    // korvat-cli convert source out --settings --plugin.
    std::vector<std::string> ConvertArgs() const;
};

}  // namespace korvat::test::hardening
