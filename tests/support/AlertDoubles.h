#pragma once

#include "core/alerts/MailTransport.h"
#include "core/alerts/ShutdownCountdown.h"
#include "core/platform/ProcessRunner.h"
#include "core/platform/ShutdownService.h"

#include <QByteArrayList>
#include <QList>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace mirtavel {

// Records every power request; never reaches the real machine.
class ShutdownDouble final : public ShutdownService
{
public:
    PowerRightAnswer right{PowerRight::Granted, QString()};
    PowerRequestAnswer local{true, QString()};
    PowerRequestAnswer remote{true, QString()};
    QList<int> powerOffs;
    QStringList remoteHosts;
    int rightChecks = 0;

    PowerRightAnswer powerOffRight() override
    {
        ++rightChecks;
        return right;
    }
    PowerRequestAnswer powerOff(int flags) override
    {
        powerOffs << flags;
        return local;
    }
    PowerRequestAnswer powerOffRemote(const QString& host) override
    {
        remoteHosts << host;
        return remote;
    }
};

// Ticks the countdown as a timer would, cancelling after `cancelAfter` ticks
// (never when negative); records what it saw.
class PromptDouble final : public ShutdownPrompt
{
public:
    int cancelAfter = -1;
    QList<int> countersAtStart;
    QList<int> progressShown;
    std::function<void()> onShow;

    void showCountdown(ShutdownCountdown& countdown) override
    {
        if (onShow)
            onShow();
        countersAtStart << countdown.counter();
        for (int ticks = 0; !countdown.ended(); ++ticks) {
            if (ticks == cancelAfter) {
                countdown.cancel();
                break;
            }
            if (countdown.tick())
                progressShown << countdown.progress();
        }
    }
};

// Keeps the messages that would have gone out.
class RecordingTransport final : public MailTransport
{
public:
    QByteArrayList messages;
    QString send(const SmtpRequest&, const QByteArray& message) override
    {
        messages << message;
        return QString();
    }
};

// A server that holds every message until the test lets it go, deaf to any
// stop asked meanwhile (a call that hangs): send() says it has begun, then
// waits for release() before it takes the message.
class HeldTransport final : public MailTransport
{
public:
    QString send(const SmtpRequest&, const QByteArray& message) override
    {
        std::unique_lock lock(m_mutex);
        ++m_begun;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released; });
        messages << message;
        return QString();
    }

    // Waits until `count` messages have begun; false after `timeout`.
    bool waitBegun(int count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_begun >= count; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    QByteArrayList taken()
    {
        std::lock_guard lock(m_mutex);
        return messages;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_begun = 0;
    bool m_released = false;
    QByteArrayList messages;
};

// Records the commands it is asked to run or start; starts none.
class RecordingRunner final : public ProcessRunner
{
public:
    QList<ProcessRequest> requests;
    int waited = 0; // requests run to their end; the others were only started
    bool isAvailable(const QString&) const override { return true; }
    ProcessOutcome run(const ProcessRequest& request) override
    {
        ++waited;
        requests << request;
        return {true, QString()};
    }
    ProcessOutcome start(const ProcessRequest& request) override
    {
        requests << request;
        return {true, QString()};
    }
};

} // namespace mirtavel
