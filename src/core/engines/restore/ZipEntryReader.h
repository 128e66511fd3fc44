#pragma once

#include "core/engines/restore/ArchiveRestore.h"
#include "core/engines/zip/WinZipAes.h"
#include "core/engines/zip/ZipHandle.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <zip.h>

namespace mirtavel {

// What reading one entry came to.
struct EntryReadOutcome
{
    bool ok = false;
    RestoreFailure::Kind kind = RestoreFailure::Corrupt;
    QString reason;
    int code = 0; // libzip's error number where it names the fault
};

// Reads entries' data, piece by piece, through one handle of an archive (one
// reader per thread). Stored and deflated entries, plain or WinZip AES, are
// decrypted and inflated here, each entry's keys derived from the password's
// prepared pads; other methods go through libzip. Either way an entry counts
// as read only when its CRC or authentication code matches and it holds
// exactly its listed size.
class ZipEntryReader
{
public:
    // `password` and `keys` outlive the reader; `keys` is null without a password.
    ZipEntryReader(zip_t* archive, const SecretBytes& password, const ZipPassword* keys);
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;

    // Takes the bytes of each piece; a text says why they could not be kept.
    using Sink = std::function<QString(const char*, std::int64_t)>;
    // Told the size of each piece after the sink; false stops the reading.
    using Paced = std::function<bool(std::int64_t)>;

    EntryReadOutcome read(zip_uint64_t index, std::int64_t size, const Sink& sink,
                          const Paced& paced);

private:
    struct Entry;
    class Output;
    EntryReadOutcome readThroughLibrary(zip_uint64_t index, Output& output);
    EntryReadOutcome readRaw(const Entry& entry, Output& output);
    EntryReadOutcome inflateInto(const char* data, std::int64_t length, Output& output,
                                 bool& ended);

    zip_t* m_archive;
    const SecretBytes& m_password;
    const ZipPassword* m_keys;
    QByteArray m_in;
    QByteArray m_out;
    struct Inflater;
    std::unique_ptr<Inflater> m_inflater;
};

} // namespace mirtavel
