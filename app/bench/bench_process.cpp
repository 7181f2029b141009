// The window at scale, on the offscreen platform, each figure a ratio to a
// baseline measured in the same run:
//
//   1. A Process click over 1 M lines already in "All Domains", against the
//      core run over the same text (one thread, and the window's run on
//      every core without the window).
//   2. "Load && Process..." of a generated list of N lines (default 10 M),
//      "Sort output" ticked, against the batch tool's sorted directory mode
//      on the same file with the same jobs; the click's peak memory above
//      the program's memory before it, in bytes a line of the list.
//   3. In the box that then holds the N lines: a keystroke, Ctrl+End and a
//      page of scrolling, each with the repaint it causes.
//
// Each click of part 2 runs in a child process of its own, so that its peak
// is its own; clicks and batch runs take turns, best of BENCH_REPEAT
// (default 2). The click runs once more unsorted, to part the boxes' and
// the run's memory from the sort's.
//
// bench_process [LINES] : the wordlist is Debian's american-english (the
// program's default wordlist), the batch tool the corvantis-classify built
// beside the program.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/main.h"
#include "classify/ClassificationResult.h"
#include "classify/ClassifierSettings.h"
#include "classify/ParallelRun.h"
#include "classify/Run.h"
#include "dictionary/Wordlist.h"
#include "platform/CheckBox.h"
#include "platform/FileOpenDialog.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/PageControl.h"
#include "platform/Screen.h"
#include "platform/ShellOpen.h"

