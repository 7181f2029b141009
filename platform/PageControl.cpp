/*
 * A tabbed page container that draws its tabs with the current style's tab elements instead of
 * using a tab bar widget. TTabSheet holds one client widget kept at the sheet's full size.
 * TPageControl owns the sheets, shows only the active one, and wraps tabs into several rows when
 * they do not fit the width. PlaceTabs computes each tab's row and rectangle, the framed pane and
 * the display area the sheets fill. LayoutPages runs it and resizes every sheet; it runs on add,
 * resize, font and style change. Clicks and the Left, Right, Home and End keys change the page
 * through SetActivePageIndex, which also moves the active row next to the pane and emits Change.
 */
#include "platform/PageControl.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <algorithm>

namespace corvantis {

TTabSheet::TTabSheet(QWidget* parent) : QWidget(parent) {}

// Reparents the client into the sheet and fits it at once; a null client is only recorded.
void TTabSheet::SetClient(QWidget* client) {
    m_client = client;
    if (m_client) {
        m_client->setParent(this);
        FitClient();
    }
}

void TTabSheet::FitClient() {
    if (m_client) m_client->setGeometry(rect());
}

void TTabSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitClient();
}

// Fills rows greedily in tab order: widths 50, 60 and 40 in 100 give rows {0} and {1, 2}, since 50
// + 60 passes 100 but 60 + 40 does not. A tab wider than the whole width gets a row to itself. No
// tabs give no rows.
std::vector<std::vector<int>> WrapTabRows(const std::vector<int>& tabWidths, int availableWidth) {
    std::vector<std::vector<int>> rows;
    int used = 0;
    for (int i = 0; i < static_cast<int>(tabWidths.size()); ++i) {
        const int w = tabWidths[i];
        if (rows.empty() || (used + w > availableWidth && !rows.back().empty())) {
            rows.emplace_back();
            used = 0;
        }
        rows.back().push_back(i);
        used += w;
    }
    return rows;
}

TPageControl::TPageControl(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

// The first page added becomes active and is shown; each later page starts hidden. Returns the new
// page's index.
int TPageControl::AddPage(TTabSheet* page, const QString& caption) {
    page->setParent(this);
    m_tabs.push_back({page, caption, {}, 0});
    const int index = PageCount() - 1;
    if (m_active < 0) {
        m_active = index;
        page->show();
    } else {
        page->hide();
    }
    LayoutPages();
    return index;
}

TTabSheet* TPageControl::Page(int index) const {
    return index >= 0 && index < PageCount() ? m_tabs[index].page : nullptr;
}

QString TPageControl::TabCaption(int index) const {
    return index >= 0 && index < PageCount() ? m_tabs[index].caption : QString();
}

TTabSheet* TPageControl::ActivePage() const { return Page(m_active); }

void TPageControl::SetActivePageIndex(int index) {
    // Out-of-range and current indices are ignored, so Left on the first tab or Right on the last
    // does nothing.
    if (index < 0 || index >= PageCount() || index == m_active) return;
    TTabSheet* old = ActivePage();
    const bool focusWasOnOldPage = old && old->isAncestorOf(QApplication::focusWidget());
    m_active = index;
    // The new page shows before the old one hides, so the focus has no
    // reason to leave the control on the way.
    m_tabs[index].page->show();
    // Focus that was inside the old page moves to the control itself before that page hides.
    if (focusWasOnOldPage) setFocus(Qt::OtherFocusReason);
    if (old) old->hide();
    // Rows are placed again because the active tab's row moves next to the pane.
    PlaceTabs();
    update();
    emit Change(index);
}

int TPageControl::TabRow(int index) const {
    return index >= 0 && index < PageCount() ? m_tabs[index].row : -1;
}

QRect TPageControl::TabRect(int index) const {
    return index >= 0 && index < PageCount() ? m_tabs[index].rect : QRect();
}

int TPageControl::TabAt(const QPoint& pos) const {
    // The active tab is painted over its neighbours, so it wins a shared edge.
    if (m_active >= 0 && m_tabs[m_active].rect.contains(pos)) return m_active;
    for (int i = 0; i < PageCount(); ++i)
        if (m_tabs[i].rect.contains(pos)) return i;
    return -1;
}

void TPageControl::InitTabOption(QStyleOptionTab& option, int index) const {
    option.initFrom(this);
    // Hover and focus flags copied from the control are cleared; only the active tab shows focus,
    // and only while the control has it.
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    option.shape = QTabBar::RoundedNorth;
    option.text = m_tabs[index].caption;
    option.rect = m_tabs[index].rect;
    option.documentMode = false;
    option.row = 0;
    if (index == m_active) {
        option.state |= QStyle::State_Selected;
        if (hasFocus()) option.state |= QStyle::State_HasFocus;
    }

    static const std::vector<int> kNoRow;
    // Before any rows are placed, every tab counts as the only one in its row.
    const std::vector<int>& row = m_rows.empty() ? kNoRow : m_rows[m_tabs[index].row];
    const int place = static_cast<int>(std::find(row.begin(), row.end(), index) - row.begin());
    const int last = static_cast<int>(row.size()) - 1;
    if (row.size() <= 1)
        option.position = QStyleOptionTab::OnlyOneTab;
    else if (place == 0)
        option.position = QStyleOptionTab::Beginning;
    else if (place == last)
        option.position = QStyleOptionTab::End;
    else
        option.position = QStyleOptionTab::Middle;

    option.selectedPosition = QStyleOptionTab::NotAdjacent;
    // Tells the style whether the selected tab sits next to this one, so the joins are drawn to
    // match.
    if (place > 0 && row[place - 1] == m_active)
        option.selectedPosition = QStyleOptionTab::PreviousIsSelected;
    else if (place < last && row[place + 1] == m_active)
        option.selectedPosition = QStyleOptionTab::NextIsSelected;
}

QSize TPageControl::TabSizeHint(int index) const {
    // The same measure that QTabBar takes for a text-only tab.
    QStyleOptionTab option;
    option.initFrom(this);
    option.shape = QTabBar::RoundedNorth;
    option.text = m_tabs[index].caption;
    const int hspace = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
    const int vspace = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
    const QFontMetrics metrics = fontMetrics();
    const QSize contents(metrics.size(Qt::TextShowMnemonic, option.text).width() + hspace,
                         metrics.height() + vspace);
    // The size comes from the style, which pads the text size to the tab's full extent.
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, contents, this);
}

