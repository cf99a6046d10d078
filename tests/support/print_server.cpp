#include "support/print_server.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace testing_support {

namespace {

std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Each line "export NAME='VALUE'" the script prints, set in this process.
void ExportLine(const std::string& line)
{
    const std::string prefix = "export ";
    if (line.rfind(prefix, 0) != 0) return;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || line.size() < eq + 3 || line[eq + 1] != '\'' || line.back() != '\'') return;
    const std::string name = line.substr(prefix.size(), eq - prefix.size());
    const std::string value = line.substr(eq + 2, line.size() - eq - 3);
    setenv(name.c_str(), value.c_str(), 1);
}

// A process of its own session (a timeout's kill of the test does not reach it), with no
// descriptor of the test's (ctest waits for its output pipes to close), that stops the
// server once the test process is gone.
void WatchUntilGone(const std::string& script, const std::string& dir)
{
    const std::string watch = "while kill -0 " + std::to_string(getpid()) + " 2>/dev/null; do sleep 0.2; done; " +
                              Quoted(script) + " stop " + Quoted(dir + "/cups") + "; rm -rf " + Quoted(dir);
    const pid_t child = fork();
    if (child != 0) return;
    setsid();
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    execl("/bin/sh", "sh", "-c", watch.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

[[noreturn]] void Fail(const std::string& why, const std::string& log = std::string())
{
    std::fprintf(stderr, "own print server: %s\n", why.c_str());
    if (FILE* f = log.empty() ? nullptr : std::fopen(log.c_str(), "r")) {
        for (int c; (c = std::fgetc(f)) != EOF;) std::fputc(c, stderr);
        std::fclose(f);
    }
    std::fflush(stderr);
    _exit(1);
}

}  // namespace

void StartOwnPrintServerIfAsked()
{
    const char* asked = std::getenv("MIRABO_TEST_PRINT_SERVER");
    if (!asked || std::strcmp(asked, "own") != 0) return;
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/mirabo-print.XXXXXX";
    if (!mkdtemp(dir.data())) Fail("no temporary folder");
    const std::string script = std::string(MIRABO_SOURCE_DIR) + "/scripts/private-cups";
    WatchUntilGone(script, dir);
    // The server's own output goes to a file: a daemon that kept the test's stderr would
    // hold ctest's pipe open after the test.
    const std::string command =
        Quoted(script) + " start " + Quoted(dir + "/cups") + " </dev/null 2>" + Quoted(dir + "/start.err");
    FILE* out = popen(command.c_str(), "r");
    if (!out) Fail("scripts/private-cups could not be run");
    std::string line;
    for (int c; (c = std::fgetc(out)) != EOF;) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        ExportLine(line);
        line.clear();
    }
    const char* server = std::getenv("CUPS_SERVER");
    if (pclose(out) != 0 || !server || std::string(server).rfind(dir, 0) != 0)
        Fail("scripts/private-cups did not start:", dir + "/start.err");
}

}  // namespace testing_support
