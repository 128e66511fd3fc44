#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

// Whole files in and out, for fixtures. Writing makes the missing folders.
inline bool writeTestFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

inline QByteArray readTestFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of a job file that a run does not own, each with its line end.
inline QList<QByteArray> linesNotOwned(const QByteArray& bytes)
{
    QList<QByteArray> kept;
    for (const QByteArray& line : bytes.split('\n')) {
        if (!line.startsWith("BIcon=") && !line.startsWith("Ultimo=") &&
            !line.startsWith("Proximo=") && !line.startsWith("Hora="))
            kept << line;
    }
    return kept;
}
