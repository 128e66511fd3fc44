/*
 * Writes entries to the job logs. SaveToLog counts each request and keeps the first error before
 * the log level is consulted, so the counts reflect what was asked for even when nothing is
 * written. It then finds the path through logPath and writes through append. append opens the file
 * for each call, puts the banner first when the file is new, then adds one stamped entry; both are
 * built by logBanner and logEntry. Write failures stay in m_writeFailure until resetCounts clears
 * them.
 */
#include "core/log/LogMe.h"

#include "core/jobs/JobName.h"
#include "core/text/TextCodec.h"
#include "core/text/Texts.h"

#include <QDir>
#include <QFile>

namespace mirtavel {

namespace {

constexpr int kDateTimeWidth = 28;

// Any type other than error or warning, out-of-range ones included, gets the third text.
int levelText(int logType)
{
    switch (logType) {
    case kLogError:
        return 241;
    case kLogWarning:
        return 242;
    default:
        return 243;
    }
}

} // namespace

QByteArray logBanner()
{
    constexpr int kWidth = 66;
    const QString stars(kWidth, QLatin1Char('*'));
    // The version this program is, right-aligned in the banner's last line.
    const QString mark = QStringLiteral(" MIRTAVEL v" MIRTAVEL_VERSION " ******");
    const QString text = stars + QLatin1String("\r\n") + QString(kWidth, QLatin1Char(' ')) +
                         QLatin1String("\r\n  ") + ResText(240) + QLatin1String("\r\n") + stars +
                         QLatin1String("\r\n") + mark.rightJustified(kWidth, QLatin1Char('*')) +
                         QLatin1String("\r\n\r\n\r\n");
    return encodeWindows1252(text);
}

QByteArray logEntry(const QDateTime& when, int logType, const QString& message)
{
    // The stamp is padded or cut to exactly 28 characters, so ">>>" always starts at the same
    // column, where LogReader splits the line.
    const QString stamp = when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    const QString text = QLatin1String("\r\n") +
                         stamp.leftJustified(kDateTimeWidth, QLatin1Char(' '), true) +
                         QLatin1String(">>>") + ResText(levelText(logType)) + QLatin1Char('>') +
                         message + QLatin1String("\r\n");
    return encodeWindows1252(text);
}

LogMe::LogMe(QString programFolder, const Clock& clock)
    : m_folder(std::move(programFolder)), m_clock(clock)
{}

int LogMe::askedCount(int logType) const
{
    // Index 0 of the four-slot array is never used; the check keeps any other value out of bounds.
    if (logType < kLogError || logType > kLogInformation)
        return 0;
    return m_asked[static_cast<std::size_t>(logType)];
}

QString LogMe::logPath(const QString& backUpName) const
{
    // An empty name passes this check and gives the file ".LOG".
    if (!leavesFolderProblem(backUpName).isEmpty())
        return QString();
    return QDir(m_folder).filePath(backUpName + QLatin1String(".LOG"));
}

bool LogMe::append(const QString& path, const QString& message, int logType)
{
    QFile file(path);
    // Checked before open, because opening for append creates the file.
    const bool isNew = !file.exists();
    // A log names the files of a backup: it is the user's alone from its
    // first byte. One that exists keeps the bits it has.
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Append,
                             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (written && isNew) {
        const QByteArray banner = logBanner();
        written = file.write(banner) == banner.size();
    }
    if (written) {
        const QByteArray entry = logEntry(m_clock.now(), logType, message);
        // The entry reaches the file only once flushed; a full disk says so there.
        written = file.write(entry) == entry.size() && file.flush();
    }
    if (!written)
        m_writeFailure = path + QLatin1String(": ") + file.errorString();
    return written;
}

bool LogMe::SaveToLog(const QString& message, const QString& backUpName, int logType,
                      int saveType) noexcept
{
    Q_UNUSED(saveType);
    // Types outside the range are not counted, yet they are still written at any level but 0.
    if (logType >= kLogError && logType <= kLogInformation)
        ++m_asked[static_cast<std::size_t>(logType)];
    // The method is noexcept, so a throwing string copy here would end the program; it is
    // swallowed instead.
    try {
        if (logType == kLogError && m_firstError.isEmpty())
            m_firstError = message;
    } catch (...) {
    }
    // Level 1 drops only information entries; errors and warnings still go through.
    if (LOGLevelAtual == 0 || (LOGLevelAtual == 1 && logType == kLogInformation))
        return false;
    try {
        const QString path = logPath(backUpName);
        return !path.isEmpty() && append(path, message, logType);
    } catch (...) {
        return false;
    }
}

bool LogMe::SaveRunSummary(const QString& message, const QString& backUpName) noexcept
{
    // Only level 0 stops a summary; unlike SaveToLog it counts nothing and records no error.
    if (LOGLevelAtual == 0)
        return false;
    try {
        const QString path = logPath(backUpName);
        return !path.isEmpty() && append(path, message, kLogInformation);
    } catch (...) {
        return false;
    }
}

} // namespace mirtavel
