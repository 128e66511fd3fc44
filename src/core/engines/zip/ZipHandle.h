#pragma once

#include <QString>
#include <memory>
#include <zip.h>

namespace mirtavel {

// An open libzip archive. Dropping the handle discards unsaved changes; only an
// explicit zip_close writes anything.
struct ZipDiscard
{
    void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

// libzip's own description of an error, unchanged.
QString zipErrorText(const zip_error_t* error);
QString zipErrorText(int zipErrorCode, int systemErrno = 0);

// libzip's error number, or ZIP_ER_INTERNAL when an error carries none.
int zipErrorNumber(const zip_error_t* error);

} // namespace mirtavel
