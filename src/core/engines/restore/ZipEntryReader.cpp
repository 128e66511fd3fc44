/*
 * Reads one archive entry's data in pieces of kPiece bytes. read() stats the entry and picks a
 * path. readRaw takes the stored bytes itself, strips WinZip AES with the prepared keys and
 * inflates raw deflate through one zlib stream kept for the whole reader. readThroughLibrary lets
 * libzip decode anything else. Both paths push each produced piece through an Output, which counts
 * it against the listed size, folds it into a CRC-32 and hands it to the sink and the pacer.
 * Failures are sorted into unreadable (password, unsupported method or cipher, memory) and corrupt
 * outcomes, keeping libzip's error number where one applies.
 */
#include "core/engines/restore/ZipEntryReader.h"

#include <algorithm>
#include <zlib.h>

namespace mirtavel {

namespace {

// Size of each raw read and of each inflate output chunk; m_in and m_out are allocated at this
// size once per reader, so no single read or inflate step may ask for more.
constexpr zip_uint64_t kPiece = 256 * 1024;
// ZIP compression method numbers as the entry header stores them: 0 for stored, 8 for deflate.
constexpr zip_uint16_t kStored = 0;
constexpr zip_uint16_t kDeflated = 8;

// Lets a unique_ptr close a libzip file on every return path of the readers below.
struct ZipFileClose
{
    void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileClose>;

// A password or a method the library cannot handle, as opposed to damage.
bool isUnreadable(int code)
{
    // Every other libzip error is treated as damage to the entry; see libraryFailure.
    return code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP ||
           code == ZIP_ER_COMPNOTSUPP || code == ZIP_ER_MEMORY;
}

// For faults this code detects itself, given as a libzip error number so the text and code match
// what libzip would report.
EntryReadOutcome unreadable(int code)
{
    return {false, RestoreFailure::Unreadable, zipErrorText(code), code};
}

// The reason is wrapped, so the log reads for example "corrupt entry (less data than its size of
// 10 bytes)"; code stays 0.
EntryReadOutcome corrupt(const QString& why)
{
    return {false, RestoreFailure::Corrupt, QStringLiteral("corrupt entry (%1)").arg(why)};
}

// Same wrapping, with libzip's text for the number as the reason and the number kept in code.
EntryReadOutcome corrupt(int code)
{
    EntryReadOutcome outcome = corrupt(zipErrorText(code));
    outcome.code = code;
    return outcome;
}

// Classifies an error libzip recorded on the archive or on an open file: password, method or
// memory problems are unreadable, anything else corrupt; both keep libzip's message and number.
EntryReadOutcome libraryFailure(const zip_error_t* error)
{
    const int code = zip_error_code_zip(error);
    if (isUnreadable(code))
        return {false, RestoreFailure::Unreadable, zipErrorText(error), code};
    EntryReadOutcome outcome = corrupt(zipErrorText(error));
    outcome.code = code;
    return outcome;
}

// Used when the data stops before the listed size, or when an AES header or authentication code
// cannot be read whole.
EntryReadOutcome lessData(std::int64_t size)
{
    return corrupt(QStringLiteral("less data than its size of %1 bytes").arg(size));
}

// Reads exactly `length` bytes; false when the data ends or fails first.
bool readExactly(zip_file_t* file, char* data, std::int64_t length)
{
    // zip_fread may return fewer bytes than asked, hence the loop; a 0 (end) or negative (error)
    // return before length reaches 0 gives false, and the caller cannot tell which it was.
    while (length > 0) {
        const zip_int64_t n = zip_fread(file, data, zip_uint64_t(length));
        if (n <= 0)
            return false;
        data += n;
        length -= n;
    }
    return true;
}

} // namespace

// How an entry is stored, as far as reading it here goes.
struct ZipEntryReader::Entry
{
    zip_uint64_t index = 0;
    std::int64_t size = 0;
    // Compressed size as stored, including any AES header and authentication code.
    std::int64_t storedSize = 0;
    bool deflated = false;
    // 1, 2 or 3 for AES-128, -192 and -256, as handed to WinZipAesDecoder.
    int aesStrength = 0; // 0 for none
    // False only for an AES entry whose stored CRC is 0; the authentication code is then the sole
    // check.
    bool checksCrc = true;
    std::uint32_t crc = 0;
};

// Where an entry's bytes go: counted against its listed size, summed for its
// CRC, handed to the sink and paced.
class ZipEntryReader::Output
{
public:
    // Sink and pacer are held by reference, so an Output must not outlive the read() call whose
    // arguments they are.
    Output(std::int64_t size, const Sink& sink, const Paced& paced)
        : m_size(size), m_sink(sink), m_paced(paced)
    {}

