/*
 * Drives the terminal shutdown prompt with a pipe as its input and a string as its output. A typed
 * line or Ctrl+C cancels the countdown, while end of input or silence lets it run to zero and
 * allow the shutdown. init and cleanup set English and then clear the language, so each test sees
 * English texts and leaves no language chosen.
 */
#include "cli/terminal/TerminalShutdownPrompt.h"
#include "core/text/Texts.h"

#include <QTest>
#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>

using namespace mirtavel;
using namespace mirtavel::cli;
using namespace Qt::StringLiterals;

namespace {

// A pipe standing for standard input; a tick of 0 ms stands for a second, so
// nothing waits.
class Pipe
{
public:
    Pipe() { m_ok = ::pipe(m_fds) == 0; }
    ~Pipe()
    {
        closeWrite();
        ::close(m_fds[0]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool ok() const { return m_ok; }
    int readEnd() const { return m_fds[0]; }
    void write(const QByteArray& bytes)
    {
        QCOMPARE(::write(m_fds[1], bytes.data(), bytes.size()), bytes.size());
    }
    // Setting the end to -1 means a second call, or the destructor after a test has closed it,
    // closes nothing more.
    void closeWrite()
    {
        if (m_fds[1] >= 0)
            ::close(m_fds[1]);
        m_fds[1] = -1;
    }

private:
    int m_fds[2] = {-1, -1};
    bool m_ok = false;
};

} // namespace

class TestTerminalPrompt : public QObject
{
    Q_OBJECT

private slots:
    void init() { setDefaultLang(kEnglish); }
    void cleanup() { setDefaultLang(kLanguageNotChosen); }

    void cancelledByALine()
    {
        Pipe input;
        QVERIFY(input.ok());
        input.write("\n");
        QString shown;
        QTextStream out(&shown);
        // The empty line already waiting in the pipe is read during the first second and cancels
        // the countdown.
        TerminalShutdownPrompt prompt(out, false, input.readEnd(), 0);
        ShutdownCountdown countdown;
        prompt.showCountdown(countdown);
        QVERIFY(countdown.ended());
        QVERIFY(!countdown.PodeDesligar());
        QVERIFY(shown.startsWith(ResText(247) + u"\n"_s + ResText(286) +
                                 u"\n(Enter, Ctrl+C: Cancel)\n"_s));
    }

    void endOfInputDoesNotCancel_data()
    {
        QTest::addColumn<QByteArray>("typed");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("text without a line end") << QByteArray("abc");
    }
    void endOfInputDoesNotCancel()
    {
        QFETCH(QByteArray, typed);
        Pipe input;
        QVERIFY(input.ok());
        input.write(typed);
        // Closing the write end gives end of input, which must not count as a cancelling line,
        // even after "abc" with no line end.
        input.closeWrite();
        QString shown;
        QTextStream out(&shown);
        TerminalShutdownPrompt prompt(out, false, input.readEnd(), 0);
        ShutdownCountdown countdown;
        prompt.showCountdown(countdown);
        QVERIFY(countdown.PodeDesligar());
        // The bar has 15 places, one filled for each second gone: at 8 s, 15 − 8 = 7 are filled.
        QVERIFY(shown.contains(u"[...............] 15 s\n"_s));
        QVERIFY(shown.contains(u"[#######........]  8 s\n"_s));
        QVERIFY(shown.endsWith(u"[###############]  0 s\n"_s));
    }

    void quietInputRunsOut()
    {
        Pipe input; // open, nothing typed
        QVERIFY(input.ok());
        QString shown;
        QTextStream out(&shown);
        TerminalShutdownPrompt prompt(out, true, input.readEnd(), 0);
        ShutdownCountdown countdown;
        prompt.showCountdown(countdown);
        QVERIFY(countdown.PodeDesligar());
        // With true the line is redrawn after a carriage return each second, and 15 s down to 0 s
        // gives 16 frames.
        QCOMPARE(shown.count(QLatin1Char('\r')), 16); // one line redrawn in place
    }

    // Ctrl+C cancels at once, however long a second lasts.
    void cancelledByCtrlC()
    {
        struct sigaction ignore = {};
        struct sigaction saved = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGINT, &ignore, &saved); // a signal before the countdown is lost, not fatal
        Pipe input;
        QVERIFY(input.ok());
        QString shown;
        QTextStream out(&shown);
        // A tick of ten minutes means the test can end quickly only if Ctrl+C breaks into the
        // wait.
        TerminalShutdownPrompt prompt(out, false, input.readEnd(), 600000);
        ShutdownCountdown countdown;
        std::atomic<bool> done{false};
        const pthread_t prompting = pthread_self();
        // Sends SIGINT to the prompting thread every 20 ms until the countdown returns, so at
        // least one arrives after the prompt has taken over the signal.
        std::thread presser([&] {
            while (!done) {
                pthread_kill(prompting, SIGINT);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        prompt.showCountdown(countdown);
        done = true;
        presser.join();
        // Puts back the former SIGINT action so later tests are not left ignoring it.
        sigaction(SIGINT, &saved, nullptr);
        QVERIFY(countdown.ended());
        QVERIFY(!countdown.PodeDesligar());
        QCOMPARE(countdown.counter(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTerminalPrompt)
#include "tst_terminalprompt.moc"
