#pragma once

#include "core/platform/QuitDeadline.h"

#include <QObject>
#include <QSocketNotifier>
#include <memory>

// SIGTERM, SIGINT and SIGHUP (the session ending, a kill) reach the event
// loop as a signal, so the program ends through its window's closing steps;
// the notifier is heard in the nested loop of a modal dialog too. Whatever the
// program is doing, it ends within the quit deadline.
class QuitSignals final : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested();

private:
    void drain();

    mirtavel::QuitDeadline m_deadline;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
