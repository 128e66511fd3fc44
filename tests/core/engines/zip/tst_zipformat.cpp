/*
 * Checks the bytes ZipFormat builds for an entry's central and local headers and for the
 * end-of-central-directory block, mainly where Zip64 fields replace 32-bit ones. Each test builds
 * a record or end block and reads fields back at fixed offsets with number and zip64Values. It
 * then compares them with data rows that list both the all-ones markers and the 64-bit values
 * expected in their place.
 */
#include "core/engines/zip/ZipFormat.h"

#include <QTest>

using namespace mirtavel;

namespace {

using Values = QList<quint64>;

constexpr quint64 kGiB = quint64(1) << 30;
constexpr quint64 kAll32 = 0xffffffffu;

// Reads length bytes as a little-endian number, walking from the highest byte down and shifting
// each one in; for example, bytes 50 4b 01 02 give 0x02014b50.
quint64 number(const QByteArray& bytes, qsizetype at, int length)
{
    quint64 value = 0;
    for (int i = length - 1; i >= 0; --i)
        value = value << 8 | quint8(bytes.at(at + i));
    return value;
}

// The 64-bit values of the Zip64 extra field (id 1) among the extras that
// start at `at`, in their order; empty when there is none.
Values zip64Values(const QByteArray& header, qsizetype at, qsizetype length)
{
    Values values;
    // Each extra is a 2-byte id, a 2-byte data size, then the data; the walk stops once fewer than
    // 4 bytes remain for another extra's id and size.
    for (const qsizetype end = at + length; at + 4 <= end;) {
        const quint64 id = number(header, at, 2);
        const qsizetype size = qsizetype(number(header, at + 2, 2));
        if (id == 1)
            for (qsizetype field = 0; field + 8 <= size; field += 8)
                values << number(header, at + 4 + field, 8);
        at += 4 + size;
    }
    return values;
}

// Everything but the sizes, offset and zip64Sizes is fixed; 0100644 is the octal Unix mode of a
// regular file readable by all and writable by its owner.
ZipEntryRecord entry(quint64 size, quint64 compressedSize, quint64 offset, bool zip64Sizes)
{
    ZipEntryRecord record;
    record.name = "Root/disk.img";
    record.deflated = true;
    record.crc = 0x12345678;
    record.size = size;
    record.compressedSize = compressedSize;
    record.localOffset = offset;
    record.zip64Sizes = zip64Sizes;
    record.mode = 0100644;
    record.mtime = 1700000000;
    return record;
}

} // namespace

class TestZipFormat : public QObject
{
    Q_OBJECT

private slots:
    // The 32-bit fields of the central header (compressed size, size, local
    // offset) and of the local header (compressed size, size), and what the
    // Zip64 field of each holds, in its order: size, compressed size, offset.
    void headersPast4GiB_data()
    {
        QTest::addColumn<quint64>("size");
        QTest::addColumn<quint64>("compressedSize");
        QTest::addColumn<quint64>("offset");
        QTest::addColumn<bool>("zip64Sizes");
        QTest::addColumn<Values>("central32");
        QTest::addColumn<Values>("central64");
        QTest::addColumn<Values>("local32");
        QTest::addColumn<Values>("local64");
        QTest::addColumn<int>("versionNeeded");

        // Everything fits: no Zip64 extra in either header, and version needed is 20. The 32-bit
        // lists are ordered compressed size then size, while the Zip64 lists are ordered size then
        // compressed size.
        QTest::newRow("all below 4 GiB")
            << quint64(1000) << quint64(500) << quint64(7000) << false << Values{500, 1000, 7000}
            << Values{} << Values{500, 1000} << Values{} << 20;
        QTest::newRow("sizes only")
            << 5 * kGiB << 4 * kGiB + 7 << quint64(7000) << true << Values{kAll32, kAll32, 7000}
            << Values{5 * kGiB, 4 * kGiB + 7} << Values{kAll32, kAll32}
            << Values{5 * kGiB, 4 * kGiB + 7} << 45;
        QTest::newRow("offset only")
            << quint64(1000) << quint64(500) << 6 * kGiB + 3 << false << Values{500, 1000, kAll32}
            << Values{6 * kGiB + 3} << Values{500, 1000} << Values{} << 45;
        QTest::newRow("sizes and offset")
            << 5 * kGiB << 4 * kGiB + 7 << 6 * kGiB + 3 << true << Values{kAll32, kAll32, kAll32}
            << Values{5 * kGiB, 4 * kGiB + 7, 6 * kGiB + 3} << Values{kAll32, kAll32}
            << Values{5 * kGiB, 4 * kGiB + 7} << 45;
        // An offset of 0xfffffffe still fits in 32 bits.
        QTest::newRow("offset just below the mark")
            << quint64(1) << quint64(3) << kAll32 - 1 << false << Values{3, 1, kAll32 - 1}
            << Values{} << Values{3, 1} << Values{} << 20;
        // An offset equal to all ones is moved to Zip64 as well, since a 32-bit field reading all
        // ones means the value sits in the extra. Version needed then rises to 45.
        QTest::newRow("offset at the mark")
            << quint64(1) << quint64(3) << kAll32 << false << Values{3, 1, kAll32} << Values{kAll32}
            << Values{3, 1} << Values{} << 45;
        // Planned large, read small: the local header's length was fixed first.
        QTest::newRow("sizes planned large")
            << quint64(10) << quint64(12) << quint64(7000) << true << Values{kAll32, kAll32, 7000}
            << Values{10, 12} << Values{kAll32, kAll32} << Values{10, 12} << 45;
    }
    void headersPast4GiB()
    {
        QFETCH(quint64, size);
        QFETCH(quint64, compressedSize);
        QFETCH(quint64, offset);
        QFETCH(bool, zip64Sizes);
        QFETCH(Values, central32);
        QFETCH(Values, central64);
        QFETCH(Values, local32);
        QFETCH(Values, local64);
        QFETCH(int, versionNeeded);
        const ZipEntryRecord record = entry(size, compressedSize, offset, zip64Sizes);

        const QByteArray central = centralHeader(record);
        // Central header: signature at 0, version needed at 6, compressed size at 20, size at 24,
        // name length at 28, extra length at 30, local offset at 42, name from 46.
        QCOMPARE(number(central, 0, 4), quint64(0x02014b50));
        QCOMPARE((Values{number(central, 20, 4), number(central, 24, 4), number(central, 42, 4)}),
                 central32);
        QCOMPARE(number(central, 6, 2), quint64(versionNeeded));
        const qsizetype nameLength = qsizetype(number(central, 28, 2));
        const qsizetype extraLength = qsizetype(number(central, 30, 2));
        QCOMPARE(central.mid(46, nameLength), record.name);
        QCOMPARE(central.size(), 46 + nameLength + extraLength);
        QCOMPARE(zip64Values(central, 46 + nameLength, extraLength), central64);

        const QByteArray local = localHeader(record);
        // Local header: signature at 0, compressed size at 18, size at 22, name length at 26,
        // extra length at 28, name from 30; it never carries the offset.
        QCOMPARE(number(local, 0, 4), quint64(0x04034b50));
        QCOMPARE((Values{number(local, 18, 4), number(local, 22, 4)}), local32);
        const qsizetype localName = qsizetype(number(local, 26, 2));
        const qsizetype localExtra = qsizetype(number(local, 28, 2));
        QCOMPARE(local.size(), 30 + localName + localExtra);
        QCOMPARE(zip64Values(local, 30 + localName, localExtra), local64);
    }

