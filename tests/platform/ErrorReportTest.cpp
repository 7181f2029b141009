#include "tests/platform/ErrorReportTest.h"

#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

#include "base/Errors.h"
#include "platform/BusyCursor.h"
#include "platform/ErrorReport.h"
#include "platform/MessageBox.h"

namespace {

class RecordingMessageBox final : public corvantis::IMessageBox {
public:
    void ShowError(QWidget*, const QString& caption, const QString& text) override {
        if (fails) throw std::bad_alloc();
        shown << caption + QStringLiteral(": ") + text;
    }
    QStringList shown;
    bool fails = false;
};

struct ClickHandler {
    void FailFirstTime() {
        ++calls;
        if (calls == 1) throw corvantis::Error("first click failed");
        finished = true;
    }
    int calls = 0;
    bool finished = false;
};

// What `step` writes to stderr (file descriptor 2).
template <typename Step>
QByteArray StandardError(Step step) {
    QTemporaryFile capture;
    if (!capture.open()) return "<no capture file>";
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(capture.handle(), STDERR_FILENO);
    step();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    capture.seek(0);
    return capture.readAll();
}

}  // namespace

void ErrorReportTest::guardedClickIsReportedAndTheLoopGoesOn() {
    // The application is a plain QApplication: had the failure left the
    // handler, it would have passed through Qt's dispatch and ended the run.
    RecordingMessageBox box;
    ClickHandler handler;
    QPushButton button(QStringLiteral("Go"));
    button.resize(80, 25);
    QObject::connect(&button, &QPushButton::clicked, &button,
                     corvantis::Guarded(box, &handler, &ClickHandler::FailFirstTime));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(box.shown, QStringList{"Corvantis: first click failed."});
    QVERIFY(!handler.finished);
    // The button is not left pressed: the next click runs its handler.
    QVERIFY(!button.isDown());
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(handler.calls, 2);
    QVERIFY(handler.finished);
    QCOMPARE(box.shown.size(), 1);
}

void ErrorReportTest::reportText_data() {
    QTest::addColumn<QString>("thrown");  // an Error's message, or what else is thrown
    QTest::addColumn<QString>("shown");
    QTest::addRow("letter last") << "'abc' is not a valid integer value"
                                 << "'abc' is not a valid integer value.";
    QTest::addRow("digit last") << "I/O error 32"
                                << "I/O error 32.";
    QTest::addRow("already a full stop") << "Integer overflow."
                                         << "Integer overflow.";
    QTest::addRow("code below the full stop") << "Stop!"
                                              << "Stop!";
    QTest::addRow("empty") << ""
                           << "";
    QTest::addRow("non-ASCII kept") << QStringLiteral("caf\u00e9") << QStringLiteral("caf\u00e9.");
    // The core's one exception-to-text rule.
    QTest::addRow("failed allocation") << "<bad_alloc>"
                                       << "Out of memory.";
    QTest::addRow("no standard exception") << "<int>"
                                           << "Unknown error.";
}

void ErrorReportTest::reportText() {
    QFETCH(QString, thrown);
    QFETCH(QString, shown);
    RecordingMessageBox box;
    const bool finished = corvantis::RunReportingErrors(box, [&thrown] {
        if (thrown == "<bad_alloc>") throw std::bad_alloc();
        if (thrown == "<int>") throw 42;
        throw corvantis::Error(thrown.toStdString());
    });
    QVERIFY(!finished);
    QCOMPARE(box.shown, QStringList{"Corvantis: " + shown});
    QVERIFY(corvantis::RunReportingErrors(box, [] {}));
}

void ErrorReportTest::aFailingReportGoesToTheLog() {
    RecordingMessageBox box;
    box.fails = true;
    bool finished = true;
    const QByteArray logged = StandardError([&] {
        finished = corvantis::RunReportingErrors(box, [] { throw corvantis::Error("disk full"); });
    });
    QVERIFY(!finished);
    QCOMPARE(logged, QByteArray("Corvantis: an error could not be shown: disk full\n"));
}

void ErrorReportTest::busyCursorIsRestoredWhenAnErrorLeavesItsScope() {
    QVERIFY(QApplication::overrideCursor() == nullptr);
    try {
        const corvantis::BusyCursor busy;
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        throw std::runtime_error("load failed");
    } catch (const std::runtime_error&) {
    }
    QVERIFY(QApplication::overrideCursor() == nullptr);
}
