#pragma once

#include "core/platform/ProcessRunner.h"

#include <QString>

namespace mirtavel {

// The local-network message that stands for NET SEND.
//
// "*" or this computer's name: the text goes to every terminal of this
// computer (wall, the text on its standard input) and, when notify-send is
// installed, to the desktop as a notification.
// Another computer name: the text goes to every terminal of that computer
// through ssh with key login only (BatchMode), running "wall" there with the
// text on its standard input, so no shell on either side reads the text as a
// command. The name must be a valid host name.
class NetworkMessage
{
public:
    NetworkMessage(ProcessRunner& runner, QString thisComputer, QString title);

    enum class Wait
    {
        No,  // start the programs and go on: an alert never holds a run up
        Yes, // wait for their end, to report how they ended
    };

    // An empty text when every program started (and, waited for, ended well),
    // else what failed.
    QString send(const QString& target, const QString& message, Wait wait = Wait::Yes);

    // The programs that a message to the target starts, in order.
    QList<ProcessRequest> requestsFor(const QString& target, const QString& message) const;

private:
    bool isThisComputer(const QString& target) const;

    ProcessRunner& m_runner;
    QString m_thisComputer;
    QString m_title;
};

} // namespace mirtavel
