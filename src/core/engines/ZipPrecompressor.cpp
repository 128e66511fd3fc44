#include "engines/ZipPrecompressor.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace mirtavel {

namespace {

// Reads `length` bytes from `offset` (to the end when -1), or gives errno. A
// file that became shorter gives fewer bytes.
int readPiece(const ZipPrecompressor::Piece& piece, QByteArray& bytes, std::time_t& mtime)
{
    // Non-blocking, so that a fifo put in a file's place cannot hang the write.
    const int fd = ::open(piece.nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    struct stat sb
    {
    };
    int error = ::fstat(fd, &sb) == 0 ? 0 : errno;
    if (error == 0 && !S_ISREG(sb.st_mode))
        error = EINVAL;
    if (error == 0) {
        mtime = sb.st_mtime;
        const std::int64_t wanted =
            piece.length >= 0 ? piece.length : std::max<std::int64_t>(sb.st_size - piece.offset, 0);
        bytes.resize(qsizetype(wanted));
        qsizetype done = 0;
        for (;;) {
            if (done == bytes.size()) {
                if (piece.length >= 0)
                    break;
                bytes.resize(done + 65536); // the file has grown
            }
            const ssize_t n = ::pread(fd, bytes.data() + done, std::size_t(bytes.size() - done),
                                      off_t(piece.offset + done));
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
    }
    ::close(fd);
    return error;
}

// One deflate state for all files: setting it up costs more than deflating a
// small file.
class RawDeflater
{
public:
    explicit RawDeflater(int level)
    {
        // The same parameters libzip uses for its own deflate.
        m_ok = deflateInit2(&m_stream, level, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL,
                            Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~RawDeflater()
    {
        if (m_ok)
            deflateEnd(&m_stream);
    }
    RawDeflater(const RawDeflater&) = delete;
    RawDeflater& operator=(const RawDeflater&) = delete;

    // The raw deflate data of `input`: a closed stream when `last`, else one
    // that stops on a byte boundary for the next piece to go on. Empty on failure.
    QByteArray deflatePiece(const QByteArray& input, bool last)
    {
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
};

// One thread per core, up to four; libzip's own thread only writes.
std::size_t workerCount()
{
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
}

} // namespace

ZipPrecompressor::ZipPrecompressor(std::vector<Piece> pieces, int zlibLevel, std::int64_t budget)
    : m_pieces(std::move(pieces)), m_level(zlibLevel), m_budget(budget), m_results(m_pieces.size()),
      m_ready(m_pieces.size(), false), m_released(m_pieces.size(), false), m_workers(workerCount())
{
    for (std::thread& worker : m_workers)
        worker = std::thread([this] { run(); });
}

ZipPrecompressor::~ZipPrecompressor()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

void ZipPrecompressor::run()
{
    RawDeflater deflater(m_level);
    QByteArray bytes;
    for (;;) {
        std::size_t slot = 0;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock,
                           [this] { return m_stop || m_waiting < m_budget || m_waiters > 0; });
            if (m_stop || m_next == m_pieces.size())
                return;
            slot = m_next++;
        }
        Result result;
        const Piece& piece = m_pieces[slot];
        result.systemErrno = readPiece(piece, bytes, result.mtime);
        if (result.systemErrno == 0) {
            result.size = bytes.size();
            result.crc = std::uint32_t(
                crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
            result.deflated = deflater.deflatePiece(bytes, piece.last);
            if (result.deflated.isEmpty())
                result.systemErrno = ENOMEM;
        }
        {
            const std::lock_guard lock(m_mutex);
            if (m_released[slot])
                result.deflated = QByteArray(); // nobody will write it any more
            m_waiting += result.deflated.size();
            m_results[slot] = std::move(result);
            m_ready[slot] = true;
        }
        m_changed.notify_all();
    }
}

const ZipPrecompressor::Result& ZipPrecompressor::wait(std::size_t slot)
{
    std::unique_lock lock(m_mutex);
    if (!m_ready[slot]) {
        ++m_waiters;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return bool(m_ready[slot]); });
        --m_waiters;
    }
    return m_results[slot];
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
        m_waiting -= m_results[slot].deflated.size();
        m_results[slot].deflated = QByteArray();
    }
    m_changed.notify_all();
}

} // namespace mirtavel
