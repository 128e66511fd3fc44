/*
 * Checks whether a text can serve as the name of a job file or log, and derives a job's name from
 * its file name. The private fileNameProblem applies the shared rules, and jobNameProblem and
 * jobFileNameProblem differ only in the byte limit they pass. nomeMismatchText compares a job's
 * Nome against the name jobNameOfFile gives its file.
 */
#include "core/jobs/JobName.h"

#include "core/text/QuotedValue.h"

#include <QFile>
#include <QFileInfo>

namespace mirtavel {

namespace {

// Room for the longest extension the program appends (".mvj", ".LOG").
constexpr qsizetype kMaxBaseNameBytes = 255 - 4;

// The first problem found is returned, so an empty name reports emptiness and not a too-long or
// dotted name.
QString fileNameProblem(const QString& name, qsizetype maxBytes)
{
    if (name.isEmpty())
        return QStringLiteral("the name is empty");
    if (QString problem = leavesFolderProblem(name); !problem.isEmpty())
        return problem;
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("%1 begins with a dot").arg(quotedValue(name));
    // Measured in encoded bytes, not characters: 130 characters of two bytes each make 260 bytes
    // and fail the 255 limit.
    if (QFile::encodeName(name).size() > maxBytes)
        return QStringLiteral("the name is longer than a file name may be");
    return QString();
}

} // namespace

QString leavesFolderProblem(const QString& name)
{
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("%1 is not a file name").arg(quotedValue(name));
    // "." and ".." hold no separator, so they are caught above, before this per-character scan.
    for (const QChar ch : name) {
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\'))
            return QStringLiteral("%1 holds the folder separator \"%2\"")
                .arg(quotedValue(name), QString(ch));
        if (ch.category() == QChar::Other_Control)
            return QStringLiteral("%1 holds a control character").arg(quotedValue(name));
    }
    return QString();
}

QString jobNameProblem(const QString& name)
{
    // 255 less the four bytes of ".mvj" or ".LOG", so a name that passes here still fits once
    // either is appended.
    return fileNameProblem(name, kMaxBaseNameBytes);
}

QString jobFileNameProblem(const QString& fileName)
{
    return fileNameProblem(fileName, 255);
}

QString jobNameOfFile(const QString& fileName)
{
    // completeBaseName drops only the last suffix: "a.b.mvj" gives "a.b".
    return QFileInfo(fileName).completeBaseName();
}

QString nomeMismatchText(const QString& nome, const QString& fileName)
{
    const QString name = jobNameOfFile(fileName);
    if (nome == name)
        return QString();
    return QStringLiteral("its Nome %1 is not the name of its file %2: the job goes by %3, its "
                          "runs are recorded in %2 and logged in %4")
        .arg(quotedValue(nome), fileName, name, name + QStringLiteral(".LOG"));
}

} // namespace mirtavel