namespace {

const char* const kWordlist = "/usr/share/dict/american-english";

class AnswerDialog final : public corvantis::IFileOpenDialog {
public:
    std::optional<QString> ChooseFile(QWidget*, const corvantis::FileOpenDialogSettings&) override {
        return answer;
    }
    std::optional<QString> answer;
};

class NoShell final : public corvantis::IShellOpener {
public:
    void Open(const QString&, const QString&) override {}
};

// A bench run has nobody to click OK: errors go to stderr.
class LoggedMessages final : public corvantis::IMessageBox {
public:
    void ShowError(QWidget*, const QString&, const QString& text) override {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
};

class FixedScreen final : public corvantis::IScreen {
public:
    QSize PrimaryScreenSize() const override { return {1280, 1024}; }
    std::optional<corvantis::ScreenRect> TaskbarRect() const override { return std::nullopt; }
};

std::vector<std::string> ReadWords(const std::string& path) {
    std::vector<std::string> words;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 2 || line.size() > 9) continue;
        if (!std::all_of(line.begin(), line.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            continue;
        words.push_back(line);
    }
    return words;
}

// One word, two or three run together or hyphenated, and noise, in fixed
// proportions from a fixed seed; LF line ends.
void WriteDomainList(const std::vector<std::string>& words, long count, const std::string& path) {
    std::mt19937 random(42);
    const auto word = [&] { return words[random() % words.size()]; };
    static const char* const kExtensions[] = {"com", "net", "org", "co.uk", "info"};
    std::ofstream out(path, std::ios::binary);
    std::string text;
    for (long i = 0; i < count; ++i) {
        std::string name;
        switch (random() % 6) {
            case 0:
                name = word();
                break;
            case 1:
                name = word() + word();
                break;
            case 2:
                name = word() + word() + word();
                break;
            case 3:
                name = word() + "-" + word();
                break;
            case 4:
                name = word() + "-" + word() + "-" + word();
                break;
            default:
                name = word() + "x" + std::to_string(random() % 1000) + "qz";
                break;
        }
        if (random() % 4 == 0) name[0] = static_cast<char>(name[0] - 'a' + 'A');
        text += name + "." + kExtensions[random() % 5] + "\n";
        if (text.size() > (1u << 20)) {
            out << text;
            text.clear();
        }
    }
    out << text;
}

std::string DomainListText(const std::vector<std::string>& words, long count) {
    QTemporaryDir folder;
    const std::string path = QDir(folder.path()).filePath("list.txt").toStdString();
    WriteDomainList(words, count, path);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

double Seconds(const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Best(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

// A field of /proc/self/status, in bytes.
long long StatusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field)) * 1024;
    }
    return 0;
}

// A window as the program makes it, the default wordlist beside it.
struct Window {
    Window() {
        QFile::copy(QString::fromLatin1(kWordlist), QDir(folder.path()).filePath("wordlist.txt"));
        form = std::make_unique<TForm1>(corvantis::TForm1Services{dialog, messages, shell, screen},
                                        folder.path() + "/");
        form->FormCreate();
        form->show();
        QApplication::processEvents();
    }
    QTemporaryDir folder;
    AnswerDialog dialog;
    LoggedMessages messages;
    NoShell shell;
    FixedScreen screen;
    std::unique_ptr<TForm1> form;
};

void SendKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

// One step in the box and the paint it causes.
double TimedInBox(corvantis::TMemo* memo, const std::function<void()>& step) {
    return Seconds([&] {
        step();
        memo->viewport()->repaint();
    });
}

// Part 2 in a child: prints "seconds before peak lines keystroke ctrlEnd page".
int ChildClick(const std::string& list, bool sort) {
    Window window;
    window.dialog.answer = QString::fromStdString(list);
    window.form->CheckBox1->setChecked(sort);
    const long long before = StatusBytes("VmRSS:");
    // Peak counted from here on.
    std::ofstream("/proc/self/clear_refs") << "5";
    const double seconds = Seconds([&] { window.form->Button3Click(); });
    const long long peak = StatusBytes("VmHWM:");
    corvantis::TMemo* memo = window.form->Memo1;
    const long long lines = memo->LineCount() - 1;

    memo->setFocus();
    QApplication::processEvents();
    std::vector<double> keystroke, ctrlEnd, page;
    for (int r = 0; r < 7; ++r) {
        memo->SetCursorPosition(memo->Model().LineStart(memo->LineCount() / 2 + r * 1000));
        memo->viewport()->repaint();
        keystroke.push_back(
            TimedInBox(memo, [&] { SendKey(memo, Qt::Key_X, Qt::NoModifier, "x"); }));
        page.push_back(TimedInBox(memo, [&] { SendKey(memo, Qt::Key_PageDown, Qt::NoModifier); }));
        SendKey(memo, Qt::Key_Home, Qt::ControlModifier);
        memo->viewport()->repaint();
        ctrlEnd.push_back(
            TimedInBox(memo, [&] { SendKey(memo, Qt::Key_End, Qt::ControlModifier); }));
    }
    std::printf("%.4f %lld %lld %lld %.6f %.6f %.6f\n", seconds, before, peak, lines,
                Best(keystroke), Best(ctrlEnd), Best(page));
    return 0;
}

struct ChildRun {
    double seconds = 0;
    long long maxRss = 0;  // bytes
    std::string output;
};

ChildRun RunChild(const std::vector<std::string>& arguments) {
    char outputPath[] = "/tmp/bench-process-XXXXXX";
    const int out = mkstemp(outputPath);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out, STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.maxRss = static_cast<long long>(usage.ru_maxrss) * 1024;
    std::ifstream in(outputPath);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    close(out);
    unlink(outputPath);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "child %s failed (status %d)\n", arguments[0].c_str(), status);
    return run;
}

