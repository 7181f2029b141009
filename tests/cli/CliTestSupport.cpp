#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace corvantis::test {

std::filesystem::path BuiltProgram() {
    return std::filesystem::path(CORVANTIS_BIN_DIR) / "corvantis-classify";
}

const std::filesystem::path& ProgramCopy() {
    static const TempFolder folder;
    static const std::filesystem::path program = [] {
        const std::filesystem::path copy = folder / "corvantis-classify";
        std::filesystem::copy_file(BuiltProgram(), copy);
        return copy;
    }();
    return program;
}

std::filesystem::path FixturePath(std::string_view name) {
    return std::filesystem::path(CORVANTIS_TEST_DATA_DIR) / "cli" / name;
}

TempFolder::TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvantis-cli-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // A test may have taken permissions away; give them back so all can go.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

RunResult RunProgram(const std::vector<std::string>& args, const RunOptions& options) {
    // Output goes through files, not pipes, so a child that writes a lot can
    // never block on a parent that is not reading yet.
    const TempFolder capture;
    const std::filesystem::path outPath = options.StdoutFile.value_or(capture / "stdout");
    const std::filesystem::path errPath = capture / "stderr";
    const std::filesystem::path inPath = options.Stdin.value_or("/dev/null");
    const std::filesystem::path program = options.Program.value_or(ProgramCopy());

    std::vector<std::string> argvStrings{program.string()};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argvStrings) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in = ::open(inPath.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) ::_exit(127);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        if (options.WorkingFolder && ::chdir(options.WorkingFolder->c_str()) != 0) ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    RunResult result;
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!options.StdoutFile) result.Out = ReadFile(outPath);
    result.Err = ReadFile(errPath);
    return result;
}

std::vector<std::string> WordlistArgs(const TempFolder& folder,
                                      const std::filesystem::path& wordlist1,
                                      const std::filesystem::path& wordlist2,
                                      const std::filesystem::path& wordlist3) {
    const std::filesystem::path empty = folder / "empty-wordlist.txt";
    if (!std::filesystem::exists(empty)) WriteFile(empty, "");
    const auto orEmpty = [&](const std::filesystem::path& path) {
        return (path.empty() ? empty : path).string();
    };
    return {"--wordlist1", orEmpty(wordlist1), "--wordlist2", orEmpty(wordlist2),
            "--wordlist3", orEmpty(wordlist3)};
}

std::string Statistics(int total, int oneWord, int twoWord, int threeWord, int twoWordHyphen,
                       int threeWordHyphen, int other) {
    return "Total domains: " + std::to_string(total) + "\n1 word: " + std::to_string(oneWord) +
           "\n2 word: " + std::to_string(twoWord) + "\n3 word: " + std::to_string(threeWord) +
           "\n2 word \\w h: " + std::to_string(twoWordHyphen) +
           "\n3 word \\w h: " + std::to_string(threeWordHyphen) +
           "\nOther: " + std::to_string(other) + "\n";
}

}  // namespace corvantis::test
