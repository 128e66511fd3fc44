// Saves a job file again and again while a test writes a run back into it, and
// counts the saves it finds undone once the file settles:
// job_writer_helper ours|truncate|replace FILE ROUNDS.
// "ours" saves as the editor does; "truncate" rewrites the file in place in two
// pieces and "replace" renames a new file over it, as other programs do.
// After each save it waits until the run has written once more.
#include "core/jobs/JobFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace mirtavel;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray lineOf(const QByteArray& text, const QByteArray& key)
{
    const qsizetype start = text.indexOf("\r\n" + key + '=');
    if (start < 0)
        return QByteArray();
    return text.mid(start + 2, text.indexOf('\r', start + 2) - start - 2);
}

QByteArray comment(int round)
{
    return "Comentario=save " + QByteArray::number(round);
}

bool writeInPlace(const QString& path, const QByteArray& text)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC);
    if (fd < 0)
        return false;
    const qsizetype half = text.size() / 2;
    const bool ok = ::write(fd, text.constData(), half) == half &&
                    ::write(fd, text.constData() + half, text.size() - half) == text.size() - half;
    return ::close(fd) == 0 && ok;
}

bool writeBeside(const QString& path, const QByteArray& text)
{
    const QString temp = path + QStringLiteral(".new");
    QFile file(temp);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.flush() &&
           (file.close(), ::rename(QFile::encodeName(temp).constData(),
                                   QFile::encodeName(path).constData()) == 0);
}

void waitForRun(const QString& path, const QByteArray& ultimo)
{
    for (int spin = 0; spin < 50000 && lineOf(readAll(path), "Ultimo") == ultimo; ++spin)
        ::usleep(200);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    const QString mode = args.at(1);
    const QString path = args.at(2);
    const int rounds = args.at(3).toInt();
    const JobFiles files(QFileInfo(path).path());
    int lost = 0;
    int broken = 0;
    for (int round = 1; round <= rounds; ++round) {
        QByteArray text = readAll(path);
        // A run that finds a save arrived as it swapped its file in puts the save
        // back at once; one more write by the run shows the file settled.
        if (lineOf(text, "Comentario") != comment(round - 1)) {
            waitForRun(path, lineOf(text, "Ultimo"));
            text = readAll(path);
        }
        if (!text.contains("\r\nNome=Race\r\n") || !text.contains("\r\nDestino=/backup\r\n") ||
            !text.contains("\r\nLocal0=/data\r\n"))
            ++broken;
        if (lineOf(text, "Comentario") != comment(round - 1))
            ++lost;
        if (lineOf(text, "Comentario").isEmpty()) {
            ++broken;
            continue;
        }
        const QByteArray ultimo = lineOf(text, "Ultimo");
        QByteArray next = text;
        next.replace(lineOf(text, "Comentario"), comment(round));
        bool saved = false;
        if (mode == QLatin1String("ours")) {
            JobReadResult read = files.ReadBK(QFileInfo(path).fileName());
            if (read) {
                read.job->Comentario = QString::fromLatin1(comment(round).mid(11));
                saved = !files.SaveBK(read.job->Nome, *read.job);
            }
        } else if (mode == QLatin1String("truncate")) {
            saved = writeInPlace(path, next);
        } else {
            saved = writeBeside(path, next);
        }
        if (!saved)
            ++broken;
        // Let the run write once more before the next save.
        waitForRun(path, ultimo);
    }
    std::printf("lost %d broken %d\n", lost, broken);
    std::fflush(stdout);
    return 0;
}
