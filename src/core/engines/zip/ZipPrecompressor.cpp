#include "core/engines/zip/ZipPrecompressor.h"

#include "core/engines/zip/WinZipAes.h"
#include "core/platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <libdeflate.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace mirtavel {

namespace {

using Piece = ZipPrecompressor::Piece;
using Result = ZipPrecompressor::Result;

void takeFacts(const struct stat& sb, Result& result)
{
    result.mtime = sb.st_mtime;
    result.mode = sb.st_mode;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A file opened for reading, with what it was when opened.
class OpenSource
{
public:
    // 0, or errno.
    int open(const Piece& piece)
    {
        // Non-blocking, so that a fifo put in a file's place cannot hang the write.
        m_fd.reset(::open(piece.nativePath.constData(),
                          O_RDONLY | O_CLOEXEC | O_NONBLOCK | (piece.followLink ? 0 : O_NOFOLLOW)));
        if (!m_fd.valid())
            return errno;
        if (::fstat(m_fd.get(), &m_opened) != 0)
            return errno;
        return S_ISREG(m_opened.st_mode) ? 0 : EINVAL;
    }

    int fd() const { return m_fd.get(); }
    const struct stat& opened() const { return m_opened; }
    void close() { m_fd.reset(); }

    // Whether what was read may not be the file as it was ordered and as it
    // is now: it had another size when opened, or its path no longer leads to
    // the same file with the size and time it had then (replaced by a save
    // under another name, cut, grown or written in place).
    bool changed(const Piece& piece) const
    {
        if (piece.expectedSize >= 0 && m_opened.st_size != piece.expectedSize)
            return true;
        struct stat now
        {
        };
        const char* path = piece.nativePath.constData();
        const int result = piece.followLink ? ::stat(path, &now) : ::lstat(path, &now);
        return result != 0 || !sameFile(m_opened, now);
    }

private:
    UniqueFd m_fd;
    struct stat m_opened
    {
    };
};

// Reads `length` bytes from `offset` (to the end when -1), or gives errno. A
// file that became shorter gives fewer bytes.
int readPiece(const Piece& piece, const OpenSource& source, QByteArray& bytes)
{
    const std::int64_t wanted =
        piece.length >= 0 ? piece.length
                          : std::max<std::int64_t>(source.opened().st_size - piece.offset, 0);
    bytes.resize(qsizetype(wanted));
    qsizetype done = 0;
    int error = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (piece.length >= 0)
                break;
            bytes.resize(done + 65536); // the file has grown
        }
        const ssize_t n = ::pread(source.fd(), bytes.data() + done,
                                  std::size_t(bytes.size() - done), off_t(piece.offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return error;
}

int readLink(const Piece& piece, QByteArray& bytes, Result& result)
{
    struct stat sb
    {
    };
    if (::lstat(piece.nativePath.constData(), &sb) != 0)
        return errno;
    if (!S_ISLNK(sb.st_mode))
        return EINVAL;
    takeFacts(sb, result);
    bytes.resize(4096);
    const ssize_t n = ::readlink(piece.nativePath.constData(), bytes.data(), 4096);
    if (n < 0)
        return errno;
    bytes.truncate(n);
    return 0;
}

// One deflate state for all files: setting it up costs more than deflating a
// small file. A closing piece (a whole small file, or the end of a large one)
// is deflated in one call by libdeflate, at about half zlib's time for the same
// size; earlier pieces must stop on a byte boundary without closing the
// stream, which only zlib does.
class RawDeflater
{
public:
    explicit RawDeflater(int level)
        : m_whole(level > 0 ? libdeflate_alloc_compressor(level) : nullptr)
    {
        m_ok = level > 0 && deflateInit2(&m_stream, level, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL,
                                         Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~RawDeflater()
    {
        if (m_ok)
            deflateEnd(&m_stream);
        if (m_whole)
            libdeflate_free_compressor(m_whole);
    }
    RawDeflater(const RawDeflater&) = delete;
    RawDeflater& operator=(const RawDeflater&) = delete;

    // The raw deflate data of `input`: a closed stream when `last`, else one
    // that stops on a byte boundary for the next piece to go on. Empty on failure.
    QByteArray deflatePiece(const QByteArray& input, bool last)
    {
        if (last && m_whole) {
            QByteArray output(
                qsizetype(libdeflate_deflate_compress_bound(m_whole, std::size_t(input.size()))),
                Qt::Uninitialized);
            const std::size_t size =
                libdeflate_deflate_compress(m_whole, input.constData(), std::size_t(input.size()),
                                            output.data(), std::size_t(output.size()));
            if (size > 0) {
                output.truncate(qsizetype(size));
                return output;
            }
        }
        if (!m_ok || deflateReset(&m_stream) != Z_OK)
            return {};
        // Room for the closing or aligning empty block too.
        QByteArray output(qsizetype(deflateBound(&m_stream, uLong(input.size())) + 16),
                          Qt::Uninitialized);
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        m_stream.avail_in = uInt(input.size());
        m_stream.next_out = reinterpret_cast<Bytef*>(output.data());
        m_stream.avail_out = uInt(output.size());
        const int result = deflate(&m_stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        const bool done = last ? result == Z_STREAM_END
                               : result == Z_OK && m_stream.avail_in == 0 && m_stream.avail_out > 0;
        if (!done)
            return {};
        output.truncate(qsizetype(m_stream.total_out));
        return output;
    }

private:
    z_stream m_stream{};
    bool m_ok = false;
    libdeflate_compressor* m_whole;
};

// One thread per core, up to four; the writer's own thread only writes.
std::size_t workerCount()
{
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
}

std::thread startStandardThread(std::function<void()> body)
{
    return std::thread(std::move(body));
}

} // namespace

// What one worker thread keeps from piece to piece.
class PieceWorker
{
public:
    explicit PieceWorker(int level) : deflater(level) {}
    RawDeflater deflater;
    QByteArray bytes;
};

// A file of several pieces, opened by the first worker that reads one of them
// and checked and closed by the last.
class SharedSource
{
public:
    explicit SharedSource(std::size_t pieces) : m_left(pieces) {}

    // 0, or errno; opens the file on the first call.
    int open(const Piece& first)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_opened) {
            m_error = m_source.open(first);
            m_opened = true;
        }
        return m_error;
    }
    const OpenSource& source() const { return m_source; }

    // Counts one piece read; true for the file's last, whose reader may then
    // look at the file and close it.
    bool pieceDone()
    {
        const std::lock_guard lock(m_mutex);
        return --m_left == 0;
    }
    void close() { m_source.close(); }

private:
    std::mutex m_mutex;
    bool m_opened = false;
    int m_error = 0;
    OpenSource m_source;
    std::size_t m_left;
};

ZipPrecompressor::ZipPrecompressor(std::vector<Piece> pieces, Settings settings)
    : m_pieces(std::move(pieces)), m_settings(std::move(settings)), m_results(m_pieces.size()),
      m_sources(m_pieces.size()), m_firstSlot(m_pieces.size()),
      m_encoders(m_settings.password ? m_pieces.size() : 0), m_prepared(m_pieces.size(), false),
      m_ready(m_pieces.size(), false), m_released(m_pieces.size(), false)
{
    m_cancelled.systemErrno = ECANCELED;
    for (std::size_t slot = 0, first = 0; slot < m_pieces.size(); ++slot) {
        const Piece& piece = m_pieces[slot];
        if (piece.offset == 0)
            first = slot;
        m_firstSlot[slot] = first;
        if (piece.last && slot > first)
            m_sources[first] = std::make_unique<SharedSource>(slot - first + 1);
    }
    const ThreadStart start =
        m_settings.startThread ? m_settings.startThread : ThreadStart(startStandardThread);
    const std::size_t count = workerCount();
    m_workers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            m_workers.push_back(start([this] { run(); }));
        } catch (const std::exception&) {
            // Out of threads (a process limit, memory): go on with fewer.
            break;
        }
    }
    if (m_workers.empty())
        m_callerWorker = std::make_unique<PieceWorker>(m_settings.zlibLevel);
}

ZipPrecompressor::~ZipPrecompressor()
{
    stop();
    for (std::thread& worker : m_workers)
        worker.join();
}

void ZipPrecompressor::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
}

