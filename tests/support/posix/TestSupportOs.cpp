// Test helpers on POSIX systems: iconv, mkdtemp, fork and exec.
#include "support/TestSupportOs.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "support/TestSupport.h"
#include "support/posix/Process.h"

namespace korvat::test::posix {

// Forks a child whose fds 1 and 2 are the pipes' write ends and whose stdin is /dev/null, then
// polls both read ends until each reaches end of file, and only then reaps the child. A last
// output line without a trailing '\n' stays in out but is never passed to onOutLine.
CommandResult RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         const std::function<void(std::string_view, int)>& onOutLine, const std::string& workDir) {
    int outPipe[2], errPipe[2];
    // Close-on-exec, so that a program started at the same time by another thread holds no end of them.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // In the child, dup2 gives fds 1 and 2 without close-on-exec, while the original pipe
    // descriptors disappear at execv.
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        const int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        // A failed chdir or exec exits with 127, which the parent reports as exitCode 127.
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(127);
        // LC_ALL is set before env, so an entry in env can override it.
        setenv("LC_ALL", "C.UTF-8", 1);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does no PATH search, so argv[0] must name the program's file.
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent drops its write ends so that read returns 0 once the child and anything it
    // started close theirs; without this the loop below would never end.
    close(outPipe[1]);
    close(errPipe[1]);

    CommandResult result;
    // Offset in result.out of the first byte not yet passed as a line; it persists across reads so
    // a line split over two reads is delivered once, whole.
    std::size_t lineStart = 0;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int openPipes = 2;
    char buffer[65536];
    while (openPipes > 0) {
        // No timeout: a signal just retries, and any other poll error stops reading.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR are included so that a hung-up pipe is still read, which returns
            // 0 and closes it.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // End of file or a read error closes the pipe; fd -1 makes poll ignore the entry from
            // then on.
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --openPipes;
                continue;
            }
            if (i == 1) {
                result.err.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            result.out.append(buffer, static_cast<std::size_t>(n));
            // For example, after a read of "ab\ncd" the callback gets "ab" and lineStart becomes
            // 3; a next read of "e\n" makes out "ab\ncde\n", the search from 3 finds 6, and the
            // callback gets "cde".
            for (std::size_t lf; (lf = result.out.find('\n', lineStart)) != std::string::npos; lineStart = lf + 1) {
                if (onOutLine) onOutLine(std::string_view(result.out).substr(lineStart, lf - lineStart), pid);
            }
        }
    }
    // Only pipes left open when poll failed are still open here.
    for (const pollfd& f : fds) {
        if (f.fd >= 0) close(f.fd);
    }
    int status = 0;
    // waitpid is retried on EINTR; reaping the child also leaves no zombie behind.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by SIGKILL (9) gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace korvat::test::posix

namespace korvat::test::os {

// A single iconv call converts everything because out has room for 4 bytes per input byte plus 8.
// Invalid or truncated input makes iconv return -1 and throws. Empty text gives an empty string.
std::string ConvertText(std::string_view text, Encoding to) {
    iconv_t cd = to == Encoding::Gbk ? iconv_open("GBK", "UTF-8") : iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    std::string out(text.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) throw std::runtime_error("text does not convert: " + std::string(text));
    out.resize(out.size() - outLeft);
    return out;
}

// The text is already UTF-8, so it is returned unchanged.
std::string TerminalText(std::string_view utf8) { return std::string(utf8); }

// Returns the old TMPDIR, or empty when it was unset, so that a caller can restore it. An empty
// folder unsets the variable.
std::string SetTempFolderForPrograms(const std::string& folder) {
    const char* old = std::getenv("TMPDIR");
    std::string previous = old != nullptr ? old : "";
    if (folder.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", folder.c_str(), 1);
    return previous;
}

std::string MakeTempDir() {
    // temp_directory_path reads TMPDIR, so SetTempFolderForPrograms also moves these folders.
    std::string tmpl = (std::filesystem::temp_directory_path() / "korvat-test-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in tmpl in place and creates the folder with mode 0700.
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

void RemoveTempDir(const std::string& path) {
    std::error_code ec;
    // Make read-only folders of a test removable again.
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Each folder is made accessible when it is visited, before the iterator descends into it.
        // Errors are ignored.
        if (it->is_directory(ec)) chmod(it->path().c_str(), 0700);
    }
    // The iterator never visits the root itself.
    chmod(path.c_str(), 0700);
    std::filesystem::remove_all(path, ec);
}

bool OpenFilesCanBeRewritten() { return true; }

std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    // An unreadable or missing folder gives a partial or empty list. "." and ".." are not listed,
    // and the order is unspecified.
    for (const auto& e : std::filesystem::directory_iterator(path, ec)) names.push_back(e.path().filename().string());
    return names;
}

// stat follows symlinks, so a dangling link counts as absent.
bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

CommandResult RunProgram(const std::vector<std::string>& argv, const std::string& workDir) {
    return posix::RunProcess(argv, {}, {}, workDir);
}

}  // namespace korvat::test::os

namespace korvat::test {

// Device nodes, FIFOs and sockets are made inside the test's own folder.
bool MakeNode(const std::string& path, NodeKind kind, std::string* why) {
    // rc stays -1 on each early break, so these paths report failure.
    int rc = -1;
    switch (kind) {
        case NodeKind::Folder:
            rc = ::mkdir(path.c_str(), 0755);
            break;
        case NodeKind::Fifo:
            rc = ::mkfifo(path.c_str(), 0644);
            break;
        case NodeKind::CharDevice:
            rc = ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7));
            break;
        case NodeKind::Socket: {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // sun_path must hold the path and its NUL.
            if (path.size() >= sizeof address.sun_path) {
                errno = ENAMETOOLONG;
                break;
            }
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0) break;
            rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            // errno is saved because close may overwrite the bind error.
            int error = errno;
            ::close(fd);  // the node stays after the socket is closed
            errno = error;
            break;
        }
    }
    if (rc != 0 && why != nullptr)
        *why = std::string("cannot make a ") + NodeKindName(kind) + ": " + std::strerror(errno);
    return rc == 0;
}

bool IsNode(const std::string& path, NodeKind kind) {
    struct stat st;
    // lstat, so a symlink is not taken for the node it points to.
    if (::lstat(path.c_str(), &st) != 0) return false;
    switch (kind) {
        case NodeKind::Folder:
            return S_ISDIR(st.st_mode);
        case NodeKind::Fifo:
            return S_ISFIFO(st.st_mode);
        case NodeKind::Socket:
            return S_ISSOCK(st.st_mode);
        case NodeKind::CharDevice:
            // Only the device number that MakeNode uses counts.
            return S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 7);
    }
    return false;
}

}  // namespace korvat::test
