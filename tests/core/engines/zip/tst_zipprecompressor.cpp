/*
 * Tests ZipPrecompressor, which turns a list of file pieces into raw deflate data on worker
 * threads, with a CRC and a byte count for each piece. A test builds the Piece list and the
 * options, then calls wait(slot) for each slot in order, reads the Result, and calls
 * release(slot). The helpers inflate the joined data with zlib, join the per-piece CRCs with
 * crc32_combine, and cut files into pieces the way the writer does. The cases cover a one-byte
 * budget, stop(), threads that cannot start, a hook that throws, and files changed while they are
 * read; each case is judged by systemErrno, the changed flag and the inflated bytes.
 */
#include "core/engines/zip/WinZipAes.h"
#include "core/engines/zip/ZipPrecompressor.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <latch>
#include <sys/stat.h>
#include <system_error>
#include <zlib.h>

using namespace mirtavel;

namespace {

// Inflates a headerless deflate stream in one Z_FINISH call, into a buffer one byte larger than
// expectedSize. If init fails, it returns an empty array. If the call does not reach Z_STREAM_END,
// for example because the stream is not closed or inflates to more than the buffer holds, it
// returns a fixed text, so the caller's QCOMPARE fails.
QByteArray inflateRaw(const QByteArray& deflated, qsizetype expectedSize)
{
    z_stream stream{};
    // The negative window bits tell zlib to expect no zlib header or trailer, which matches how
    // the pieces are compared here.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return {};
    QByteArray output(expectedSize + 1, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.constData()));
    stream.avail_in = uInt(deflated.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = uInt(output.size());
    const int result = inflate(&stream, Z_FINISH);
    // Cutting to total_out makes a stream that ended early compare as shorter, not as padded with
    // uninitialized bytes.
    output.truncate(qsizetype(stream.total_out));
    inflateEnd(&stream);
    return result == Z_STREAM_END ? output : QByteArray("not one closed stream");
}

using Piece = ZipPrecompressor::Piece;
constexpr std::int64_t kPiece = 40000;

// A file cut as the writer cuts it, in pieces of kPiece bytes.
std::vector<Piece> piecesOf(const QByteArray& path, std::int64_t size)
{
    std::vector<Piece> pieces;
    // The offset == 0 test gives an empty file one piece of length 0, marked last. For size 100000
    // the offsets are 0, 40000 and 80000, and the last piece is 20000 bytes long. For 3 * kPiece +
    // 17 there are four pieces, and the last is 17 bytes long.
    for (std::int64_t offset = 0; offset == 0 || offset < size; offset += kPiece) {
        const bool last = offset + kPiece >= size;
        pieces.push_back({.nativePath = path,
                          .offset = offset,
                          .length = last ? size - offset : kPiece,
                          .last = last,
                          .expectedSize = size});
    }
    return pieces;
}

// What the precompressor made of one file's pieces, laid end to end.
struct Entry
{
    // Data of every piece in slot order, so a file cut in several pieces should inflate as one
    // stream.
    QByteArray data;
    std::int64_t size = 0;
    // CRC of the whole entry, built up piece by piece with crc32_combine.
    std::uint32_t crc = 0;
    bool changed = false;
    // The first non-zero errno among the pieces; later errors do not replace it.
    int systemErrno = 0;
};

// Waits for slots first to end - 1 in order and joins them into one Entry. Each Result is copied
// into the entry before release(slot), because the reference from wait() is not used after the
// release.
Entry collect(ZipPrecompressor& precompressor, std::size_t first, std::size_t end)
{
    Entry entry;
    for (std::size_t slot = first; slot < end; ++slot) {
        const ZipPrecompressor::Result& piece = precompressor.wait(slot);
        entry.systemErrno = entry.systemErrno ? entry.systemErrno : piece.systemErrno;
        entry.data += piece.data;
        // crc32_combine(a, b, lenB) gives the CRC of the bytes behind a followed by the bytes
        // behind b, so it needs only the later piece's size. The first slot's CRC is taken as it
        // is.
        entry.crc = slot == first
                        ? piece.crc
                        : std::uint32_t(crc32_combine(entry.crc, piece.crc, z_off_t(piece.size)));
        entry.size += piece.size;
        entry.changed = entry.changed || piece.changed;
        precompressor.release(slot);
    }
    return entry;
}

// Reference CRC of a whole buffer, computed with zlib's crc32 starting from 0, the same start the
// checks assume for the pieces.
std::uint32_t crcOf(const QByteArray& bytes)
{
    return std::uint32_t(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

// Starts threads until the one numbered `failing`, which fails as under a
// process limit.
ZipPrecompressor::ThreadStart failingAt(std::size_t failing)
{
    // The counter sits in a shared_ptr, so every copy of this function shares one count. Only the
    // start whose 0-based number equals `failing` throws EAGAIN as a system_error. Later starts
    // would go through, but the tests expect threads() to equal `failing`, so no further start is
    // made after the failure.
    return [failing, started = std::make_shared<std::size_t>(0)](std::function<void()> body) {
        if ((*started)++ == failing)
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    };
}

} // namespace

// m_dir lives for the whole run and is shared by every test function, so each test uses its own
// file names. Data rows that reuse a name overwrite the file.
class TestZipPrecompressor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // If the file cannot be opened, nothing is written and no error is raised; the later
    // comparisons then fail.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    // Builds text of decimal numbers and spaces from i and seed until it reaches size, then cuts
    // it to exactly size bytes. The same seed gives the same bytes, which are returned for
    // comparison.
    QByteArray makeFile(const QString& name, int size, int seed)
    {
        QByteArray bytes;
        for (int i = 0; bytes.size() < size; ++i)
            bytes += QByteArray::number((i * 2654435761u + unsigned(seed)) % 100000) + ' ';
        bytes.truncate(size);
        writeFile(m_dir.filePath(name), bytes);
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
        ZipPrecompressor precompressor(pieces, {.zlibLevel = 6, .budget = 1});

        // A single-piece file must inflate by itself as one closed stream, with its own size and
        // CRC.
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
        // The three pieces of "cut" are joined in slot order; only together do they inflate to the
        // file.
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

        // The missing file fails only its own slot, with ENOENT, after the earlier slots
        // succeeded.
        QCOMPARE(precompressor.wait(4).systemErrno, ENOENT);
    }

    // Workers are held after their first read until the stop; then each ends
    // with the piece in its hands, and the other pieces are never read. The
    // budget is no limit here: without the stop every piece would be read.
    void stopsWithPiecesLeft()
    {
        makeFile(QStringLiteral("left"), 50000, 3);
        const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("left")));
        // The first piece alone has its length told, so that it is never held.
        std::vector<Piece> pieces(40, Piece{path, 0, -1, true});
        pieces.front().length = 50000;
        std::atomic<int> read = 0;
        std::latch stopped(1);
        std::size_t threads = 0;
        {
            ZipPrecompressor precompressor(pieces, {.zlibLevel = 1,
                                                    .budget = std::int64_t(1) << 30,
                                                    .pieceRead = [&](const Piece& piece) {
                                                        ++read;
                                                        if (piece.length < 0)
                                                            stopped.wait();
                                                    }});
            // Taken inside the block so it can be used after the precompressor is destroyed.
            threads = precompressor.threads();
            QCOMPARE(precompressor.wait(0).systemErrno, 0);
            // stop() comes before count_down(), so workers released from the latch already see the
            // stop and take no new piece.
            precompressor.stop();
            stopped.count_down();
            // The last slot was never read, so waiting on it reports ECANCELED.
            QCOMPARE(precompressor.wait(39).systemErrno, ECANCELED);
        }
        QVERIFY(threads >= 1);
        // Checked after the block has destroyed the precompressor. The bound counts the first
        // piece plus at most one held piece per thread.
        QVERIFY2(read <= int(threads) + 1, qPrintable(QString::number(read)));
    }

    // A thread that cannot be started (a process limit) leaves the others to
    // do the work, or, when none could start, the thread that waits.
    void carriesOnWhenThreadsCannotStart_data()
    {
        QTest::addColumn<int>("failing");
        QTest::addColumn<QByteArray>("password");
        // A failing value of 0 leaves no worker at all, so the waiting thread does the work. A
        // value of 1 leaves one worker.
        QTest::newRow("the first") << 0 << QByteArray();
        QTest::newRow("the second") << 1 << QByteArray();
        QTest::newRow("the first, encrypted") << 0 << QByteArray("s3cr3t");
        QTest::newRow("the second, encrypted") << 1 << QByteArray("s3cr3t");
    }
    void carriesOnWhenThreadsCannotStart()
    {
        QFETCH(int, failing);
        QFETCH(QByteArray, password);
        // 3 * kPiece + 17 bytes gives four pieces from piecesOf.
        const QByteArray whole = makeFile(QStringLiteral("few"), 3 * kPiece + 17, 4);
        const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("few")));
        std::vector<Piece> pieces = piecesOf(path, whole.size());
        // A fifth piece with only a path and an expected size set; the checks on `one` require it
        // to yield the whole file as one entry.
        pieces.push_back({.nativePath = path, .expectedSize = whole.size()});
        // The key is built in every row but is handed over only when the password is not empty.
        const ZipPassword key(SecretBytes(password.constData(), std::size_t(password.size())));
        ZipPrecompressor precompressor(pieces, {.zlibLevel = 6,
                                                .password = password.isEmpty() ? nullptr : &key,
                                                .startThread = failingAt(std::size_t(failing))});
        QCOMPARE(precompressor.threads(), std::size_t(failing));
        // Slots 0 to 3 are the cut file, and slot 4 is the same file read once.
        const Entry cut = collect(precompressor, 0, 4);
        const Entry one = collect(precompressor, 4, 5);
        for (const Entry& entry : {cut, one}) {
            QCOMPARE(entry.systemErrno, 0);
            QCOMPARE(entry.size, whole.size());
            QCOMPARE(entry.crc, crcOf(whole));
            // Encrypted data cannot be inflated, so it is only checked to be longer than the
            // WinZip AES overhead. Size and CRC still describe the plain file.
            const qsizetype overhead = password.isEmpty() ? 0 : WinZipAesEncoder::kOverhead;
            QVERIFY(entry.data.size() > overhead);
            if (password.isEmpty())
                QCOMPARE(inflateRaw(entry.data, whole.size()), whole);
        }
    }

    // Running out of memory in one piece fails that piece; the thread lives on.
    void workerThatThrowsFailsOnlyItsPiece()
    {
        const QByteArray whole = makeFile(QStringLiteral("throws"), 1000, 5);
        const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("throws")));
        // Six whole-file pieces. failingAt(1) leaves exactly one worker, and budget 1 keeps the
        // order strict.
        std::vector<Piece> pieces(6, Piece{path, 0, -1, true});
        ZipPrecompressor precompressor(
            pieces, {.zlibLevel = 6,
                     .budget = 1,
                     .startThread = failingAt(1),
                     .pieceRead = [calls = std::make_shared<std::atomic<int>>(0)](const Piece&) {
                         if (++*calls == 2)
                             throw std::bad_alloc();
                     }});
        QCOMPARE(precompressor.threads(), std::size_t(1));
        QCOMPARE(precompressor.wait(0).systemErrno, 0);
        QCOMPARE(precompressor.wait(1).systemErrno, ENOMEM);
        for (std::size_t slot = 2; slot < pieces.size(); ++slot) {
            QCOMPARE(precompressor.wait(slot).systemErrno, 0);
            // wait() is called again on a slot that was not released, and must give the same
            // Result.
            QCOMPARE(inflateRaw(precompressor.wait(slot).data, whole.size()), whole);
        }
    }

    // A file is opened once for all its pieces: replaced, cut, grown or
    // written in place while it is read (here: right after its first piece),
    // it is marked as changed; the pieces still make one stream of what was
    // read. A file replaced by a save under another name is read whole as it
    // was.
    void marksFilesChangedWhileRead_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("readAsItWas");
        // 30000 bytes is one piece; 3 * kPiece + 5 is four pieces, the last one 5 bytes long.
        for (const int size : {30000, int(3 * kPiece + 5)}) {
            const QString pieces = size > kPiece ? QStringLiteral(", several pieces") : QString();
            QTest::addRow("untouched%s", qPrintable(pieces))
                << QStringLiteral("none") << size << false << true;
            // The renamed file is a new file; the one already opened is still read whole, but the
            // entry is marked changed.
            QTest::addRow("saved under another name%s", qPrintable(pieces))
                << QStringLiteral("replace") << size << true << true;
            QTest::addRow("cut%s", qPrintable(pieces))
                << QStringLiteral("cut") << size << true << false;
            QTest::addRow("grown%s", qPrintable(pieces))
                << QStringLiteral("grow") << size << true << true;
            QTest::addRow("written in place%s", qPrintable(pieces))
                << QStringLiteral("rewrite") << size << true << false;
            // The file is untouched, but each piece claims a size one byte smaller, which alone
            // must mark it changed.
            QTest::addRow("another size when ordered%s", qPrintable(pieces))
                << QStringLiteral("ordered smaller") << size << true << true;
        }
    }
    void marksFilesChangedWhileRead()
    {
        QFETCH(QString, change);
        QFETCH(int, size);
        QFETCH(bool, changed);
        QFETCH(bool, readAsItWas);
        const QString name = QStringLiteral("changing-%1-%2").arg(change).arg(size);
        const QByteArray old = makeFile(name, size, 6);
        const QString file = m_dir.filePath(name);
        const QByteArray path = QFile::encodeName(file);
        // Long ago, so that a write now gives it another time.
        const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);

        std::vector<Piece> pieces = piecesOf(path, size);
        if (change == QLatin1String("ordered smaller"))
            for (Piece& piece : pieces)
                piece.expectedSize = size - 1;
        std::atomic<bool> done = false;
        const auto act = [&](const Piece& piece) {
            // The change is made once, from the hook for the piece at offset 0. exchange() keeps
            // it to one call even if that hook runs more than once.
            if (piece.offset != 0 || done.exchange(true))
                return;
            QFile target(file);
            if (change == QLatin1String("replace")) {
                writeFile(file + QStringLiteral(".new"), QByteArray(size + 9, 'n'));
                // As an editor saves: over the old name, which QFile::rename refuses.
                std::rename(QFile::encodeName(file + QStringLiteral(".new")).constData(),
                            QFile::encodeName(file).constData());
            } else if (change == QLatin1String("cut")) {
                // Cutting to 0 bytes makes the later reads come up short. The read data then stays
                // a prefix of the old contents, which the check at the end requires.
                QFile::resize(file, 0);
            } else if (change == QLatin1String("grow") && target.open(QIODevice::Append)) {
                // Appends 5000 bytes. The pieces stop at the ordered size, so the read data still
                // equals the old contents.
                target.write(QByteArray(5000, 'g'));
            } else if (change == QLatin1String("rewrite") && target.open(QIODevice::ReadWrite)) {
                // Overwrites the same file in place with bytes of the same size. Later pieces then
                // read the new bytes.
                target.write(QByteArray(size, 'w'));
            }
        };
        ZipPrecompressor precompressor(pieces, {.zlibLevel = 6, .budget = 1, .pieceRead = act});
        // All slots of this one file are joined into a single entry.
        const Entry entry = collect(precompressor, 0, pieces.size());

        QCOMPARE(entry.systemErrno, 0);
        QCOMPARE(entry.changed, changed);
        // The capacity is the old size, so a stream longer than the old file fails here, as in the
        // grow case.
        const QByteArray read = inflateRaw(entry.data, size);
        QCOMPARE(read.size(), qsizetype(entry.size));
        // The CRC must match what was actually read, not the file as it was ordered.
        QCOMPARE(entry.crc, crcOf(read));
        if (readAsItWas)
            QCOMPARE(read, old);
        if (change == QLatin1String("cut"))
            QCOMPARE(read, old.left(read.size()));
    }
};

// No QApplication is made; the tests need only the event-free QTest main.
QTEST_APPLESS_MAIN(TestZipPrecompressor)
#include "tst_zipprecompressor.moc"
