// A Process click over large domain lists already in "All Domains", on the
// offscreen platform. Times the click's parts (reading the page, the core
// run, filling the pages) and prints each as a ratio to the core run, the
// baseline measured in the same process.
//
// bench_process [wordlist] : the wordlist defaults to Debian's
// /usr/share/dict/american-english, else a generated one.

#include "app/main.h"
#include "classify/ClassificationResult.h"
#include "classify/ClassifierSettings.h"
#include "classify/Run.h"
#include "dictionary/Wordlist.h"
#include "platform/FileOpenDialog.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/Screen.h"
#include "platform/ShellOpen.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

class NoDialog final : public corvantis::IFileOpenDialog {
public:
    std::optional<QString> ChooseFile(QWidget*, const corvantis::FileOpenDialogSettings&) override {
        return std::nullopt;
    }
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

std::vector<std::string> GeneratedWords() {
    std::mt19937 random(7);
    std::vector<std::string> words;
    for (int i = 0; i < 50000; ++i) {
        std::string word;
        const int length = 2 + static_cast<int>(random() % 7);
        for (int k = 0; k < length; ++k) word += static_cast<char>('a' + random() % 26);
        words.push_back(word);
    }
    return words;
}

// One word, two or three run together or hyphenated, and noise, in fixed
// proportions from a fixed seed.
std::string DomainList(const std::vector<std::string>& words, int count) {
    std::mt19937 random(42);
    const auto word = [&] { return words[random() % words.size()]; };
    static const char* const kExtensions[] = {"com", "net", "org", "co.uk", "info"};
    std::string text;
    text.reserve(static_cast<std::size_t>(count) * 20);
    for (int i = 0; i < count; ++i) {
        std::string name;
        switch (random() % 6) {
            case 0: name = word(); break;
            case 1: name = word() + word(); break;
            case 2: name = word() + word() + word(); break;
            case 3: name = word() + "-" + word(); break;
            case 4: name = word() + "-" + word() + "-" + word(); break;
            default: name = word() + "x" + std::to_string(random() % 1000) + "qz"; break;
        }
        if (random() % 4 == 0) name[0] = static_cast<char>(name[0] - 'a' + 'A');
        text += name + "." + kExtensions[random() % 5] + "\r\n";
    }
    return text;
}

double Seconds(const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    const std::string wordlistPath =
        argc > 1 ? argv[1] : std::string("/usr/share/dict/american-english");
    std::vector<std::string> words = ReadWords(wordlistPath);
    const bool generated = words.empty();
    if (generated) words = GeneratedWords();

    QTemporaryDir folder;
    std::string wordlistText;
    for (const std::string& w : words) wordlistText += w + "\n";
    const std::string wordlistFile = QDir(folder.path()).filePath("words.txt").toStdString();
    std::ofstream(wordlistFile) << wordlistText;

    NoDialog dialog;
    LoggedMessages messages;
    NoShell shell;
    FixedScreen screen;
    TForm1 form({dialog, messages, shell, screen}, folder.path() + "/");
    form.FormCreate();
    corvantis::LoadWordlist(corvantis::Wordlist1, wordlistFile);
    form.show();
    QApplication::processEvents();

    std::printf("Process click, offscreen; wordlist %s (%zu words)\n",
                generated ? "generated" : wordlistPath.c_str(), words.size());
    std::printf("%9s %10s %10s %10s %10s %10s | ratios to core: %6s %6s %6s\n", "lines",
                "read s", "clear s", "core s", "fill s", "click s", "read", "clear", "fill");

    for (const int count : {100000, 1000000}) {
        form.Memo1->setPlainText(QString::fromStdString(DomainList(words, count)));
        QApplication::processEvents();
        const int repetitions = count >= 1000000 ? 3 : 5;
        std::vector<double> read, clear, core, fill, click, pageText, convert, assign,
            plainAssign;
        for (int r = 0; r < repetitions; ++r) {
            std::string text;
            read.push_back(Seconds([&] { text = form.DomainListText(); }));
            clear.push_back(Seconds([&] { form.ClearResultPages(); }));
            corvantis::ClassificationResult result;
            core.push_back(Seconds([&] {
                const auto settings = corvantis::ReadClassifierSettings(form.SettingsText());
                result = corvantis::RunClassification(
                    text, settings,
                    corvantis::Dictionaries{*corvantis::Wordlist1, *corvantis::Wordlist2,
                                            *corvantis::Wordlist3});
            }));
            fill.push_back(Seconds([&] { form.ShowResult(result); }));
            QApplication::processEvents();

            // The fill again, by parts: the core's page texts, their
            // conversion to QString, the assignments to the text boxes.
            form.ClearResultPages();
            std::vector<std::string> pages;
            std::vector<QString> converted;
            pageText.push_back(Seconds([&] {
                for (int c = 0; c < corvantis::kDomainCategoryCount; ++c)
                    pages.push_back(result.PageText(static_cast<corvantis::DomainCategory>(c)));
            }));
            convert.push_back(Seconds([&] {
                // As the window converts: a byte-order mark kept.
                for (const std::string& page : pages) converted.push_back(corvantis::FromUtf8(page));
            }));
            corvantis::TMemo* const memos[] = {form.Memo2, form.Memo3, form.Memo6,
                                               form.Memo4, form.Memo7, form.Memo5};
            assign.push_back(Seconds([&] {
                for (int c = 0; c < corvantis::kDomainCategoryCount; ++c)
                    memos[c]->SetText(converted[c]);
            }));
            QApplication::processEvents();
            // QPlainTextEdit's own assignment, for comparison.
            form.ClearResultPages();
            plainAssign.push_back(Seconds([&] {
                for (int c = 0; c < corvantis::kDomainCategoryCount; ++c)
                    memos[c]->setPlainText(converted[c]);
            }));
            QApplication::processEvents();
            click.push_back(Seconds([&] { form.Button1Click(); }));
            QApplication::processEvents();
        }
        const double c = Median(core);
        std::printf("%9d %10.3f %10.3f %10.3f %10.3f %10.3f | %22.2f %6.2f %6.2f\n", count,
                    Median(read), Median(clear), c, Median(fill), Median(click),
                    Median(read) / c, Median(clear) / c, Median(fill) / c);
        std::printf("%9s fill by parts: page texts %.3f s (%.2f), to QString %.3f s (%.2f), "
                    "text boxes %.3f s (%.2f) [with setPlainText: %.3f s (%.2f)]\n",
                    "", Median(pageText), Median(pageText) / c, Median(convert),
                    Median(convert) / c, Median(assign), Median(assign) / c, Median(plainAssign),
                    Median(plainAssign) / c);

        // The page read as stored against QPlainTextEdit's own reading (which
        // changes some characters), in turns so that neither always comes
        // first onto freshly mapped memory; best of each.
        std::vector<double> stored, plain;
        for (int r = 0; r < 2 * repetitions; ++r) {
            std::string text;
            const auto readStored = [&] {
                stored.push_back(Seconds([&] { text = form.DomainListText(); }));
            };
            const auto readPlain = [&] {
                plain.push_back(Seconds(
                    [&] { text = form.Memo1->toPlainText().toUtf8().toStdString(); }));
            };
            if (r % 2 == 0) {
                readStored();
                readPlain();
            } else {
                readPlain();
                readStored();
            }
        }
        const double bestStored = *std::min_element(stored.begin(), stored.end());
        const double bestPlain = *std::min_element(plain.begin(), plain.end());
        std::printf("%9s read as stored %.3f s, by toPlainText %.3f s: ratio %.2f\n", "",
                    bestStored, bestPlain, bestStored / bestPlain);
    }
    return 0;
}
