#include "app/main.h"

#include <QCloseEvent>
#include <QFile>
#include <QLineEdit>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <array>
#include <filesystem>
#include <string_view>

#include "about/about.h"
#include "app/WindowPlacement.h"
#include "base/Errors.h"
#include "base/FileText.h"
#include "base/ProgramFolder.h"
#include "base/TextCodec.h"
#include "classify/ClassificationResult.h"
#include "classify/DomainLines.h"
#include "classify/ParallelRun.h"
#include "classify/Run.h"
#include "dictionary/Wordlist.h"
#include "input/DomainListReader.h"
#include "platform/BusyCursor.h"
#include "platform/CheckBox.h"
#include "platform/ErrorReport.h"
#include "platform/FileOpenDialog.h"
#include "platform/Label.h"
#include "platform/Memo.h"
#include "platform/PageControl.h"
#include "platform/ProgramFolder.h"
#include "platform/Screen.h"
#include "platform/WindowFrame.h"
#include "text/TextModel.h"

namespace corvantis {

std::unique_ptr<TStringHashTrie> Wordlist1;
std::unique_ptr<TStringHashTrie> Wordlist2;
std::unique_ptr<TStringHashTrie> Wordlist3;

}  // namespace corvantis

namespace {

using corvantis::DomainCategory;

constexpr char kTextFileFilter[] = "Text file (*.txt)|*.txt|Any File (*.*)|*";

std::unique_ptr<corvantis::TStringHashTrie>& WordlistSlot(int slotNumber) {
    switch (slotNumber) {
        case 1:
            return corvantis::Wordlist1;
        case 2:
            return corvantis::Wordlist2;
        default:
            return corvantis::Wordlist3;
    }
}

// File names go to the core as the bytes the file system uses.
std::filesystem::path ToPath(const QString& fileName) {
    return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

TForm1::TForm1(const corvantis::TForm1Services& services, QString programFolder, QWidget* parent)
    : QWidget(parent),
      m_fileOpenDialog(services.fileOpenDialog),
      m_messageBox(services.messageBox),
      m_shellOpener(services.shellOpener),
      m_screen(services.screen),
      m_programFolder(std::move(programFolder)),
      m_configFolders(corvantis::ConfigFolders()),
      m_memoCapacity(corvantis::TextModel::kMaxLineCount) {
    CreateControls();
    ConnectHandlers();
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::FormCreate() {
    // PageControl1 paints through the window's backing store: double-buffered
    // without being asked.
    corvantis::SetWorkingFolder(m_programFolder);
    PlaceWindow();
    corvantis::Wordlist1 = std::make_unique<corvantis::TStringHashTrie>();
    corvantis::Wordlist2 = std::make_unique<corvantis::TStringHashTrie>();
    corvantis::Wordlist3 = std::make_unique<corvantis::TStringHashTrie>();
    LoadDefaultWordlists();
}

void TForm1::FormDestroy() {
    corvantis::Wordlist1.reset();
    corvantis::Wordlist2.reset();
    corvantis::Wordlist3.reset();
}

void TForm1::PlaceWindow() {
    const QSize screen = m_screen.PrimaryScreenSize();
    const corvantis::ScreenRect taskbar = m_screen.TaskbarRect().value_or(corvantis::ScreenRect{});
    // Qt holds back the resize event of a hidden window until it is shown;
    // the resize rule runs after each size change all the same.
    const auto resizeRule = [this] {
        if (!isVisible()) FormResize();
    };
    corvantis::SetOuterWidth(*this, corvantis::kMainWindowOuterWidth);
    resizeRule();
    const corvantis::WindowPlacement placement = corvantis::MainWindowPlacement(
        screen.width(), screen.height(), taskbar, corvantis::OuterWidth(*this));
    corvantis::SetOuterHeight(*this, placement.outerHeight);
    resizeRule();
    corvantis::SetOuterTop(*this, placement.top);
    corvantis::SetOuterLeft(*this, placement.left);
}

void TForm1::LoadDefaultWordlists() {
    // The user's and the machine's own lists first, then those of the
    // working folder, which is the program's folder unless changing to it
    // failed.
    std::vector<std::filesystem::path> folders = m_configFolders;
    folders.emplace_back();
    for (int slot = 1; slot <= corvantis::kWordlistSlotCount; ++slot) {
        if (const auto file = corvantis::DefaultWordlistFile(folders, slot))
            SetWordlistLabel(slot, corvantis::LoadWordlist(WordlistSlot(slot), *file));
    }
}

void TForm1::SetWordlistLabel(int slotNumber, std::int32_t count) {
    corvantis::TLabel* label = slotNumber == 1 ? Label4 : slotNumber == 2 ? Label5 : Label13;
    label->SetCaption(QString::fromStdString(corvantis::WordlistLabelText(slotNumber, count)));
}

corvantis::FileOpenDialogSettings TForm1::TextFileDialogSettings(const char* title) const {
    corvantis::FileOpenDialogSettings settings;
    settings.title = QString::fromLatin1(title);
    settings.filter = QString::fromLatin1(kTextFileFilter);
    settings.filterIndex = 0;
    settings.defaultSuffix = QStringLiteral("txt");
    settings.initialFolder = corvantis::WorkingFolder();
    return settings;
}

void TForm1::LoadWordlistFromButton(int slotNumber) {
    static constexpr std::array<const char*, 3> kTitles = {"Load Wordlist1", "Load Wordlist2",
                                                           "Load Wordlist3"};
    const std::optional<QString> chosen =
        m_fileOpenDialog.ChooseFile(this, TextFileDialogSettings(kTitles[slotNumber - 1]));
    if (!chosen) return;
    const corvantis::BusyCursor busy;
    repaint();  // what the dialog covered, before the load holds the window
    SetWordlistLabel(slotNumber,
                     corvantis::LoadWordlist(WordlistSlot(slotNumber), ToPath(*chosen)));
}

void TForm1::Button4Click() { LoadWordlistFromButton(1); }
void TForm1::Button5Click() { LoadWordlistFromButton(2); }
void TForm1::Button2Click() { LoadWordlistFromButton(3); }

std::string TForm1::DomainListText() const { return Memo1->Model().Utf8(); }

void TForm1::ClearResultPages() {
    for (corvantis::TMemo* memo : {Memo2, Memo3, Memo4, Memo5, Memo6, Memo7}) memo->Clear();
}

corvantis::ClassifierSettingsText TForm1::SettingsText() const {
    corvantis::ClassifierSettingsText text;
    text.MinWord1Length = ToUtf8(ebxMinWord1Length->text());
    text.MaxWord1Length = ToUtf8(ebxMaxWord1Length->text());
    text.MinWord2Length = ToUtf8(ebxMinWord2Length->text());
    text.MaxWord2Length = ToUtf8(ebxMaxWord2Length->text());
    text.MinWord3Length = ToUtf8(ebxMinWord3Length->text());
    text.MaxWord3Length = ToUtf8(ebxMaxWord3Length->text());
    text.Extension = ToUtf8(ebxExtension->text());
    text.Word2FromWordlist2 = CheckBox2->isChecked();
    text.Word3FromWordlist3 = CheckBox3->isChecked();
    text.SortOutput = CheckBox1->isChecked();
    return text;
}

void TForm1::ShowResult(corvantis::ParallelRunResult&& result) {
    const std::array<std::pair<corvantis::TMemo*, DomainCategory>, 6> pages = {{
        {Memo2, DomainCategory::OneWord},
        {Memo3, DomainCategory::TwoWord},
        {Memo6, DomainCategory::ThreeWord},
        {Memo4, DomainCategory::TwoWordHyphen},
        {Memo7, DomainCategory::ThreeWordHyphen},
        {Memo5, DomainCategory::Other},
    }};
    for (const auto& [memo, category] : pages)
        memo->SetUtf8Text(std::move(result.Texts[static_cast<std::size_t>(category)]));

    const std::array<corvantis::TLabel*, corvantis::kStatisticsLabelCount> labels = {
        Label10, Label1, Label2, Label14, Label3, Label15, Label11};
    const auto texts = corvantis::StatisticsLabelTexts(result.Counts);
    for (std::size_t i = 0; i < labels.size(); ++i)
        labels[i]->SetCaption(QString::fromStdString(texts[i]));
}

void TForm1::Button1Click() {
    repaint();
    {
        const corvantis::BusyCursor busy;
        // The list as "All Domains" stores it, read in chunks by the run's
        // threads while this one waits: nothing else can change it meanwhile.
        const corvantis::TextModel& list = Memo1->Model();
        corvantis::TextModelChunks chunks(list);
        ClearResultPages();
        // Read only now: a limit that is no number leaves the pages empty.
        const corvantis::ClassifierSettings settings =
            corvantis::ReadClassifierSettings(SettingsText());
        ShowResult(corvantis::RunClassificationInParallel(
            chunks, list.ByteSize(), settings,
            corvantis::Dictionaries{*corvantis::Wordlist1, *corvantis::Wordlist2,
                                    *corvantis::Wordlist3},
            corvantis::RunJobs()));
    }
    repaint();
}

corvantis::TextModel TForm1::ReadDomainListFile(const QString& fileName) const {
    const std::filesystem::path path = ToPath(fileName);
    const corvantis::FileDescriptor file = corvantis::OpenDomainListFile(path);
    // The batch tool's reader: its line ends, its end at the first NUL, its
    // decompression. Each line is decoded on its own and ended by LF; a
    // byte-order mark stays part of the first line, as for the batch tool.
    corvantis::DomainListReader reader(file.Get(), path);
    corvantis::TextModel model;
    model.SetLineLimit(m_memoCapacity);
    std::string chunk;
    while (reader.NextChunk(chunk)) {
        if (chunk.empty()) continue;
        if (corvantis::IsValidUtf8(chunk) && chunk.find('\r') == std::string::npos) {
            // Most lists: the chunk is the text as the box stores it.
            model.Append(chunk);
            if (chunk.back() != '\n') model.Append("\n");
            continue;
        }
        model.Append(corvantis::DecodeDomainListText(chunk));
    }
    return model;
}

void TForm1::Button3Click() {
    const std::optional<QString> chosen =
        m_fileOpenDialog.ChooseFile(this, TextFileDialogSettings("Load domain list"));
    // A cancel keeps the user's list: emptying it would lose their data.
    if (!chosen) return;
    {
        const corvantis::BusyCursor busy;
        repaint();
        // Read aside: a file that fails half-way leaves the user's list.
        Memo1->SetModel(ReadDomainListFile(*chosen));
    }
    Button1Click();
}

void TForm1::Button6Click() { corvantis::OpenHelpFile(m_shellOpener, m_programFolder); }

void TForm1::Button7Click() {
    if (m_aboutForm) m_aboutForm->ShowAbout();
}

// Event overrides are entered from Qt's dispatch: their failures are
// reported here, as a handler's are.
void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    corvantis::RunReportingErrors(m_messageBox, [this] {
        FormResize();
        PlaceAgainOnceFrameIsKnown();
    });
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Reads geometry only: nothing here throws.
    if (!m_shownBefore) {
        m_shownBefore = true;
        m_placedWithoutFrame = frameGeometry().size() == size();
    }
}

void TForm1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    corvantis::RunReportingErrors(m_messageBox, [this] { PlaceAgainOnceFrameIsKnown(); });
}

void TForm1::PlaceAgainOnceFrameIsKnown() {
    // A decorating window manager adds its frame after the first show: place
    // the window once more so that frame and all fill the placed rectangle.
    if (!m_placedWithoutFrame || frameGeometry().size() == size()) return;
    m_placedWithoutFrame = false;
    PlaceWindow();
}

void TForm1::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted()) emit Closed();
}