void ZipPrecompressor::run()
{
    PieceWorker worker(m_settings.zlibLevel);
    for (;;) {
        std::size_t slot = 0;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(
                lock, [this] { return m_stop || m_waiting < m_settings.budget || m_waiters > 0; });
            if (m_stop || m_next == m_pieces.size())
                return;
            slot = m_next++;
        }
        finish(slot, prepareGuarded(slot, worker));
    }
}

// A piece that throws (out of memory) fails alone: the thread and the rest of
// the archive go on.
ZipPrecompressor::Result ZipPrecompressor::prepareGuarded(std::size_t slot, PieceWorker& worker)
{
    Result failed;
    try {
        return prepare(slot, worker);
    } catch (const std::bad_alloc&) {
        failed.systemErrno = ENOMEM;
    } catch (...) {
        failed.systemErrno = EIO;
    }
    return failed;
}

int ZipPrecompressor::readFile(std::size_t slot, QByteArray& bytes, Result& result)
{
    const Piece& piece = m_pieces[slot];
    if (piece.offset == 0 && piece.last) {
        OpenSource source;
        if (const int error = source.open(piece))
            return error;
        takeFacts(source.opened(), result);
        const int error = readPiece(piece, source, bytes);
        if (m_settings.pieceRead)
            m_settings.pieceRead(piece);
        result.changed = error == 0 && source.changed(piece);
        return error;
    }
    SharedSource& shared = *m_sources[m_firstSlot[slot]];
    int error = shared.open(m_pieces[m_firstSlot[slot]]);
    if (error == 0) {
        if (piece.offset == 0)
            takeFacts(shared.source().opened(), result);
        error = readPiece(piece, shared.source(), bytes);
        if (m_settings.pieceRead)
            m_settings.pieceRead(piece);
    }
    if (shared.pieceDone()) {
        result.changed = error == 0 && shared.source().changed(piece);
        shared.close();
    }
    return error;
}

