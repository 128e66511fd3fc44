#include "core/engines/zip/ZipPrecompressor.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <zlib.h>

using namespace mirtavel;

namespace {

QByteArray inflateRaw(const QByteArray& deflated, qsizetype expectedSize)
{
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return {};
    QByteArray output(expectedSize + 1, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.constData()));
    stream.avail_in = uInt(deflated.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = uInt(output.size());
    const int result = inflate(&stream, Z_FINISH);
    output.truncate(qsizetype(stream.total_out));
    inflateEnd(&stream);
    return result == Z_STREAM_END ? output : QByteArray("not one closed stream");
}

} // namespace

class TestZipPrecompressor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QByteArray makeFile(const QString& name, int size, int seed)
    {
        QByteArray bytes;
        for (int i = 0; bytes.size() < size; ++i)
            bytes += QByteArray::number((i * 2654435761u + unsigned(seed)) % 100000) + ' ';
        bytes.truncate(size);
        QFile file(m_dir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return bytes;
    }

private slots:
    // A budget of one byte: the workers go on only while the writer waits.
    void piecesLaidEndToEndAreOneStream()
    {
        const QByteArray whole = makeFile(QStringLiteral("whole"), 30000, 1);
        const QByteArray cut = makeFile(QStringLiteral("cut"), 100000, 2);
        const QByteArray wholePath = QFile::encodeName(m_dir.filePath(QStringLiteral("whole")));
        const QByteArray cutPath = QFile::encodeName(m_dir.filePath(QStringLiteral("cut")));
        const QByteArray missingPath = QFile::encodeName(m_dir.filePath(QStringLiteral("missing")));
        std::vector<ZipPrecompressor::Piece> pieces = {
            {wholePath, 0, -1, true},   {cutPath, 0, 40000, false}, {cutPath, 40000, 40000, false},
            {cutPath, 80000, -1, true}, {missingPath, 0, -1, true},
        };
        ZipPrecompressor precompressor(pieces, {6, nullptr, 1});

        const ZipPrecompressor::Result& first = precompressor.wait(0);
        QCOMPARE(first.systemErrno, 0);
        QCOMPARE(first.size, 30000);
        QCOMPARE(inflateRaw(first.data, whole.size()), whole);
        QCOMPARE(first.crc,
                 std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(whole.constData()),
                                     uInt(whole.size()))));
        precompressor.release(0);

        QByteArray stream;
        std::uint32_t crc = 0;
        for (std::size_t slot = 1; slot <= 3; ++slot) {
            const ZipPrecompressor::Result& piece = precompressor.wait(slot);
            QCOMPARE(piece.systemErrno, 0);
            stream += piece.data;
            crc = slot == 1 ? piece.crc
                            : std::uint32_t(crc32_combine(crc, piece.crc, z_off_t(piece.size)));
            precompressor.release(slot);
        }
        QCOMPARE(inflateRaw(stream, cut.size()), cut);
        QCOMPARE(crc, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(cut.constData()),
                                          uInt(cut.size()))));

        QCOMPARE(precompressor.wait(4).systemErrno, ENOENT);
    }

    void stopsWithPiecesLeft()
    {
        makeFile(QStringLiteral("left"), 50000, 3);
        const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("left")));
        std::vector<ZipPrecompressor::Piece> pieces(40, ZipPrecompressor::Piece{path, 0, -1, true});
        ZipPrecompressor precompressor(pieces, {1, nullptr, 1});
        QCOMPARE(precompressor.wait(0).systemErrno, 0);
        // Leaving now must not wait for the other 39.
    }
};

QTEST_APPLESS_MAIN(TestZipPrecompressor)
#include "tst_zipprecompressor.moc"
