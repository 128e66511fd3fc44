/*
 * Tests the tray icon alone and inside the main window: its busy animation, stepped by a ticker
 * the test fires by hand, at most one icon and none without a notification area, the stand-by
 * round trip between window and icon, and how run feedback signals reach the icon and the status
 * panels. The boolean given to TrayIcon and GuiFixture says whether a notification area exists,
 * and the window tests answer questions through the fixture's scripted dialogs.
 */
#include "GuiFixture.h"
#include "JobTexts.h"
#include "core/text/Texts.h"
#include "gui/main/MainActions.h"
#include "gui/main/MainWindow.h"
#include "gui/main/RunStatusBar.h"
#include "gui/main/TrayIcon.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace mirtavel;
using namespace mirtavel::gui;

class TestTrayIcon : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setDefaultLang(kEnglish); }

    void busyAnimationCyclesFourFrames()
    {
        ManualTickers tickers;
        QMenu menu;
        TrayIcon tray(true, &menu, tickers.factory());
        // tickers.last finds the ticker made with the frame interval, so the test can step frames
        // itself.
        ManualTicker* ticker = tickers.last(TrayIcon::kFrameMs);
        QVERIFY(!ticker->fire()); // still at rest

        tray.Trabalhando(true);
        QCOMPARE(tray.picture(), -1); // nothing changes before the first tick
        QList<int> frames;
        // From frame 0, five ticks step to 1, 2 and 3, wrap to 0 and reach 1 again: four frames in
        // a cycle.
        for (int i = 0; i < 5; ++i) {
            ticker->fire();
            frames << tray.picture();
        }
        QCOMPARE(frames, QList<int>({1, 2, 3, 0, 1}));

        // Set while busy, the compressing picture, number 5, shows at once; stopping the animation
        // then brings back the idle picture.
        tray.TrocaIcon(TrayIcon::kCompressingPicture);
        QCOMPARE(tray.picture(), 5);
        tray.Trabalhando(false);
        QVERIFY(!tray.isAnimating());
        QCOMPARE(tray.picture(), TrayIcon::kIdlePicture);
        // The frame number is not reset between runs.
        tray.Trabalhando(true);
        // The last frame shown was 1, so this first tick of the new run shows 2.
        ticker->fire();
        QCOMPARE(tray.picture(), 2);
    }

    void oneIconAtMostAndOnlyWithANotificationArea()
    {
        ManualTickers tickers;
        QMenu menu;
        TrayIcon tray(true, &menu, tickers.factory());
        tray.PoeIcon(QStringLiteral("Automatic BackUp"));
        tray.TrocaIcon(TrayIcon::kIdlePicture);
        // A second PoeIcon while one is shown adds nothing and keeps the first tool tip.
        tray.PoeIcon(QStringLiteral("Other"));
        QVERIFY(tray.isPresent());
        QCOMPARE(tray.toolTip(), QStringLiteral("Automatic BackUp"));
        tray.TiraIcon();
        // After TiraIcon, PoeIcon adds a new icon carrying the new tool tip.
        tray.PoeIcon(QStringLiteral("Again"));
        QCOMPARE(tray.picture(), -1); // added again with the program picture
        QCOMPARE(tray.toolTip(), QStringLiteral("Again"));

        TrayIcon none(false, &menu, tickers.factory());
        none.PoeIcon(QStringLiteral("Automatic BackUp"));
        QVERIFY(!none.isPresent());
    }

    void standByAndBack()
    {
        GuiFixture f;
        f.chooseLanguage(kEnglish);
        MainWindow window(f.services);
        window.startUp();
        QVERIFY(window.isVisible());

        // Stand-by hides the window and leaves only the icon.
        window.actions().standBy->trigger();
        QVERIFY(!window.isVisible());
        QVERIFY(window.tray().isPresent());
        // A double-click brings the window back and keeps the icon, twice over.
        emit window.tray().doubleClicked();
        emit window.tray().doubleClicked();
        QVERIFY(window.isVisible());
        QVERIFY(window.tray().isPresent());
        window.actions().standBy->trigger();
        QVERIFY(!window.isVisible());
        // Open removes the icon.
        window.actions().open->trigger();
        QVERIFY(window.isVisible());
        QVERIFY(!window.tray().isPresent());
        // End from the pop-up, answered No: everything stays.
        window.actions().standBy->trigger();
        // No is queued before the exit, so the one question asked is refused; the icon stays and
        // the pop-up menu still starts with Open.
        f.dialogs.answers.push_back(QMessageBox::No);
        window.actions().popupExit->trigger();
        QVERIFY(window.tray().isPresent());
        QCOMPARE(f.dialogs.asked.size(), std::size_t(1));
        QCOMPARE(window.actions().popupMenu->actions().first()->text(), QStringLiteral("&Open"));
    }

    void standByWithoutANotificationAreaKeepsTheWindow()
    {
        GuiFixture f(false);
        f.chooseLanguage(kEnglish);
        MainWindow window(f.services);
        window.startUp();
        window.actions().standBy->trigger();
        // With no area to hold an icon, stand-by leaves the window shown.
        QVERIFY(window.isVisible());
        QVERIFY(!window.tray().isPresent());
    }

    void busyFeedbackReachesTheWindow()
    {
        GuiFixture f;
        f.chooseLanguage(kEnglish);
        MainWindow window(f.services);
        window.startUp();
        GuiFeedback& feedback = f.runtime.feedback();
        // The job name goes first, so the progress text shown on busyChanged can name it.
        emit feedback.jobChanged(QStringLiteral("Docs"));
        emit feedback.busyChanged(true);
        QVERIFY(window.tray().isAnimating());
        QVERIFY(window.statusPanels().isShowingProgress());
        QCOMPARE(window.statusPanels().progressText(), QStringLiteral("Running Docs"));
        // The counts 3 and 10 show as files, and 3072 and 10240 bytes show as 3 KB and 10 KB.
        emit feedback.progressChanged(RunProgress{3, 3072, 10, 10240});
        QCOMPARE(window.statusPanels().progressText(),
                 QStringLiteral("Docs: 3 of 10 files, 3 KB of 10 KB"));
        emit feedback.pictureChanged(TrayIcon::kCompressingPicture);
        QCOMPARE(window.tray().picture(), 5);
        emit feedback.busyChanged(false);
        QVERIFY(!window.tray().isAnimating());
        QCOMPARE(window.tray().picture(), TrayIcon::kIdlePicture);
        QCOMPARE(window.statusPanels().statusText(), QStringLiteral("Ready."));
        QVERIFY(!window.statusPanels().isShowingProgress());
    }
};

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
