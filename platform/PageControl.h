#pragma once
// A page control: tabs on top that wrap into several rows when they do not
// fit into one (QTabBar scrolls instead), and one page shown below them.
// As with a multi-line tab control, every row is stretched to the full
// width and the row holding the active tab is the one next to the page.
// Painting goes through the window's backing store, so it is
// double-buffered as every Qt widget is.

#include <QString>
#include <QWidget>
#include <vector>

class QStyleOptionTab;

namespace corvantis {

// A page of the control. Its client, if set, fills it completely.
class TTabSheet final : public QWidget {
    Q_OBJECT
public:
    explicit TTabSheet(QWidget* parent = nullptr);

    void SetClient(QWidget* client);
    QWidget* Client() const { return m_client; }
    // Gives the client the page's current size now.
    void FitClient();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_client = nullptr;
};

// Tabs into rows, left to right: a row takes tabs while their widths add up
// to at most availableWidth; a tab wider than that gets a row to itself.
// Each row lists its tabs' indices.
std::vector<std::vector<int>> WrapTabRows(const std::vector<int>& tabWidths, int availableWidth);

class TPageControl final : public QWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* parent = nullptr);

    // Takes the page as a child; the first page added becomes active.
    int AddPage(TTabSheet* page, const QString& caption);

    int PageCount() const { return static_cast<int>(m_tabs.size()); }
    TTabSheet* Page(int index) const;
    QString TabCaption(int index) const;

    int ActivePageIndex() const { return m_active; }
    TTabSheet* ActivePage() const;
    void SetActivePageIndex(int index);

    int TabRowCount() const { return static_cast<int>(m_rows.size()); }
    // The row (0 = first tabs) that a tab sits in, and its place now.
    int TabRow(int index) const;
    QRect TabRect(int index) const;
    // Where the pages lie, in the control's coordinates.
    QRect DisplayRect() const { return m_display; }
    int TabAt(const QPoint& pos) const;

    // Lays tabs and pages out for the current size at once. Qt delivers the
    // resize event of a hidden widget only when it is shown; callers that
    // read page sizes right after a resize call this first.
    void LayoutPages();

signals:
    void Change(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Tab {
        TTabSheet* page = nullptr;
        QString caption;
        QRect rect;
        int row = 0;
    };

    QSize TabSizeHint(int index) const;
    void InitTabOption(QStyleOptionTab& option, int index) const;
    void PlaceTabs();

    std::vector<Tab> m_tabs;
    std::vector<std::vector<int>> m_rows;
    int m_active = -1;
    int m_tabsHeight = 0;
    QRect m_pane;
    QRect m_display;
};

}  // namespace corvantis
