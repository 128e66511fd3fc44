#pragma once

#include <QByteArray>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace mirtavel {

// Deflates small files on worker threads, one per core, while libzip writes
// the entries before them, so that writing an archive of many files uses every
// core. Files are taken in the order given; at most `budget` bytes of finished
// results wait to be written (more while someone waits), which bounds the
// memory used.
class ZipPrecompressor
{
public:
    struct Result
    {
        QByteArray deflated; // raw deflate stream
        std::uint32_t crc = 0;
        std::int64_t size = 0;
        std::time_t mtime = 0;
        int systemErrno = 0; // non-zero when the file could not be read
    };

    ZipPrecompressor(std::vector<QByteArray> nativePaths, int zlibLevel, std::int64_t budget);
    ~ZipPrecompressor();
    ZipPrecompressor(const ZipPrecompressor&) = delete;
    ZipPrecompressor& operator=(const ZipPrecompressor&) = delete;

    // Waits for file `slot` and gives its result, valid until release(slot).
    // While someone waits, the worker goes on past the budget.
    const Result& wait(std::size_t slot);
    void release(std::size_t slot);

private:
    void run();
    void releaseLocked(std::size_t slot);

    const std::vector<QByteArray> m_paths;
    const int m_level;
    const std::int64_t m_budget;
    std::vector<Result> m_results;
    std::vector<bool> m_ready;
    std::vector<bool> m_released;
    std::int64_t m_waiting = 0; // bytes of finished, unreleased results
    int m_waiters = 0;
    std::size_t m_next = 0; // the next file a worker takes
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_workers;
};

} // namespace mirtavel
