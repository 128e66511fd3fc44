#pragma once

#include "AlertDoubles.h"
#include "RecordingFeedback.h"
#include "core/alerts/AlertSettings.h"
#include "core/alerts/SendMail.h"
#include "core/alerts/ShutdownAfterBackup.h"
#include "core/jobs/JobFile.h"
#include "core/log/LogMe.h"
#include "core/platform/MountTable.h"
#include "core/schedule/RunSequence.h"
#include "core/schedule/Scheduler.h"
#include "core/settings/SettingsStore.h"

#include <QTemporaryDir>

namespace mirtavel {

// A program folder in a temporary folder and every part a run talks to, with
// doubles for whatever would leave the machine: alerts are recorded, the
// shutdown never reaches the system, the mount table says "/" is ext4.
struct RunFixture
{
    explicit RunFixture(const QDateTime& now) : clock(now) {}

    QTemporaryDir temp;
    QString home = temp.filePath(QStringLiteral("home"));
    FixedClock clock;
    JobFiles files{home};
    LogMe log{home, clock};
    RecordingFeedback feedback;
    FixedMountTable mounts{"22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"};
    SettingsStore store{temp.filePath(QStringLiteral("config"))};
    AlertSettings alertSettings{store, QStringLiteral("Automatic BackUp")};
    RecordingTransport transport;
    RecordingRunner runner;
    SendMail alerts{alertSettings, transport, runner, clock, QStringLiteral("thishost")};
    ShutdownDouble shutdownService;
    PromptDouble prompt;
    ShutdownAfterBackup shutdown{shutdownService, prompt, log, QStringLiteral("mirtavel")};
    RunSequence runs{RunServices{files, log, feedback, clock, mounts, alerts, shutdown}};
    Scheduler scheduler{files, log, feedback, runs, clock};
};

} // namespace mirtavel