void TPageControl::PlaceTabs() {
    std::vector<int> widths;
    // Every row takes the height of the tallest tab hint.
    int rowHeight = 0;
    for (int i = 0; i < PageCount(); ++i) {
        const QSize hint = TabSizeHint(i);
        widths.push_back(hint.width());
        rowHeight = std::max(rowHeight, hint.height());
    }
    m_rows = WrapTabRows(widths, width());
    const int rowCount = TabRowCount();
    int selectedRow = 0;
    for (int r = 0; r < rowCount; ++r)
        for (int i : m_rows[r]) {
            m_tabs[i].row = r;
            if (i == m_active) selectedRow = r;
        }

    for (int r = 0; r < rowCount; ++r) {
        // Rows turn like a drum: the active tab's row lies next to the page,
        // the rows after it above it, the rows before it on top.
        const int fromBottom = (r - selectedRow + rowCount) % rowCount;
        // With three rows and the active tab in row 1, row 1 lies at the bottom (top 2h), row 2 in
        // the middle (h) and row 0 on top (0).
        const int top = (rowCount - 1 - fromBottom) * rowHeight;
        const std::vector<int>& row = m_rows[r];
        int spare = 0;
        // With several rows, each row is stretched to the full width; a single row keeps its
        // natural widths.
        if (rowCount > 1) {
            int used = 0;
            for (int i : row) used += widths[i];
            spare = std::max(0, width() - used);
        }
        int x = 0;
        const int n = static_cast<int>(row.size());
        for (int k = 0; k < n; ++k) {
            const int i = row[k];
            // Spare width is spread one pixel at a time from the left: 10 px over three tabs gives
            // 4, 3 and 3.
            const int extra = spare / n + (k < spare % n ? 1 : 0);
            m_tabs[i].rect = QRect(x, top, widths[i] + extra, rowHeight);
            x += widths[i] + extra;
        }
    }
    m_tabsHeight = rowCount * rowHeight;

    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
    // The pane reaches up into the tab rows by the style's overlap, so the active tab joins the
    // frame.
    m_pane = QRect(0, m_tabsHeight - overlap, width(), height() - m_tabsHeight + overlap);
    const int inset = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) + 2;
    // Sheets fill the pane less the frame width plus 2 px on each side.
    m_display = m_pane.adjusted(inset, inset, -inset, -inset);
}

void TPageControl::LayoutPages() {
    PlaceTabs();
    // Every sheet, hidden or not, gets the display area, so a page is already sized when it is
    // shown.
    for (Tab& tab : m_tabs) {
        tab.page->setGeometry(m_display);
        tab.page->FitClient();
    }
    update();
}

void TPageControl::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);

    // The frame is drawn first, then the inactive tabs, and the active tab last, over its
    // neighbours.
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.rect = m_pane;
    frame.shape = QTabBar::RoundedNorth;
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    frame.tabBarSize = QSize(width(), m_tabsHeight);
    frame.tabBarRect = QRect(0, 0, width(), m_tabsHeight);
    frame.selectedTabRect = TabRect(m_active);
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);

    for (int i = 0; i < PageCount(); ++i) {
        if (i == m_active) continue;
        QStyleOptionTab option;
        InitTabOption(option, i);
        painter.drawControl(QStyle::CE_TabBarTab, option);
    }
    if (m_active >= 0) {
        QStyleOptionTab option;
        InitTabOption(option, m_active);
        painter.drawControl(QStyle::CE_TabBarTab, option);
    }
}

void TPageControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutPages();
}

void TPageControl::mousePressEvent(QMouseEvent* event) {
    // Other buttons go to the base class; a left press on no tab does nothing.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int index = TabAt(event->position().toPoint());
    if (index >= 0) SetActivePageIndex(index);
}

void TPageControl::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
            // Indices past either end are ignored by SetActivePageIndex, so the keys stop at the
            // first and last tab.
            SetActivePageIndex(m_active - 1);
            return;
        case Qt::Key_Right:
            SetActivePageIndex(m_active + 1);
            return;
        case Qt::Key_Home:
            SetActivePageIndex(0);
            return;
        case Qt::Key_End:
            SetActivePageIndex(PageCount() - 1);
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void TPageControl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();  // the active tab shows the focus
}

void TPageControl::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void TPageControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // New fonts or styles change tab sizes, so tabs and pages are placed again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) LayoutPages();
}

}  // namespace corvantis
