/*
 * Drives the shutdown window and the language dialog with a hand-fired ticker instead of real
 * time. Each test builds the window from a ticker that ManualTickers' factory makes at a 1000 ms
 * interval and fetches that same ticker back with last(1000). It then fires the ticker a chosen
 * number of times and checks the progress bar, the caption, visibility, the stored language and
 * the ended signal. The data rows cover running out, cancelling at once or part way, OK, and
 * closing by the window's box.
 */
#include "ManualTicker.h"
#include "core/settings/LanguageSetting.h"
#include "core/settings/SettingsStore.h"
#include "core/text/Texts.h"
#include "gui/runtime/ShutdownWindow.h"
#include "gui/settings/LanguageDialog.h"

#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace mirtavel;
using namespace mirtavel::gui;

class TestCountdowns : public QObject
{
    Q_OBJECT

private slots:
    void shutdownWindow_data()
    {
        // Each row gives the ticks to fire, whether Cancel is clicked after them, the expected
        // PodeDesligar answer, and the bar value read before any cancel.
        QTest::addColumn<int>("ticks");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("podeDesligar");
        QTest::addColumn<int>("progress");
        // The bar's maximum is 15, so 15 ticks fill it while the countdown still runs. The 16th
        // tick ends it with PodeDesligar true, and the bar stays at 15.
        QTest::newRow("runs out on the 16th tick") << 16 << false << true << 15;
        QTest::newRow("15 ticks: still counting") << 15 << false << false << 15;
        QTest::newRow("cancelled at once") << 0 << true << false << 0;
        QTest::newRow("cancelled after 7") << 7 << true << false << 7;
    }
    void shutdownWindow()
    {
        QFETCH(int, ticks);
        QFETCH(bool, cancel);
        QFETCH(bool, podeDesligar);
        QFETCH(int, progress);
        setDefaultLang(kEnglish);
        ManualTickers tickers;
        // The factory is called with interval 1000 and last(1000) returns the ticker it made, so
        // each fire() stands for one second.
        ShutdownWindow window(tickers.factory()(1000));
        ManualTicker* ticker = tickers.last(1000);
        // The spy is attached before show(), so no ended emission can be missed.
        QSignalSpy ended(&window, &ShutdownWindow::ended);
        window.show();
        QCOMPARE(window.cancelButton()->text(), QStringLiteral("&Cancel"));
        QCOMPARE(window.progressBar()->maximum(), 15);
        for (int i = 0; i < ticks; ++i)
            ticker->fire();
        QCOMPARE(window.progressBar()->value(), progress);
        if (cancel)
            window.cancelButton()->click();
        QCOMPARE(window.countdown().PodeDesligar(), podeDesligar);
        // ended is emitted exactly once when the countdown has ended, and never while it is still
        // counting.
        QCOMPARE(ended.count(), window.countdown().ended() ? 1 : 0);
        QCOMPARE(window.isVisible(), !window.countdown().ended());
        // Nothing ticks once it has ended.
        QCOMPARE(ticker->fire(), !window.countdown().ended());
    }

    // After one tick, closing the window by its box counts as a cancel: the countdown ends, but
    // PodeDesligar stays false.
    void shutdownWindowClosedByItsBoxCancels()
    {
        ManualTickers tickers;
        ShutdownWindow window(tickers.factory()(1000));
        window.show();
        tickers.last(1000)->fire();
        window.close();
        QVERIFY(window.countdown().ended());
        QVERIFY(!window.countdown().PodeDesligar());
    }

    void languageDialog_data()
    {
        QTest::addColumn<bool>("portuguese");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("stored");
        // The last two columns are the expected defaultLang() as an int and the text stored under
        // the language key; an empty text means nothing is stored.
        QTest::newRow("OK at once") << false << 0 << true << 900 << "900";
        QTest::newRow("Portuguese and OK") << true << 3 << true << 0 << "0";
        QTest::newRow("Portuguese, then the time runs out") << true << 62 << false << 0 << "";
        QTest::newRow("English, then the time runs out") << false << 62 << false << 0 << "";
        QTest::newRow("Portuguese, closed by its box") << true << 5 << false << 0 << "";
        QTest::newRow("English, closed by its box") << false << 5 << false << 900 << "";
    }
    void languageDialog()
    {
        QFETCH(bool, portuguese);
        QFETCH(int, ticks);
        QFETCH(bool, ok);
        QFETCH(int, language);
        QFETCH(QString, stored);
        // The test starts with no language chosen, and showing the dialog alone makes English the
        // default, as checked below.
        setDefaultLang(kLanguageNotChosen);
        QTemporaryDir temp;
        SettingsStore store(temp.path());
        ManualTickers tickers;
        LanguageDialog dialog(store, tickers.factory()(1000));
        dialog.show();
        // The caption reads 61s before any tick and 60s after one, so 62 ticks run past zero and
        // close the dialog by themselves.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Language / Idioma 61s."));
        QCOMPARE(dialog.greeting(), QStringLiteral("Welcome !"));
        QCOMPARE(defaultLang(), kEnglish);
        if (portuguese) {
            dialog.portugueseButton()->click();
            QCOMPARE(dialog.greeting(), QStringLiteral("Bem vindo !"));
        }
        ManualTicker* ticker = tickers.last(1000);
        for (int i = 0; i < ticks; ++i)
            ticker->fire();
        if (ticks == 1)
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Language / Idioma 60s."));
        // With 62 ticks the dialog has already closed, so close() is only called on shorter runs
        // that do not end with OK.
        if (ok)
            dialog.okButton()->click();
        else if (ticks < 62)
            dialog.close();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(int(defaultLang()), language);
        // Only an OK click stores a language; running out or closing by the box leaves the store
        // without one.
        QCOMPARE(storedLanguage(store).has_value(), !stored.isEmpty());
        if (!stored.isEmpty())
            QCOMPARE(store.find(languageApplication(), languageSection(), languageKey()),
                     std::optional<QString>(stored));
        // However the dialog ends, its ticker is stopped.
        QVERIFY(!ticker->isRunning());
    }

    void languageCountdownInTheCaption()
    {
        QTemporaryDir temp;
        SettingsStore store(temp.path());
        ManualTickers tickers;
        LanguageDialog dialog(store, tickers.factory()(1000));
        dialog.show();
        ManualTicker* ticker = tickers.last(1000);
        ticker->fire();
        // 61 ticks bring the caption to 0s with the dialog still shown, and only the 62nd tick
        // closes it.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Language / Idioma 60s."));
        for (int i = 0; i < 60; ++i)
            ticker->fire();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Language / Idioma 0s."));
        QVERIFY(dialog.isVisible());
        ticker->fire();
        QVERIFY(!dialog.isVisible());
    }
};

QTEST_MAIN(TestCountdowns)
#include "tst_countdowns.moc"
