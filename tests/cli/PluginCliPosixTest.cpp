// korvat-cli plugin with inputs and outputs that are no regular files (FIFOs, sockets, device nodes
// made in the test's own folder): POSIX only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::ListDir;
using test::RunCli;
using test::TempDir;
using test::WriteFile;

void ExpectOneErrorLine(const test::CommandResult& r, std::string_view mentions) {
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(mentions), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(PluginCli, InputsAndOutputsThatAreNoRegularFilesAreRefused) {
    // An input FIFO is refused at once (not waited on); an output name that is, or links to, a node
    // that is no regular file fails the write and the node stays.
    TempDir dir;
    WriteFile(dir.File("plain.ini"), "[x]\r\n");
    for (test::NodeKind kind : {test::NodeKind::Fifo, test::NodeKind::CharDevice, test::NodeKind::Socket}) {
        SCOPED_TRACE(test::NodeKindName(kind));
        const std::string node = dir.File("node");
        std::string why;
        if (!test::MakeNode(node, kind, &why)) {
            std::cout << "skipped: " << why << "\n";
            continue;
        }
        ::symlink(node.c_str(), dir.File("link.pls").c_str());
        ExpectOneErrorLine(RunCli({"plugin", "decrypt", node, dir.File("out.ini")}), "not a regular file");
        ExpectOneErrorLine(RunCli({"plugin", "show", node}), "not a regular file");
        ExpectOneErrorLine(RunCli({"plugin", "encrypt", dir.File("plain.ini"), dir.File("link.pls")}), "link.pls");
        ExpectOneErrorLine(RunCli({"plugin", "encrypt", dir.File("plain.ini"), node}), "node");
        EXPECT_TRUE(test::IsNode(node, kind));
        EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"link.pls", "node", "plain.ini"}));
        ::unlink(node.c_str());
        ::unlink(dir.File("link.pls").c_str());
    }
}

}  // namespace
}  // namespace korvat
