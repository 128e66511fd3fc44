#pragma once

#include <QByteArray>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace mirtavel {

// Deflates the files of an archive on worker threads, one per core, while
// libzip writes the entries before them, so that writing an archive uses every
// core. A large file is cut into pieces deflated on their own; each piece but
// a file's last ends on a byte boundary without closing the stream, so the
// pieces of a file laid end to end are one deflate stream. Pieces are taken in
// the order given; at most `budget` bytes of finished results wait to be
// written (more while someone waits for one), which bounds the memory used.
class ZipPrecompressor
{
public:
    struct Piece
    {
        QByteArray nativePath;
        std::int64_t offset = 0;
        std::int64_t length = -1; // -1: up to the end of the file
        bool last = true;         // the file's last piece closes its stream
    };

    struct Result
    {
        QByteArray deflated; // raw deflate data
        std::uint32_t crc = 0;
        std::int64_t size = 0; // bytes read
        std::time_t mtime = 0;
        int systemErrno = 0; // non-zero when the file could not be read
    };

    ZipPrecompressor(std::vector<Piece> pieces, int zlibLevel, std::int64_t budget);
    ~ZipPrecompressor();
    ZipPrecompressor(const ZipPrecompressor&) = delete;
    ZipPrecompressor& operator=(const ZipPrecompressor&) = delete;

    // Waits for piece `slot` and gives its result, valid until release(slot).
    const Result& wait(std::size_t slot);
    void release(std::size_t slot);

private:
    void run();

    const std::vector<Piece> m_pieces;
    const int m_level;
    const std::int64_t m_budget;
    std::vector<Result> m_results;
    std::vector<bool> m_ready;
    std::vector<bool> m_released;
    std::int64_t m_waiting = 0; // bytes of finished, unreleased results
    int m_waiters = 0;
    std::size_t m_next = 0; // the next piece a worker takes
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_workers;
};

} // namespace mirtavel
