// The main window's controls at their design places, and the resize rule
// that fits the page control to the window. No layout managers: the left
// column never moves, and only FormResize changes the page control.

#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <vector>

#include "app/main.h"
#include "base/Errors.h"
#include "classify/ClassificationResult.h"
#include "platform/CheckBox.h"
#include "platform/ErrorReport.h"
#include "platform/GroupBox.h"
#include "platform/Label.h"
#include "platform/Memo.h"
#include "platform/PageControl.h"

namespace {

constexpr int kDesignClientWidth = 788;
constexpr int kDesignClientHeight = 937;
constexpr int kGroupBoxLeft = 2;
constexpr int kGroupBoxWidth = 193;

QFont WindowFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);  // pixels, never scaled to the screen's resolution
    return font;
}

QFont MemoFont() {
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(15);
    font.setFixedPitch(true);
    return font;
}

template <typename Control>
Control* Place(Control* control, const char* name, int left, int top, int width, int height) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

QGroupBox* MakeGroupBox(QWidget* parent, const char* name, const char* caption, int top,
                        int height) {
    auto* box = new corvantis::TGroupBox(QString::fromLatin1(caption), parent);
    return Place(box, name, kGroupBoxLeft, top, kGroupBoxWidth, height);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, int left, int top,
                        int width, int height) {
    // "&&" shows one "&" and gives no accelerator, as the captions mean it.
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setAutoDefault(false);
    return Place(button, name, left, top, width, height);
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const char* text, int left, int top,
                    int width, int height) {
    auto* edit = new QLineEdit(QString::fromLatin1(text), parent);
    return Place(edit, name, left, top, width, height);
}

corvantis::TLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, int left,
                             int top) {
    auto* label = new corvantis::TLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->SetCaption(QString::fromLatin1(caption));
    return label;
}

corvantis::TCheckBox* MakeCheckBox(QWidget* parent, const char* name, const char* caption,
                                   bool checked, bool wrap, int left, int top, int width,
                                   int height) {
    auto* box = new corvantis::TCheckBox(parent);
    box->setText(QString::fromLatin1(caption));
    box->setChecked(checked);
    box->SetWordWrap(wrap);
    return Place(box, name, left, top, width, height);
}

}  // namespace

void TForm1::CreateControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Corvantis v1.1"));
    setFont(WindowFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    resize(kDesignClientWidth, kDesignClientHeight);

    CreatePageControl();
    CreateStatsGroup();
    CreateWordlistsGroup();
    CreateConstraintsGroup();
    CreateRunGroup();
    CreateHelpGroup();
    SetTabOrders();
}

void TForm1::CreatePageControl() {
    PageControl1 = Place(new corvantis::TPageControl(this), "PageControl1", 198, 5, 555, 748);
    const auto addPage = [this](const char* sheetName, const char* memoName, const char* caption,
                                corvantis::TTabSheet*& sheet, corvantis::TMemo*& memo) {
        sheet = new corvantis::TTabSheet;
        sheet->setObjectName(QString::fromLatin1(sheetName));
        memo = new corvantis::TMemo;
        memo->setObjectName(QString::fromLatin1(memoName));
        memo->setFont(MemoFont());
        sheet->SetClient(memo);
        PageControl1->AddPage(sheet, QString::fromLatin1(caption));
    };
    addPage("TabSheet1", "Memo1", "All Domains", TabSheet1, Memo1);
    addPage("TabSheet2", "Memo2", "1 Word", TabSheet2, Memo2);
    addPage("TabSheet3", "Memo3", "2 Word", TabSheet3, Memo3);
    addPage("TabSheet6", "Memo6", "3 Word", TabSheet6, Memo6);
    addPage("TabSheet4", "Memo4", "2 Word with Hyphen", TabSheet4, Memo4);
    addPage("TabSheet7", "Memo7", "3 Word with Hyphen", TabSheet7, Memo7);
    addPage("TabSheet5", "Memo5", "Other", TabSheet5, Memo5);
    PageControl1->SetActivePageIndex(0);
}

void TForm1::CreateRunGroup() {
    GroupBox4 = MakeGroupBox(this, "GroupBox4", "Corvantis", 25, 112);
    Button3 = MakeButton(GroupBox4, "Button3", "Load && Process...", 13, 21, 166, 25);
    Button1 = MakeButton(GroupBox4, "Button1", "Process", 13, 52, 166, 25);
    CheckBox1 = MakeCheckBox(GroupBox4, "CheckBox1", "Sort output", true, false, 14, 86, 165, 17);
}

