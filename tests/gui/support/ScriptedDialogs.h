/*
 * Each queue is consumed from the front, one entry per matching call, so a test queues answers in
 * the order the window asks. Every message box is logged in `asked` whether or not it was
 * answered. File and folder dialogs fall back to an empty string and password prompts to nullopt
 * when their queue is empty.
 */
#pragma once

#include "gui/widgets/Dialogs.h"

#include <QStringList>
#include <QTest>
#include <deque>
#include <vector>

// Answers a window's questions from queues the test fills, and records what was
// asked. Nothing here ever waits for a person: a question with no answer queued
// fails the running test with its text at once, is recorded in `unexpected`
// and is cancelled.
class ScriptedDialogs : public mirtavel::gui::Dialogs
{
public:
    struct Message
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
    };

    // Returned as given, even when the button is not among those the box offers.
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<QString> files;
    std::deque<QString> folders;
    std::deque<QString> saves;
    // A queued nullopt gives the same result as an unanswered prompt.
    std::deque<std::optional<QString>> passwords;

    std::vector<Message> asked;
    QStringList unexpected;
    // The folder each file or folder dialog started in, in the order asked.
    QStringList startFolders;

    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton) override
    {
        // Recorded before the queue is checked, so an unanswered box still shows up in `asked` and
        // `askedTexts()`.
        asked.push_back({icon, title, text, buttons});
        if (answers.empty()) {
            fail(QStringLiteral("message: ") + text);
            // Without an answer, the first offered of Cancel, then No, is chosen, else Ok; a
            // Yes|No box gets No, an Ok-only box gets Ok.
            return buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel
                   : buttons.testFlag(QMessageBox::No)   ? QMessageBox::No
                                                         : QMessageBox::Ok;
        }
        return take(answers);
    }
    QString openFile(QWidget*, const QString& caption, const QString& folder,
                     const QString&) override
    {
        // The start folder is logged before the answer is taken, so a failed ask still leaves it
        // in `startFolders`.
        startFolders << folder;
        return takeOr(files, QStringLiteral("open file: ") + caption);
    }
    QString chooseFolder(QWidget*, const QString& caption, const QString& folder) override
    {
        startFolders << folder;
        return takeOr(folders, QStringLiteral("choose folder: ") + caption);
    }
    QString saveFile(QWidget*, const QString& caption, const QString&, const QString&) override
    {
        return takeOr(saves, QStringLiteral("save file: ") + caption);
    }
    std::optional<QString> password(QWidget*, const QString& title, const QString&) override
    {
        if (passwords.empty()) {
            fail(QStringLiteral("password: ") + title);
            return std::nullopt;
        }
        return take(passwords);
    }

    QStringList askedTexts() const
    {
        QStringList texts;
        for (const Message& m : asked)
            texts << m.text;
        return texts;
    }

private:
    void fail(const QString& what)
    {
        unexpected << what;
        // Only the first unexpected question fails the test, because qFail may not be called
        // twice; later ones, and any outside a running test, are only recorded.
        if (QTest::runningTest() && !QTest::currentTestFailed())
            QTest::qFail(qPrintable(QStringLiteral("unexpected question, ") + what), __FILE__,
                         __LINE__);
    }
    // Callers check that the queue is not empty first; front() on an empty deque is undefined.
    template <typename T> static T take(std::deque<T>& queue)
    {
        T front = queue.front();
        queue.pop_front();
        return front;
    }
    QString takeOr(std::deque<QString>& queue, const QString& what)
    {
        if (queue.empty()) {
            fail(what);
            return QString();
        }
        return take(queue);
    }
};
