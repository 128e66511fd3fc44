/*
 * Turns libzip errors into text or a number for callers. Each text is read from a local
 * zip_error_t that is set up and freed here, so the error passed in is left as it was.
 */
#include "core/engines/zip/ZipHandle.h"

namespace mirtavel {

QString zipErrorText(const zip_error_t* error)
{
    // zip_error_strerror caches its text inside the error, hence the copy.
    zip_error_t copy;
    zip_error_init_with_code(&copy, zip_error_code_zip(error));
    copy.sys_err = zip_error_code_system(error);
    const QString text = QString::fromUtf8(zip_error_strerror(&copy));
    zip_error_fini(&copy);
    return text;
}

QString zipErrorText(int zipErrorCode, int systemErrno)
{
    zip_error_t error;
    zip_error_init_with_code(&error, zipErrorCode);
    error.sys_err = systemErrno;
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

int zipErrorNumber(const zip_error_t* error)
{
    const int code = zip_error_code_zip(error);
    // A failed call whose error holds ZIP_ER_OK is reported as ZIP_ER_INTERNAL, so the result is
    // never ZIP_ER_OK.
    return code == ZIP_ER_OK ? ZIP_ER_INTERNAL : code;
}

} // namespace mirtavel