    // Empty reason and ok when the bytes were taken.
    EntryReadOutcome put(const char* data, std::int64_t length)
    {
        // Counted before anything is handed on, so a piece crossing the listed size is refused
        // whole and the sink never sees it: with size 100 and pieces of 64 and 64, the second
        // makes 128 and is refused.
        m_total += length;
        // The listed size is what the free space was checked against: an entry
        // that holds more is damaged or built to fill the disk.
        if (m_total > m_size)
            return corrupt(QStringLiteral("more data than its size of %1 bytes").arg(m_size));
        // The CRC covers the plain, inflated bytes and starts from 0, zlib's initial CRC value.
        m_crc =
            std::uint32_t(crc32_z(m_crc, reinterpret_cast<const Bytef*>(data), z_size_t(length)));
        // With an empty sink the bytes are still counted, summed and paced, just not kept.
        if (m_sink) {
            if (QString why = m_sink(data, length); !why.isEmpty())
                return {false, RestoreFailure::NotWritten, why};
        }
        // The empty reason tells a pacer stop apart from a sink failure, which always carries
        // text.
        if (m_paced && !m_paced(length))
            return {false, RestoreFailure::NotWritten, QString()};
        // Corrupt here is only a filler; ok is what marks success.
        return {true, RestoreFailure::Corrupt, {}};
    }
    std::int64_t size() const { return m_size; }
    std::int64_t total() const { return m_total; }
    std::uint32_t crc() const { return m_crc; }

private:
    const std::int64_t m_size;
    const Sink& m_sink;
    const Paced& m_paced;
    std::int64_t m_total = 0;
    std::uint32_t m_crc = 0;
};

// Raw deflate (negative window bits: no zlib or gzip wrapper, as ZIP stores it). ready records
// whether inflateInit2 succeeded; readRaw reports a deflated entry as a memory failure when it did
// not.
struct ZipEntryReader::Inflater
{
    z_stream stream{};
    bool ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK;
    ~Inflater() { inflateEnd(&stream); }
};

// The archive handle is not owned, and password and keys are held by reference, so all three must
// outlive the reader; both buffers are allocated uninitialised at kPiece bytes.
ZipEntryReader::ZipEntryReader(zip_t* archive, const SecretBytes& password, const ZipPassword* keys)
    : m_archive(archive), m_password(password), m_keys(keys),
      m_in(qsizetype(kPiece), Qt::Uninitialized), m_out(qsizetype(kPiece), Qt::Uninitialized),
      m_inflater(std::make_unique<Inflater>())
{}

ZipEntryReader::~ZipEntryReader() = default;

EntryReadOutcome ZipEntryReader::read(zip_uint64_t index, std::int64_t size, const Sink& sink,
                                      const Paced& paced)
{
    Output output(size, sink, paced);
    zip_stat_t st;
    constexpr zip_uint64_t needed =
        ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
    // The raw path needs method, cipher, compressed size and CRC; if the stat fails or lacks any
    // of them, libzip decodes the entry instead.
    if (zip_stat_index(m_archive, index, 0, &st) != 0 || (st.valid & needed) != needed)
        return readThroughLibrary(index, output);
    Entry entry;
    entry.index = index;
    entry.size = size;
    entry.storedSize = std::int64_t(st.comp_size);
    entry.deflated = st.comp_method == kDeflated;
    entry.crc = st.crc;
    if (st.encryption_method >= ZIP_EM_AES_128 && st.encryption_method <= ZIP_EM_AES_256) {
        // With libzip's consecutive method numbers, AES-128 gives 1 and AES-256 gives 3.
        entry.aesStrength = st.encryption_method - ZIP_EM_AES_128 + 1;
        // AE-2 stores a CRC of 0 and the authentication code stands for it.
        // libzip keeps the field that says which to itself; an AE-1 entry
        // whose CRC is 0 is still authenticated.
        entry.checksCrc = st.crc != 0;
    }
    // What readRaw handles itself: stored or deflate, with no cipher or WinZip AES. Any other
    // method or cipher goes to libzip, but only once libzip says it supports it.
    const bool ownMethod = st.comp_method == kStored || st.comp_method == kDeflated;
    const bool ownCipher = st.encryption_method == ZIP_EM_NONE || entry.aesStrength != 0;
    // The library keeps what it set up for an encrypted entry it then finds
    // it cannot read: such an entry is turned away before it gets there.
    if (!ownMethod && !zip_compression_method_supported(st.comp_method, 0))
        return unreadable(ZIP_ER_COMPNOTSUPP);
    if (!ownCipher && !zip_encryption_method_supported(st.encryption_method, 0))
        return unreadable(ZIP_ER_ENCRNOTSUPP);
    // A negative stored size, meaning an unsigned field above the int64 range, is also left to
    // libzip rather than the raw loop.
    if (!ownMethod || !ownCipher || entry.storedSize < 0)
        return readThroughLibrary(index, output);
    return readRaw(entry, output);
}

EntryReadOutcome ZipEntryReader::readThroughLibrary(zip_uint64_t index, Output& output)
{
    // libzip decrypts and decompresses here; an empty password is passed as null.
    ZipFileHandle file(zip_fopen_index_encrypted(
        m_archive, index, 0, m_password.empty() ? nullptr : m_password.c_str()));
    if (!file)
        return libraryFailure(zip_get_error(m_archive));
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), m_out.data(), kPiece);
        if (n < 0)
            return libraryFailure(zip_file_get_error(file.get()));
        if (n == 0)
            break;
        if (EntryReadOutcome put = output.put(m_out.constData(), n); !put.ok)
            return put;
    }
    // A zero-byte read ends the data; having fewer bytes than listed means the entry was cut
    // short, while more was already refused in put.
    if (output.total() < output.size())
        return lessData(output.size());
    return {true, {}, {}};
}