void ProcessClickAgainstCore(const std::vector<std::string>& words) {
    Window window;
    TForm1& form = *window.form;
    constexpr long kLines = 1000000;
    const std::string text = DomainListText(words, kLines);
    form.Memo1->SetUtf8Text(text);
    QApplication::processEvents();
    const corvantis::Dictionaries dictionaries{*corvantis::Wordlist1, *corvantis::Wordlist2,
                                               *corvantis::Wordlist3};
    const int jobs = corvantis::RunJobs();
    std::vector<double> click, core, parallel;
    for (int r = 0; r < 3; ++r) {
        click.push_back(Seconds([&] { form.Button1Click(); }));
        QApplication::processEvents();
        core.push_back(Seconds([&] {
            const auto settings = corvantis::ReadClassifierSettings(form.SettingsText());
            const auto result = corvantis::RunClassification(text, settings, dictionaries);
        }));
        parallel.push_back(Seconds([&] {
            const auto settings = corvantis::ReadClassifierSettings(form.SettingsText());
            corvantis::TextModelChunks chunks(form.Memo1->Model());
            const auto result = corvantis::RunClassificationInParallel(
                chunks, text.size(), settings, dictionaries, jobs);
        }));
    }
    std::printf("1. Process click over %ld lines, sorted, %d jobs, best of 3:\n", kLines, jobs);
    std::printf("   core run, one thread      %8.3f s\n", Best(core));
    std::printf("   core run, %d jobs          %8.3f s\n", jobs, Best(parallel));
    std::printf(
        "   click                     %8.3f s   %.2fx the one-thread core run (target <= 1.5x), "
        "%.2fx the %d-job run\n",
        Best(click), Best(click) / Best(core), Best(click) / Best(parallel), jobs);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--child-click")
        return ChildClick(argv[2], std::string(argv[3]) == "sort");

    const long lines = argc > 1 ? std::atol(argv[1]) : 10000000;
    const int repeat = std::max(
        1,
        std::atoi(qgetenv("BENCH_REPEAT").isEmpty() ? "2" : qgetenv("BENCH_REPEAT").constData()));
    const std::vector<std::string> words = ReadWords(kWordlist);
    if (words.empty()) {
        std::fprintf(stderr, "bench_process: no %s (install wamerican)\n", kWordlist);
        return 1;
    }
    const std::string classify = std::string(CORVANTIS_BIN_DIR) + "/corvantis-classify";
    // The window's create step moves the working folder: name this program whole.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

    ProcessClickAgainstCore(words);

    QTemporaryDir folder;
    const std::string list = QDir(folder.path()).filePath("domains.txt").toStdString();
    WriteDomainList(words, lines, list);
    const std::string outputDir = QDir(folder.path()).filePath("lists").toStdString();
    const int jobs = corvantis::RunJobs();
    std::vector<double> clickSeconds, batchSeconds, keystroke, ctrlEnd, page;
    std::vector<double> bytesPerLine, unsortedSeconds, unsortedBytesPerLine;
    long long batchPeak = 0;
    for (int r = 0; r < repeat; ++r) {
        for (const bool sort : {true, false}) {
            const ChildRun click =
                RunChild({self, "--child-click", list, sort ? "sort" : "nosort"});
            double seconds = 0, key = 0, end = 0, pageDown = 0;
            long long before = 0, peak = 0, count = 0;
            std::istringstream(click.output) >> seconds >> before >> peak >> count >> key >> end >>
                pageDown;
            const double perLine =
                count > 0 ? static_cast<double>(peak - before) / static_cast<double>(count) : 0;
            (sort ? clickSeconds : unsortedSeconds).push_back(seconds);
            (sort ? bytesPerLine : unsortedBytesPerLine).push_back(perLine);
            keystroke.push_back(key);
            ctrlEnd.push_back(end);
            page.push_back(pageDown);
        }
        std::filesystem::remove_all(outputDir);
        const ChildRun batch = RunChild({classify, "--wordlist1", kWordlist, "--jobs",
                                         std::to_string(jobs), "--output-dir", outputDir, list});
        batchSeconds.push_back(batch.seconds);
        batchPeak = std::max(batchPeak, batch.maxRss);
    }
    std::printf("2. \"Load && Process...\" of %ld lines (%.0f MB), sorted, %d jobs, best of %d:\n",
                lines, static_cast<double>(std::filesystem::file_size(list)) / 1e6, jobs, repeat);
    std::printf("   batch tool, sorted directory mode  %8.2f s   peak %.0f MiB\n",
                Best(batchSeconds), static_cast<double>(batchPeak) / 1048576.0);
    std::printf(
        "   click                              %8.2f s   %.2fx the batch tool (target <= 2x)\n",
        Best(clickSeconds), Best(clickSeconds) / Best(batchSeconds));
    std::printf("   click's peak above the window before it: %.1f bytes a line (target <= 60)\n",
                *std::max_element(bytesPerLine.begin(), bytesPerLine.end()));
    std::printf(
        "   the same click unsorted: %.2f s, peak %.1f bytes a line (the boxes and the run, "
        "without the sort's own memory)\n",
        Best(unsortedSeconds),
        *std::max_element(unsortedBytesPerLine.begin(), unsortedBytesPerLine.end()));
    std::printf("3. In the box of %ld lines, with the repaint, best:\n", lines);
    std::printf(
        "   keystroke %.2f ms (target <= 16), Ctrl+End %.2f ms (target <= 50), page down %.2f ms "
        "(target <= 16)\n",
        Best(keystroke) * 1e3, Best(ctrlEnd) * 1e3, Best(page) * 1e3);
    return 0;
}
