#pragma once

#include "AlertDoubles.h"
#include "FakeEditorPlatform.h"
#include "ManualTicker.h"
#include "PdfPrinterChoice.h"
#include "ScriptedDialogs.h"
#include "TestFiles.h"
#include "core/jobs/JobFile.h"
#include "core/platform/MountTable.h"
#include "core/settings/AutoStart.h"
#include "core/settings/LanguageSetting.h"
#include "core/settings/SettingsStore.h"
#include "gui/main/DesktopNotifier.h"
#include "gui/main/WindowServices.h"
#include "gui/runtime/GuiRuntime.h"
#include "gui/widgets/BackgroundTasks.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <utility>
#include <vector>

// Keeps the notifications instead of showing them.
class RecordingNotifier final : public mirtavel::gui::DesktopNotifier
{
public:
    std::vector<std::pair<QString, mirtavel::gui::RunNotice>> shown;
    void notify(const QString& nome, const mirtavel::gui::RunNotice& notice) override
    {
        shown.emplace_back(nome, notice);
    }
};

// What the windows receive from the run's feedback, in order: the signals
// come from the worker thread and arrive queued on the test's thread, as they
// reach the windows.
class FeedbackLog : public QObject
{
public:
    explicit FeedbackLog(mirtavel::gui::GuiFeedback& feedback)
    {
        using mirtavel::gui::GuiFeedback;
        connect(&feedback, &GuiFeedback::statusChanged, this,
                [this](const QString& text) { status << text; });
        connect(&feedback, &GuiFeedback::schedulerStateChanged, this,
                [this](const QString& text) { states << text; });
        connect(&feedback, &GuiFeedback::busyChanged, this, [this](bool on) { busy << on; });
        connect(&feedback, &GuiFeedback::jobChanged, this,
                [this](const QString& nome) { jobs << nome; });
        connect(&feedback, &GuiFeedback::gridChanged, this, [this] { ++grids; });
    }

    QStringList status;
    QStringList states;
    QList<bool> busy;
    QStringList jobs;
    int grids = 0;
};

// What a window needs, over a temporary program folder and settings folder:
// doubles for dialogs, timers, mail, processes, power requests and
// notifications, the real job files, settings store and runtime. The mount
// table says "/" is ext4 (and nothing is mounted below /media).
struct GuiFixture
{
    explicit GuiFixture(bool trayAvailable = true,
                        const QDateTime& now = QDateTime(QDate(2024, 3, 4), QTime(10, 0)),
                        std::shared_ptr<mirtavel::MailTransport> mail =
                            std::make_shared<mirtavel::RecordingTransport>())
        : clock(now), transport(std::move(mail))
    {
        QDir().mkpath(home);
        services.trayAvailable = trayAvailable;
        editorPlatform.documents = temp.filePath(QStringLiteral("Documents"));
        editorPlatform.home = temp.path();
    }

    // Stores the language choice, so start-up does not ask for it.
    void chooseLanguage(std::int16_t offset) { mirtavel::storeLanguage(settings, offset); }

    // Writes "<name>.mvj" in the program folder.
    bool writeJob(const QString& name, const QByteArray& text)
    {
        return writeTestFile(files.pathOf(name + QStringLiteral(".mvj")), text);
    }

    QTemporaryDir temp;
    QString home = temp.filePath(QStringLiteral("home"));
    QString config = temp.filePath(QStringLiteral("config"));
    mirtavel::FixedClock clock;
    mirtavel::FixedMountTable mounts{"22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"};
    std::shared_ptr<mirtavel::MailTransport> transport;
    mirtavel::RecordingRunner runner;
    mirtavel::ShutdownDouble shutdown;
    mirtavel::gui::RuntimeParts parts{home,      config, clock,    mounts,
                                      transport, runner, shutdown, QStringLiteral("thishost")};
    ManualTickers tickers;
    mirtavel::JobFiles files{home};
    mirtavel::SettingsStore settings{config};
    ScriptedDialogs dialogs;
    mirtavel::gui::BackgroundTasks tasks;
    mirtavel::gui::GuiRuntime runtime{parts, tickers.factory()};
    mirtavel::AutoStart autoStart{settings, temp.filePath(QStringLiteral("xdg-config"))};
    RecordingNotifier notifier;
    PdfPrinterChoice printers{temp.filePath(QStringLiteral("printed.pdf"))};
    FakeEditorPlatform editorPlatform;
    mirtavel::gui::WindowServices services{
        parts,
        files,
        settings,
        dialogs,
        tasks,
        runtime,
        autoStart,
        mirtavel::StartCommand{{QStringLiteral("/usr/bin/mirtavel")}},
        tickers.factory(),
        notifier,
        printers,
        true,
        editorPlatform};
};
