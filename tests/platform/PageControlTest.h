/*
 * Declares the page control's Qt Test slots; each _data slot feeds table rows to the slot sharing
 * its name.
 */
#pragma once
#include <QObject>

class PageControlTest final : public QObject {
    Q_OBJECT
private slots:
    void wrapTabRows_data();
    void wrapTabRows();
    void tabsWrapIntoJustifiedRowsWhenTheyDoNotFit_data();
    void tabsWrapIntoJustifiedRowsWhenTheyDoNotFit();
    void activeTabsRowMovesNextToThePage();
    void pagesFillTheDisplayAreaAlsoWhileHidden();
    void clickAndArrowKeysChangeThePage();
};