EntryReadOutcome ZipEntryReader::readRaw(const Entry& entry, Output& output)
{
    // ZIP_FL_ENCRYPTED opens the bytes as stored, with no decryption or decompression, so
    // everything after this is done here; remaining counts down the stored bytes still to be read.
    ZipFileHandle raw(zip_fopen_index(m_archive, entry.index, ZIP_FL_ENCRYPTED));
    if (!raw)
        return libraryFailure(zip_get_error(m_archive));
    std::int64_t remaining = entry.storedSize;
    std::unique_ptr<WinZipAesDecoder> decoder;
    if (entry.aesStrength != 0) {
        if (!m_keys)
            return unreadable(ZIP_ER_NOPASSWD);
        decoder = std::make_unique<WinZipAesDecoder>(entry.aesStrength);
        const int header = decoder->headerLength();
        // The ciphertext is the stored size minus the AES header and the authentication code; a
        // stored size smaller than those two together is rejected as short data before anything is
        // read.
        remaining -= header + WinZipAesCipher::kAuthenticationLength;
        if (remaining < 0 || !readExactly(raw.get(), m_in.data(), header))
            return lessData(entry.size);
        // start() checks the header against the prepared keys; a wrong password or any other
        // failure is unreadable rather than corrupt.
        switch (decoder->start(*m_keys, m_in.constData())) {
        case WinZipAesDecoder::Start::Ready:
            break;
        case WinZipAesDecoder::Start::WrongPassword:
            return unreadable(ZIP_ER_WRONGPASSWD);
        case WinZipAesDecoder::Start::Failed:
            return unreadable(ZIP_ER_ENCRNOTSUPP);
        }
    }
    // One stream serves every deflated entry this reader opens, so it is reset for each one;
    // failing to initialise or reset it is reported as a memory shortage.
    if (entry.deflated && (!m_inflater->ready || inflateReset(&m_inflater->stream) != Z_OK))
        return unreadable(ZIP_ER_MEMORY);

    // Stored data has no end marker, so it counts as ended from the start; for deflate, only
    // zlib's stream end sets it.
    bool ended = !entry.deflated;
    while (remaining > 0) {
        // Never asks past the ciphertext, so the authentication code stays unread until after the
        // loop; a 0 return means the file ends before the stored size.
        const zip_int64_t n =
            zip_fread(raw.get(), m_in.data(), std::min<zip_uint64_t>(kPiece, remaining));
        if (n < 0)
            return libraryFailure(zip_file_get_error(raw.get()));
        if (n == 0)
            return lessData(entry.size);
        remaining -= n;
        // decrypt works in place, so m_in then holds plain bytes.
        if (decoder && !decoder->decrypt(m_in.data(), n))
            return unreadable(ZIP_ER_ENCRNOTSUPP);
        EntryReadOutcome done{true, {}, {}};
        // Bytes after the deflate stream's end are still read, decrypted and counted off remaining
        // so the authentication code lines up, but they are never inflated.
        if (!entry.deflated)
            done = output.put(m_in.constData(), n);
        else if (!ended)
            done = inflateInto(m_in.constData(), n, output, ended);
        if (!done.ok)
            return done;
    }
    // The code is checked only after every ciphertext byte has gone through decrypt; a mismatch is
    // reported as a CRC error.
    if (decoder) {
        char code[WinZipAesCipher::kAuthenticationLength];
        if (!readExactly(raw.get(), code, sizeof code))
            return lessData(entry.size);
        if (!decoder->authenticates(code))
            return corrupt(ZIP_ER_CRC);
    }
    // The checks run in this order: short data, then an unfinished deflate stream, then the CRC.
    if (output.total() < entry.size)
        return lessData(entry.size);
    if (!ended)
        return corrupt(ZIP_ER_COMPRESSED_DATA);
    // Skipped for an AES entry that stores a CRC of 0, where the authentication code above did the
    // checking.
    if (entry.checksCrc && output.crc() != entry.crc)
        return corrupt(ZIP_ER_CRC);
    return {true, {}, {}};
}

