#pragma once

#include "FakeEditorPlatform.h"
#include "ScriptedDialogs.h"
#include "core/jobs/JobFile.h"
#include "core/platform/Clock.h"
#include "core/text/Texts.h"
#include "gui/editor/FrmBackUp.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A program folder, answered dialogs, a fixed clock and a fake computer for the
// job editor. Each test makes a fresh one.
struct EditorFixture
{
    QTemporaryDir folder;
    mirtavel::JobFiles files{folder.path()};
    ScriptedDialogs dialogs;
    mirtavel::FixedClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 15, 30))};
    FakeEditorPlatform platform;

    mirtavel::gui::EditorServices services() { return {files, dialogs, clock, platform}; }

    // The editor as the main window opens it, shown.
    std::unique_ptr<mirtavel::gui::FrmBackUp> open(const QString& nomeEdit = QString())
    {
        auto editor = std::make_unique<mirtavel::gui::FrmBackUp>(nomeEdit, services());
        editor->show();
        return editor;
    }

    mirtavel::BackUpJob read(const QString& name) const
    {
        const auto result = files.ReadBK(name + QStringLiteral(".mvj"));
        if (!result || result.missing)
            qWarning() << "no job" << name << result.error.message();
        return result.job.value_or(mirtavel::BackUpJob());
    }

    void write(const mirtavel::BackUpJob& job) const
    {
        if (const auto error = files.SaveBK(job.Nome, job))
            qWarning() << error->message();
    }

    // Queues an answer for each message box the next step shows.
    void expectMessages(int count)
    {
        for (int i = 0; i < count; ++i)
            dialogs.answers.push_back(QMessageBox::Ok);
    }
};

inline void click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}
