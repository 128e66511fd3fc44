#include "engines/ZipPrecompressor.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace mirtavel {

namespace {

// Reads a whole file, or gives errno.
int readWhole(const QByteArray& path, QByteArray& bytes, std::time_t& mtime)
{
    // Non-blocking, so that a fifo put in a file's place cannot hang the write.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
        bytes.resize(sb.st_size);
        qsizetype done = 0;
        for (;;) {
            if (done == bytes.size())
                bytes.resize(done + 4096); // the file may have grown
            const ssize_t n = ::read(fd, bytes.data() + done, std::size_t(bytes.size() - done));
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

    // The raw deflate stream of `input`; empty on failure.
    QByteArray deflateAll(const QByteArray& input)
    {
        if (!m_ok || deflateReset(&m_stream) != Z_OK)
            return {};
        QByteArray output(qsizetype(deflateBound(&m_stream, uLong(input.size()))),
                          Qt::Uninitialized);
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        m_stream.avail_in = uInt(input.size());
        m_stream.next_out = reinterpret_cast<Bytef*>(output.data());
        m_stream.avail_out = uInt(output.size());
        if (deflate(&m_stream, Z_FINISH) != Z_STREAM_END)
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

ZipPrecompressor::ZipPrecompressor(std::vector<QByteArray> nativePaths, int zlibLevel,
                                   std::int64_t budget)
    : m_paths(std::move(nativePaths)), m_level(zlibLevel), m_budget(budget),
      m_results(m_paths.size()), m_ready(m_paths.size(), false), m_released(m_paths.size(), false),
      m_workers(workerCount())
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
            if (m_stop || m_next == m_paths.size())
                return;
            slot = m_next++;
        }
        Result result;
        result.systemErrno = readWhole(m_paths[slot], bytes, result.mtime);
        if (result.systemErrno == 0) {
            result.size = bytes.size();
            result.crc = std::uint32_t(
                crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
            result.deflated = deflater.deflateAll(bytes);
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
        releaseLocked(slot);
    }
    m_changed.notify_all();
}

void ZipPrecompressor::releaseLocked(std::size_t slot)
{
    if (m_released[slot])
        return;
    m_released[slot] = true;
    if (!m_ready[slot])
        return;
    m_waiting -= m_results[slot].deflated.size();
    m_results[slot].deflated = QByteArray();
}

} // namespace mirtavel