void TForm1::CreateConstraintsGroup() {
    GroupBox3 = MakeGroupBox(this, "GroupBox3", "Constraints", 143, 290);
    QGroupBox* box = GroupBox3;
    Label6 = MakeLabel(box, "Label6", "Min word 1 length:", 13, 25);
    ebxMinWord1Length = MakeEdit(box, "ebxMinWord1Length", "1", 127, 22, 26, 24);
    Label7 = MakeLabel(box, "Label7", "Max word 1 length:", 13, 55);
    ebxMaxWord1Length = MakeEdit(box, "ebxMaxWord1Length", "30", 127, 52, 26, 24);
    Label8 = MakeLabel(box, "Label8", "Min word 2 length:", 13, 85);
    ebxMinWord2Length = MakeEdit(box, "ebxMinWord2Length", "1", 127, 82, 26, 24);
    Label9 = MakeLabel(box, "Label9", "Max word 2 length:", 13, 115);
    ebxMaxWord2Length = MakeEdit(box, "ebxMaxWord2Length", "30", 127, 112, 26, 24);
    Label16 = MakeLabel(box, "Label16", "Min word 3 length:", 13, 146);
    ebxMinWord3Length = MakeEdit(box, "ebxMinWord3Length", "1", 127, 142, 26, 24);
    Label17 = MakeLabel(box, "Label17", "Max word 3 length:", 13, 176);
    ebxMaxWord3Length = MakeEdit(box, "ebxMaxWord3Length", "30", 127, 172, 26, 24);
    Label12 = MakeLabel(box, "Label12", "Extension (TLD):", 26, 206);
    ebxExtension = MakeEdit(box, "ebxExtension", "", 127, 202, 54, 24);
    CheckBox2 =
        MakeCheckBox(box, "CheckBox2", "Word 2 from Wordlist2", false, true, 13, 229, 169, 33);
    CheckBox3 =
        MakeCheckBox(box, "CheckBox3", "Word 3 from Wordlist3", false, true, 13, 256, 169, 28);
}

void TForm1::CreateStatsGroup() {
    GroupBox1 = MakeGroupBox(this, "GroupBox1", "Stats", 439, 176);
    const auto texts = corvantis::InitialStatisticsLabelTexts();
    const auto label = [this, &texts](const char* name, std::size_t text, int left, int top) {
        auto* made = MakeLabel(GroupBox1, name, "", left, top);
        made->SetCaption(QString::fromStdString(texts[text]));
        return made;
    };
    Label10 = label("Label10", 0, 13, 18);
    Label1 = label("Label1", 1, 54, 40);
    Label2 = label("Label2", 2, 54, 62);
    Label14 = label("Label14", 3, 54, 84);
    Label3 = label("Label3", 4, 24, 106);
    Label15 = label("Label15", 5, 24, 128);
    Label11 = label("Label11", 6, 62, 150);
}

void TForm1::CreateWordlistsGroup() {
    GroupBox2 = MakeGroupBox(this, "GroupBox2", "Wordlists", 621, 190);
    Button4 = MakeButton(GroupBox2, "Button4", "Load Wordlist1...", 13, 23, 132, 25);
    Button5 = MakeButton(GroupBox2, "Button5", "Load Wordlist2...", 13, 54, 132, 25);
    Button2 = MakeButton(GroupBox2, "Button2", "Load Wordlist3...", 14, 85, 132, 25);
    Label4 = MakeLabel(GroupBox2, "Label4", "Wordlist1: 0 words", 14, 120);
    Label5 = MakeLabel(GroupBox2, "Label5", "Wordlist2: 0 words", 14, 142);
    Label13 = MakeLabel(GroupBox2, "Label13", "Wordlist3: 0 words", 14, 164);
}

void TForm1::CreateHelpGroup() {
    GroupBox5 = MakeGroupBox(this, "GroupBox5", "", 817, 63);
    Button6 = MakeButton(GroupBox5, "Button6", "Help", 12, 21, 75, 25);
    Button7 = MakeButton(GroupBox5, "Button7", "About", 106, 21, 75, 25);
}

void TForm1::SetTabOrders() {
    // Window level: PageControl1, then the groups "Stats" (nothing to
    // focus), "Wordlists", "Constraints", "Corvantis" and the Help box; inside
    // each group its controls by their tab orders.
    const std::vector<QWidget*> chain = {
        PageControl1,
        Memo1,
        Memo2,
        Memo3,
        Memo6,
        Memo4,
        Memo7,
        Memo5,  // only the active page's takes part
        Button4,
        Button5,
        Button2,
        ebxMinWord1Length,
        ebxMaxWord1Length,
        ebxMinWord2Length,
        ebxMaxWord2Length,
        CheckBox2,
        ebxExtension,
        CheckBox3,
        ebxMinWord3Length,
        ebxMaxWord3Length,
        Button3,
        Button1,
        CheckBox1,
        Button6,
        Button7,
    };
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) setTabOrder(chain[i], chain[i + 1]);
}

void TForm1::ConnectHandlers() {
    // Through Guarded: a handler's failure is reported before it can reach
    // Qt's event dispatch.
    const auto connectClick = [this](QPushButton* button, void (TForm1::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                corvantis::Guarded(m_messageBox, this, handler));
    };
    connectClick(Button1, &TForm1::Button1Click);
    connectClick(Button2, &TForm1::Button2Click);
    connectClick(Button3, &TForm1::Button3Click);
    connectClick(Button4, &TForm1::Button4Click);
    connectClick(Button5, &TForm1::Button5Click);
    connectClick(Button6, &TForm1::Button6Click);
    connectClick(Button7, &TForm1::Button7Click);
}

void TForm1::FormResize() {
    using corvantis::CheckedAdd;
    using corvantis::CheckedSub;
    PageControl1->resize(PageControl1->width(), CheckedSub(height(), 12));
    PageControl1->resize(CheckedSub(CheckedSub(width(), PageControl1->x()), 2),
                         PageControl1->height());
    PageControl1->LayoutPages();

    corvantis::TextRect rect = Memo1->ClientRect();
    rect.left = CheckedAdd(rect.left, 1);
    rect.right = CheckedSub(rect.right, 4);
    for (corvantis::TMemo* memo : {Memo1, Memo2, Memo3, Memo4, Memo5, Memo6, Memo7})
        memo->SetFormattingRect(rect);
}
