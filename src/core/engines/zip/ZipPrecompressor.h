#pragma once

#include <QByteArray>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace mirtavel {

class PieceWorker;
class SharedSource;
class WinZipAesEncoder;
class ZipPassword;

// Prepares the entries of an archive on worker threads, one per core, while
// the writer lays down the entries before them, so that writing an archive
// uses every core: reading, deflating, and with a password the key derivation,
// encryption and authentication. A large file is cut into pieces prepared on
// their own; each piece but a file's last ends on a byte boundary without
// closing the deflate stream, so the pieces of a file laid end to end are one
// stream, and their encryption runs on in order, handed from worker to worker.
// A file is opened once for all its pieces, so that they all read the same
// file; one that is replaced, or changes size or time, while it is read is
// marked as changed. Pieces are taken in the order given; at most `budget`
// bytes of finished results wait to be written (more while someone waits for
// one), which bounds the memory used. When no worker thread can be started,
// wait() prepares each piece on the caller's thread.
class ZipPrecompressor
{
public:
    struct Piece
    {
        QByteArray nativePath;
        std::int64_t offset = 0;  // 0: the file's first piece
        std::int64_t length = -1; // -1: up to the end of the file
        bool last = true;         // the file's last piece closes its stream
        bool link = false;        // a symbolic link: its target is the data
        bool followLink = false;  // a link in the path's place is read through
        // The file's size when it was ordered: a file of another size when it
        // is read has changed since. -1: any size.
        std::int64_t expectedSize = -1;
    };

    struct Result
    {
        // The bytes of the entry's data this piece contributes: deflated or
        // stored, encrypted with a password (the first piece then begins with
        // the salt and password verifier, the last ends with the code).
        QByteArray data;
        bool stored = false;   // decided for files of one piece only
        std::uint32_t crc = 0; // of the bytes read
        std::int64_t size = 0; // bytes read
        std::time_t mtime = 0;
        mode_t mode = 0;
        int systemErrno = 0; // non-zero when the file could not be read
        // Set on one of the pieces of a file that changed while it was read,
        // or since it was ordered: the data is what was read, which may not
        // be the file as it was at any one moment.
        bool changed = false;
    };

    // Starts one worker thread; may throw, as std::thread does.
    using ThreadStart = std::function<std::thread(std::function<void()>)>;

    struct Settings
    {
        int zlibLevel = 6; // 0 stores
        const ZipPassword* password = nullptr;
        std::int64_t budget = 16 << 20;
        // Empty: std::thread. Tests make starting fail with their own.
        ThreadStart startThread = {};
        // Called on the preparing thread right after a piece was read; tests
        // change files there.
        std::function<void(const Piece&)> pieceRead = {};
    };

    ZipPrecompressor(std::vector<Piece> pieces, Settings settings);
    ~ZipPrecompressor();
    ZipPrecompressor(const ZipPrecompressor&) = delete;
    ZipPrecompressor& operator=(const ZipPrecompressor&) = delete;

    // Waits for piece `slot` and gives its result, valid until release(slot).
    // After stop(), a piece no worker took fails with ECANCELED.
    const Result& wait(std::size_t slot);
    void release(std::size_t slot);
    // Hands out no more pieces: each worker ends after the piece in its hands.
    void stop();
    // The worker threads that could be started.
    std::size_t threads() const { return m_workers.size(); }

private:
    void run();
    Result prepareGuarded(std::size_t slot, PieceWorker& worker);
    Result prepare(std::size_t slot, PieceWorker& worker);
    int readFile(std::size_t slot, QByteArray& bytes, Result& result);
    void finish(std::size_t slot, Result result);
    void seal(std::size_t slot);

    const std::vector<Piece> m_pieces;
    const Settings m_settings;
    std::vector<Result> m_results;
    // A file of several pieces is opened by the first worker that reads one,
    // and checked for changes by the last; indexed by the slot of its first.
    std::vector<std::unique_ptr<SharedSource>> m_sources;
    std::vector<std::size_t> m_firstSlot;
    // With a password, a file's encoder moves from piece to piece as each is sealed.
    std::vector<std::unique_ptr<WinZipAesEncoder>> m_encoders;
    std::vector<bool> m_prepared; // read and deflated, maybe not yet encrypted
    std::vector<bool> m_ready;    // handed to the writer
    std::vector<bool> m_released;
    std::int64_t m_waiting = 0; // bytes of ready, unreleased results
    int m_waiters = 0;
    std::size_t m_next = 0; // the next piece a worker takes
    bool m_stop = false;
    Result m_cancelled;
    std::unique_ptr<PieceWorker> m_callerWorker; // when no thread could be started
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_workers;
};

} // namespace mirtavel