ZipPrecompressor::Result ZipPrecompressor::prepare(std::size_t slot, PieceWorker& worker)
{
    Result result;
    const Piece& piece = m_pieces[slot];
    QByteArray& bytes = worker.bytes;
    result.systemErrno =
        piece.link ? readLink(piece, bytes, result) : readFile(slot, bytes, result);
    if (result.systemErrno != 0)
        return result;
    result.size = bytes.size();
    result.crc = std::uint32_t(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
    const bool whole = piece.offset == 0 && piece.last;
    if (m_settings.zlibLevel == 0 || piece.link) {
        result.stored = true;
    } else {
        result.data = worker.deflater.deflatePiece(bytes, piece.last);
        if (result.data.isEmpty()) {
            result.systemErrno = ENOMEM;
            return result;
        }
        // What deflate cannot shrink is stored, as other archivers do.
        result.stored = whole && result.data.size() >= bytes.size();
    }
    if (result.stored)
        result.data = QByteArray(bytes.constData(), bytes.size());
    if (m_settings.password && piece.offset == 0 && result.systemErrno == 0) {
        auto encoder = std::make_unique<WinZipAesEncoder>();
        if (encoder->start(*m_settings.password))
            m_encoders[slot] = std::move(encoder);
        else
            result.systemErrno = EIO;
    }
    return result;
}

void ZipPrecompressor::finish(std::size_t slot, Result result)
{
    const bool encrypting = m_settings.password != nullptr;
    bool sealNow = false;
    {
        const std::lock_guard lock(m_mutex);
        m_results[slot] = std::move(result);
        m_prepared[slot] = true;
        // Encryption runs through a file's pieces in order: a piece is sealed
        // by whoever finds the piece before it sealed.
        sealNow = !encrypting || m_pieces[slot].offset == 0 || m_ready[slot - 1];
    }
    while (sealNow) {
        if (encrypting)
            seal(slot);
        {
            const std::lock_guard lock(m_mutex);
            if (m_released[slot])
                m_results[slot].data = QByteArray(); // nobody will write it any more
            m_waiting += m_results[slot].data.size();
            m_ready[slot] = true;
            sealNow = encrypting && !m_pieces[slot].last && m_prepared[slot + 1];
        }
        m_changed.notify_all();
        ++slot;
    }
}

void ZipPrecompressor::seal(std::size_t slot)
{
    const Piece& piece = m_pieces[slot];
    Result& result = m_results[slot];
    std::unique_ptr<WinZipAesEncoder>& encoder = m_encoders[slot];
    if (result.systemErrno == 0 && !encoder)
        result.systemErrno = EIO; // an earlier piece of the file failed
    if (result.systemErrno == 0) {
        try {
            if (!encoder->encrypt(result.data.data(), result.data.size()))
                result.systemErrno = EIO;
            if (piece.offset == 0)
                result.data.prepend(encoder->header());
            if (piece.last)
                result.data.append(encoder->finish());
        } catch (const std::bad_alloc&) {
            result.systemErrno = ENOMEM;
        }
    }
    if (!piece.last && encoder)
        m_encoders[slot + 1] = std::move(encoder);
    encoder.reset();
}

const ZipPrecompressor::Result& ZipPrecompressor::wait(std::size_t slot)
{
    std::unique_lock lock(m_mutex);
    // Without worker threads the pieces are prepared here, in order.
    while (m_workers.empty() && !m_ready[slot] && !m_stop) {
        const std::size_t next = m_next++;
        lock.unlock();
        finish(next, prepareGuarded(next, *m_callerWorker));
        lock.lock();
    }
    if (!m_ready[slot]) {
        ++m_waiters;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_ready[slot] || (m_stop && slot >= m_next); });
        --m_waiters;
    }
    return m_ready[slot] ? m_results[slot] : m_cancelled;
}

void ZipPrecompressor::release(std::size_t slot)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_released[slot])
            return;
        m_released[slot] = true;
        if (!m_ready[slot])
            return;
        m_waiting -= m_results[slot].data.size();
        m_results[slot].data = QByteArray();
    }
    m_changed.notify_all();
}

} // namespace mirtavel