    // The end records: the 64-bit record and its locator exactly when a count
    // or place does not fit the classic record, whose fields then read all ones.
    void endPast4GiB_data()
    {
        QTest::addColumn<quint64>("count");
        QTest::addColumn<quint64>("offset");
        QTest::addColumn<quint64>("size");
        QTest::addColumn<bool>("zip64");

        QTest::newRow("small") << quint64(3) << quint64(9000) << quint64(300) << false;
        QTest::newRow("directory past 4 GiB") << quint64(3) << 9 * kGiB + 5 << quint64(300) << true;
        QTest::newRow("directory at the mark") << quint64(3) << kAll32 << quint64(300) << true;
        // 70000 entries exceed the 16-bit count, which forces the 64-bit records even though the
        // offset and size are small.
        QTest::newRow("many entries")
            << quint64(70000) << quint64(9000) << quint64(5000000) << true;
    }
    void endPast4GiB()
    {
        QFETCH(quint64, count);
        QFETCH(quint64, offset);
        QFETCH(quint64, size);
        QFETCH(bool, zip64);
        const QByteArray comment = "nightly";
        const QByteArray end = endOfCentralDirectory(count, offset, size, comment);

        qsizetype classic = 0;
        if (zip64) {
            // The 64-bit record takes 56 bytes: a 4-byte signature, an 8-byte length of 44 for the
            // rest, then the counts, size and offset at 24, 32, 40 and 48.
            QCOMPARE(number(end, 0, 4), quint64(0x06064b50));
            QCOMPARE(number(end, 4, 8), quint64(44));
            QCOMPARE(number(end, 24, 8), count);
            QCOMPARE(number(end, 32, 8), count);
            QCOMPARE(number(end, 40, 8), size);
            QCOMPARE(number(end, 48, 8), offset);
            // The 20-byte locator follows at 56, with the record's offset at 64 and a 1 at 72, so
            // the classic record starts at 76.
            QCOMPARE(number(end, 56, 4), quint64(0x07064b50));
            QCOMPARE(number(end, 64, 8), offset + size); // where the 64-bit record starts
            QCOMPARE(number(end, 72, 4), quint64(1));
            classic = 76;
        }
        QCOMPARE(number(end, classic, 4), quint64(0x06054b50));
        // With the 64-bit records present, the classic counts read 0xffff and its size and offset
        // read all ones; otherwise they hold the real values.
        QCOMPARE(number(end, classic + 8, 2), zip64 ? quint64(0xffff) : count);
        QCOMPARE(number(end, classic + 10, 2), zip64 ? quint64(0xffff) : count);
        QCOMPARE(number(end, classic + 12, 4), zip64 ? kAll32 : size);
        QCOMPARE(number(end, classic + 16, 4), zip64 ? kAll32 : offset);
        QCOMPARE(number(end, classic + 20, 2), quint64(comment.size()));
        QCOMPARE(end.mid(classic + 22), comment);
    }
};

QTEST_APPLESS_MAIN(TestZipFormat)
#include "tst_zipformat.moc"
