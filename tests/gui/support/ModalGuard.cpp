// Linked into every window test: a modal window left waiting for an answer
// that no test gives fails the test that opened it, naming the window, and is
// closed so that its exec() returns; the test ends instead of hanging until
// ctest's timeout.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// Far longer than any test takes to answer the windows it opens.
constexpr int kPatienceMs = 10000;
constexpr int kLookEveryMs = 250;

QString describe(QWidget* modal)
{
    QString what = QString::fromLatin1(modal->metaObject()->className()) + QStringLiteral(" \"") +
                   modal->windowTitle() + QLatin1Char('"');
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        what += QStringLiteral(": ") + box->text();
    return what;
}

void watchModalWindows()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return; // no windows
    auto* timer = new QTimer(QCoreApplication::instance());
    auto seen = std::make_shared<QPointer<QWidget>>();
    auto since = std::make_shared<QElapsedTimer>();
    QObject::connect(timer, &QTimer::timeout, timer, [seen, since] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != seen->data()) {
            *seen = modal;
            since->start();
            return;
        }
        if (!modal || since->elapsed() < kPatienceMs)
            return;
        const QString what = QStringLiteral("a modal window waited %1 s for an answer: %2")
                                 .arg(kPatienceMs / 1000)
                                 .arg(describe(modal));
        if (QTest::runningTest() && !QTest::currentTestFailed())
            QTest::qFail(qPrintable(what), __FILE__, __LINE__);
        else
            qWarning("%s", qPrintable(what));
        *seen = nullptr;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    timer->start(kLookEveryMs);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchModalWindows)