// Feeds one piece of compressed input to zlib and drains its output in kPiece chunks into output.
// It returns once the input is used up or the stream ends, and sets ended in the second case.
EntryReadOutcome ZipEntryReader::inflateInto(const char* data, std::int64_t length, Output& output,
                                             bool& ended)
{
    z_stream& z = m_inflater->stream;
    // next_in is non-const in zlib's interface, but inflate only reads through it; avail_in fits
    // uInt because a piece never exceeds kPiece.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(length);
    // The loop repeats while inflate fills the whole output buffer, since more output may be
    // pending even after all input is taken.
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(m_out.data());
        z.avail_out = uInt(kPiece);
        const int status = inflate(&z, Z_NO_FLUSH);
        // Output made just before the stream end or an error is handed on before the status is
        // looked at.
        const std::int64_t produced = std::int64_t(kPiece - z.avail_out);
        if (produced > 0) {
            if (EntryReadOutcome put = output.put(m_out.constData(), produced); !put.ok)
                return put;
        }
        // Input left after the end marker is dropped, and readRaw inflates nothing more for this
        // entry.
        if (status == Z_STREAM_END) {
            ended = true;
            return {true, {}, {}};
        }
        if (status == Z_MEM_ERROR)
            return unreadable(ZIP_ER_MEMORY);
        // Z_BUF_ERROR only means inflate could make no progress with these buffers, which is not
        // damage; other codes mean the deflate data is broken.
        if (status != Z_OK && status != Z_BUF_ERROR)
            return corrupt(ZIP_ER_COMPRESSED_DATA);
        // A buffer not filled means every input byte was taken.
        if (z.avail_out != 0)
            return {true, {}, {}};
    }
}

} // namespace mirtavel
