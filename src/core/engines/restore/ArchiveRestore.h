#pragma once

#include "core/platform/SecretBytes.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace mirtavel {

class ZipArchiveReader;

// What to take out of an archive, and where to.
struct RestoreRequest
{
    enum Mode
    {
        Extract, // write the chosen entries below `folder`
        Test,    // read the chosen entries back and check them; write nothing
    };

    // What becomes of a file that is already where an entry goes.
    enum Replace
    {
        ReplaceAlways,
        ReplaceOlder, // only a file older than the entry; a newer one is kept
        ReplaceNever,
    };

    QString archivePath; // ignored when an open reader is given
    QString folder;      // created when missing; ignored when testing
    // Entries go back where they were saved from ("Root/home/u/a" to
    // /home/u/a) instead of below `folder`; entries of other systems' forms
    // are refused.
    bool toOriginalPlaces = false;
    Replace replace = ReplaceAlways;
    SecretBytes password; // opens encrypted entries; empty for none
    QStringList entries;  // entry names or folder prefixes ("Root/docs"); empty for all
    Mode mode = Extract;
    int threads = 0; // reading at most this many entries at once; 0 for as many as help
};

// How far a restore is: entries finished (whole or not) and bytes read, of the
// chosen entries' sizes as the archive gives them.
struct RestoreProgress
{
    std::int64_t entriesDone = 0;
    std::int64_t entriesTotal = 0;
    std::int64_t bytesDone = 0;
    std::int64_t bytesTotal = 0;
};

// One entry that was not restored, or a name that matched none.
struct RestoreFailure
{
    enum Kind
    {
        Refused,    // it would have led out of the folder
        Corrupt,    // its data does not read back whole
        Unreadable, // the library cannot open it (password, method)
        NotWritten, // the folder refused the file
        NotFound,   // a name asked for that no entry has
        NoPlace,    // restoring to original places: no place on this computer
    };

    QString entryName;
    Kind kind = Corrupt;
    QString reason; // libzip's words where they come from it
};

struct RestoreResult
{
    // Set when the restore as a whole could not start or was stopped (the
    // archive does not open, a wrong password, no room, cancelled).
    int errorNumber = 0; // libzip's error number, or the nearest one
    QString errorText;   // libzip's words where they come from it
    bool cancelled = false;
    std::vector<RestoreFailure> failures; // in archive order, names not found first
    std::int64_t entriesTotal = 0;        // entries chosen
    std::int64_t entriesRestored = 0;     // of those, entries written (or tested) whole
    std::int64_t filesTotal = 0;          // chosen entries that are not folders
    std::int64_t filesRestored = 0;       // of those, written (or tested) whole
    std::int64_t bytesRestored = 0;
    QStringList restored; // the paths of the files and links written, in archive order
    QStringList kept;     // the paths of files left as they were, by the replace rule

    bool whole() const { return errorText.isEmpty() && failures.empty(); }
};

// Both are called one at a time, from whichever of the restore's threads is
// at that point.
struct RestoreHooks
{
    // Called after every entry and every few hundred KB.
    std::function<void(const RestoreProgress&)> progress;
    // Asked between entries and between pieces of one; true stops the restore,
    // leaving every file written so far whole and none in part.
    std::function<bool()> cancelRequested;
};

// Extracts or tests the chosen entries of an archive. A failing entry does not
// stop the others: failures are listed in the result. Before writing, the
// chosen entries' size is compared with the free space of the folder. Files
// get their stored permission bits under the umask (never more than stored)
// and their stored modification time; links are made last, and only those
// that stay inside the folder. Entries are read on the calling thread and on
// up to three more where the cores allow, each through its own handle of the
// archive; results and failures still come in archive order.
RestoreResult restoreArchive(const RestoreRequest& request, const RestoreHooks& hooks = {});
// The same over an archive already open in `reader`.
RestoreResult restoreArchive(ZipArchiveReader& reader, const RestoreRequest& request,
                             const RestoreHooks& hooks = {});

// The paths of the files that restoring the chosen entries to their original
// places would replace although they are newer on disk than in the archive.
QStringList filesNewerOnDisk(const ZipArchiveReader& reader, const RestoreRequest& request);

} // namespace mirtavel
