/*
 * Checks that an exception thrown during Qt event handling goes to the handler installed on
 * TApplication, and that the event loop keeps running. init installs a handler that stores each
 * std::exception's message in g_reported, and cleanup removes it, so each test starts with an
 * empty record. The tests cover a posted event, a button's clicked slot, and BusyCursor restoring
 * the cursor while an exception unwinds.
 */
#include "ApplicationTest.h"

#include "Application.h"
#include "BusyCursor.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_reported;

class ThrowingObject final : public QObject {
public:
    // A User event throws. A User + 1 event only counts, so a count of one shows that the loop
    // went on after the throw.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("event failed");
        if (e->type() == QEvent::User + 1) ++handled;
        return QObject::event(e);
    }
    int handled = 0;
};

}  // namespace

void ApplicationTest::init() {
    g_reported.clear();
    corvantis::TApplication::Instance()->SetExceptionHandler([](std::exception_ptr error) {
        try {
            // Rethrowing is how the std::exception_ptr is inspected. Only std::exception types are
            // caught and recorded.
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            g_reported.emplace_back(e.what());
        }
    });
}

// An empty handler stops later tests from writing to g_reported.
void ApplicationTest::cleanup() { corvantis::TApplication::Instance()->SetExceptionHandler({}); }

void ApplicationTest::handlerErrorIsReportedAndTheLoopGoesOn() {
    ThrowingObject object;
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&object, new QEvent(QEvent::Type(QEvent::User + 1)));
    QCoreApplication::processEvents();
    QCOMPARE(g_reported, std::vector<std::string>{"event failed"});
    QCOMPARE(object.handled, 1);
}

void ApplicationTest::clickHandlerErrorStopsTheHandlerOnly() {
    QPushButton button(QStringLiteral("Go"));
    button.resize(80, 25);
    bool afterThrow = false;
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++clicks;
        if (clicks == 1) throw std::runtime_error("first click failed");
        afterThrow = true;
    });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(g_reported, std::vector<std::string>{"first click failed"});
    QVERIFY(!afterThrow);
    // The button is not left pressed: the next click runs its handler.
    QVERIFY(!button.isDown());
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 2);
    QVERIFY(afterThrow);
}

void ApplicationTest::busyCursorIsRestoredWhenAnErrorLeavesItsScope() {
    // Precondition: no cursor override is active before BusyCursor sets one.
    QVERIFY(QApplication::overrideCursor() == nullptr);
    try {
        const corvantis::BusyCursor busy;
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        throw std::runtime_error("load failed");
    } catch (const std::runtime_error&) {
    }
    QVERIFY(QApplication::overrideCursor() == nullptr);
}
