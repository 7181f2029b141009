#pragma once
// The main window: the wordlist buttons, the run settings, the run buttons,
// the seven pages and the statistics. Its handlers gather what the user
// gave and hand it to the core; the window holds no rules of its own.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classify/ClassifierSettings.h"
#include "dictionary/HashTrie.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class TForm3;

namespace corvantis {

class IFileOpenDialog;
class IMessageBox;
class IScreen;
class IShellOpener;
class TCheckBox;
class TLabel;
class TMemo;
class TPageControl;
class TTabSheet;
class TextModel;
struct FileOpenDialogSettings;
struct ParallelRunResult;

// The three dictionaries. The main window's create step makes them, a load
// button replaces one, the destroy step releases them.
extern std::unique_ptr<TStringHashTrie> Wordlist1;
extern std::unique_ptr<TStringHashTrie> Wordlist2;
extern std::unique_ptr<TStringHashTrie> Wordlist3;

// What the window asks of the desktop; tests pass stand-ins.
struct TForm1Services {
    IFileOpenDialog& fileOpenDialog;
    // Where every failure of a handler is reported.
    IMessageBox& messageBox;
    IShellOpener& shellOpener;
    const IScreen& screen;
};

}  // namespace corvantis

class TForm1 final : public QWidget {
    Q_OBJECT
public:
    // Builds every control with its design values. programFolder: the
    // folder of the program file, ending with "/".
    TForm1(const corvantis::TForm1Services& services, QString programFolder,
           QWidget* parent = nullptr);
    ~TForm1() override;

    // Working folder, placement, dictionaries, default wordlists. Runs once
    // before the window is first shown; a failure ends it where it happens.
    void FormCreate();
    // Releases the dictionaries; the destructor runs it.
    void FormDestroy();
    // Fits the page control to the client area and sets the text margins.
    void FormResize();

    void Button1Click();  // Process
    void Button3Click();  // Load && Process...
    void Button4Click();  // Load Wordlist1...
    void Button5Click();  // Load Wordlist2...
    void Button2Click();  // Load Wordlist3...
    void Button6Click();  // Help
    void Button7Click();  // About

    // The About window that "About" shows; it is made after this window.
    void SetAboutForm(TForm3* form) { m_aboutForm = form; }
    // The most lines "Load && Process..." puts into "All Domains": the text
    // box's own limit, lower for tests.
    void SetMemoCapacity(std::int64_t lines) { m_memoCapacity = lines; }
    // The user's and the machine's folders of default wordlists, searched
    // before the program's own: those of the environment
    // (base/ProgramFolder.h), others for tests.
    void SetConfigFolders(std::vector<std::filesystem::path> folders) {
        m_configFolders = std::move(folders);
    }

    // The steps of a run that touch the window, in the order Process takes
    // them; public so that the benchmark can time them one by one.
    // "All Domains" as UTF-8, whole (the run itself reads it in chunks).
    std::string DomainListText() const;
    void ClearResultPages();
    corvantis::ClassifierSettingsText SettingsText() const;
    // The pages adopt the result's texts.
    void ShowResult(corvantis::ParallelRunResult&& result);
    // A domain-list file as "All Domains" would hold it: each line decoded
    // on its own and ended by LF. Throws "Cannot open file ..." and the
    // capacity error.
    corvantis::TextModel ReadDomainListFile(const QString& fileName) const;

    corvantis::TPageControl* PageControl1 = nullptr;
    corvantis::TTabSheet* TabSheet1 = nullptr;
    corvantis::TTabSheet* TabSheet2 = nullptr;
    corvantis::TTabSheet* TabSheet3 = nullptr;
    corvantis::TTabSheet* TabSheet4 = nullptr;
    corvantis::TTabSheet* TabSheet5 = nullptr;
    corvantis::TTabSheet* TabSheet6 = nullptr;
    corvantis::TTabSheet* TabSheet7 = nullptr;
    corvantis::TMemo* Memo1 = nullptr;
    corvantis::TMemo* Memo2 = nullptr;
    corvantis::TMemo* Memo3 = nullptr;
    corvantis::TMemo* Memo4 = nullptr;
    corvantis::TMemo* Memo5 = nullptr;
    corvantis::TMemo* Memo6 = nullptr;
    corvantis::TMemo* Memo7 = nullptr;

    QGroupBox* GroupBox4 = nullptr;  // "Corvantis"
    QPushButton* Button3 = nullptr;
    QPushButton* Button1 = nullptr;
    corvantis::TCheckBox* CheckBox1 = nullptr;

    QGroupBox* GroupBox3 = nullptr;  // "Constraints"
    corvantis::TLabel* Label6 = nullptr;
    QLineEdit* ebxMinWord1Length = nullptr;
    corvantis::TLabel* Label7 = nullptr;
    QLineEdit* ebxMaxWord1Length = nullptr;
    corvantis::TLabel* Label8 = nullptr;
    QLineEdit* ebxMinWord2Length = nullptr;
    corvantis::TLabel* Label9 = nullptr;
    QLineEdit* ebxMaxWord2Length = nullptr;
    corvantis::TLabel* Label16 = nullptr;
    QLineEdit* ebxMinWord3Length = nullptr;
    corvantis::TLabel* Label17 = nullptr;
    QLineEdit* ebxMaxWord3Length = nullptr;
    corvantis::TLabel* Label12 = nullptr;
    QLineEdit* ebxExtension = nullptr;
    corvantis::TCheckBox* CheckBox2 = nullptr;
    corvantis::TCheckBox* CheckBox3 = nullptr;

    QGroupBox* GroupBox1 = nullptr;  // "Stats"
    corvantis::TLabel* Label10 = nullptr;
    corvantis::TLabel* Label1 = nullptr;
    corvantis::TLabel* Label2 = nullptr;
    corvantis::TLabel* Label14 = nullptr;
    corvantis::TLabel* Label3 = nullptr;
    corvantis::TLabel* Label15 = nullptr;
    corvantis::TLabel* Label11 = nullptr;

    QGroupBox* GroupBox2 = nullptr;  // "Wordlists"
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button2 = nullptr;
    corvantis::TLabel* Label4 = nullptr;
    corvantis::TLabel* Label5 = nullptr;
    corvantis::TLabel* Label13 = nullptr;

    QGroupBox* GroupBox5 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button7 = nullptr;

signals:
    // The user closed the window: the program ends.
    void Closed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void PlaceAgainOnceFrameIsKnown();
    void CreateControls();
    void CreatePageControl();
    void CreateRunGroup();
    void CreateConstraintsGroup();
    void CreateStatsGroup();
    void CreateWordlistsGroup();
    void CreateHelpGroup();
    void SetTabOrders();
    void ConnectHandlers();

    void PlaceWindow();
    void LoadDefaultWordlists();
    void LoadWordlistFromButton(int slotNumber);
    void SetWordlistLabel(int slotNumber, std::int32_t count);
    corvantis::FileOpenDialogSettings TextFileDialogSettings(const char* title) const;

    corvantis::IFileOpenDialog& m_fileOpenDialog;
    corvantis::IMessageBox& m_messageBox;
    corvantis::IShellOpener& m_shellOpener;
    const corvantis::IScreen& m_screen;
    QString m_programFolder;
    std::vector<std::filesystem::path> m_configFolders;
    TForm3* m_aboutForm = nullptr;
    std::int64_t m_memoCapacity;
    // The window system tells the frame only once the window is mapped;
    // until then the placement counted no frame.
    bool m_placedWithoutFrame = false;
    bool m_shownBefore = false;
};
