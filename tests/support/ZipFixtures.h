#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QTest>
#include <sys/stat.h>
#include <zip.h>

// Writes an archive with libzip directly, as another program could have made
// it: entries with any names, and links (a Unix link entry holds its target).
inline void makeForeignArchive(const QString& path,
                               const QList<QPair<QByteArray, QByteArray>>& entries,
                               const QList<QPair<QByteArray, QByteArray>>& links = {})
{
    int error = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(archive);
    for (const auto& [name, data] : entries) {
        zip_source_t* source =
            zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        QVERIFY(zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_RAW) >= 0);
    }
    for (const auto& [linkName, linkTarget] : links) {
        zip_source_t* source =
            zip_source_buffer(archive, linkTarget.constData(), zip_uint64_t(linkTarget.size()), 0);
        const zip_int64_t index = zip_file_add(archive, linkName.constData(), source, 0);
        QVERIFY(index >= 0);
        QVERIFY(zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                 zip_uint32_t(S_IFLNK | 0777) << 16) == 0);
    }
    QCOMPARE(zip_close(archive), 0);
}
