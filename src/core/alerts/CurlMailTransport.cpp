/*
 * Sends one mail message over SMTP with libcurl. send sets up an easy handle from an SmtpRequest
 * and feeds the message through readUpload. stopWhenAsked ends the transfer when the request's
 * stop token fires. The result is an empty text on success, otherwise a message built from
 * libcurl's error text and the server's reply code. The handle and the recipient list are freed by
 * the unique_ptr deleters on every return.
 */
#include "core/alerts/MailTransport.h"

#include <cstring>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace mirtavel {

namespace {

struct EasyDeleter
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The upload state: the message being sent, and how many of its bytes have already been handed to
// libcurl.
struct Upload
{
    const QByteArray& bytes;
    qsizetype offset = 0;
};

// Copies as much as fits. With 100 bytes and room for 64, it gives 64, then 36, then 0; the 0
// tells libcurl the upload is complete.
size_t readUpload(char* buffer, size_t size, size_t count, void* userData)
{
    auto* upload = static_cast<Upload*>(userData);
    const auto room = static_cast<qsizetype>(size * count);
    const qsizetype left = upload->bytes.size() - upload->offset;
    const qsizetype chunk = std::min(room, left);
    std::memcpy(buffer, upload->bytes.constData() + upload->offset, static_cast<size_t>(chunk));
    upload->offset += chunk;
    return static_cast<size_t>(chunk);
}

// Called by the client at least once a second, also while it waits for the
// server; a non-zero answer ends the transfer.
int stopWhenAsked(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // userData is the request's stop token, as passed in send.
    return static_cast<const std::stop_token*>(userData)->stop_requested() ? 1 : 0;
}

void initialiseCurlOnce()
{
    static std::once_flag once;
    // call_once limits the global setup to a single call, even when senders start on several
    // threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

long useSslLevel(SmtpTls tls)
{
    switch (tls) {
    case SmtpTls::Implicit:
    case SmtpTls::StartTlsRequired:
        // Both of these require TLS, so the transfer fails rather than going on in plain text.
        return CURLUSESSL_ALL;
    case SmtpTls::StartTlsIfOffered:
        // TRY uses TLS when the server offers it and goes on without it otherwise.
        return CURLUSESSL_TRY;
    }
    // Reached only for a value outside the enum; it falls back to requiring TLS.
    return CURLUSESSL_ALL;
}

} // namespace

QString CurlMailTransport::send(const SmtpRequest& request, const QByteArray& message)
{
    initialiseCurlOnce();
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle)
        return QStringLiteral("the SMTP client could not start");
    CURL* curl = handle.get();

    // The byte arrays, the recipient list, the upload state and the error buffer are locals that
    // live until curl_easy_perform returns, since it uses them.
    const QByteArray url = request.url.toUtf8();
    // Both addresses go in angle brackets, the form that SMTP's MAIL FROM and RCPT TO take.
    const QByteArray from = '<' + request.senderAddress.toUtf8() + '>';
    const QByteArray user = request.userName.toUtf8();
    const QByteArray password = request.password.toUtf8();
    const QByteArray caFile = request.caFile.toLocal8Bit();
    std::unique_ptr<curl_slist, ListDeleter> recipients(
        curl_slist_append(nullptr, ('<' + request.recipientAddress.toUtf8() + '>').constData()));
    Upload upload{message};
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // Only SMTP and SMTPS are allowed, whatever scheme the URL names.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Without a port, the port in the URL or the scheme's default applies.
    if (request.port)
        curl_easy_setopt(curl, CURLOPT_PORT, static_cast<long>(*request.port));
    curl_easy_setopt(curl, CURLOPT_USE_SSL, useSslLevel(request.tls));
    // The server's certificate and its host name are both verified.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    // An empty user name sends no credentials at all.
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.limits.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.limits.totalTimeoutMs));
    // Tells libcurl not to use signals.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // The progress callback is installed only when the token can ever be stopped; setting
    // NOPROGRESS to 0 is what turns it on.
    if (request.stop.stop_possible()) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, stopWhenAsked);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &request.stop);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_OK)
        return QString();
    // A stop from the token is reported in words of its own, not as a libcurl error.
    if (result == CURLE_ABORTED_BY_CALLBACK)
        return QStringLiteral("stopped before the server took the message");
    // libcurl's detailed text is preferred, with the generic text for the code as the fallback.
    QString error = QString::fromUtf8(errorBuffer).trimmed();
    if (error.isEmpty())
        error = QString::fromUtf8(curl_easy_strerror(result));
    long response = 0;
    // The server's reply code is appended only when one was received.
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response) == CURLE_OK && response > 0)
        error += QStringLiteral(" (server reply %1)").arg(response);
    return error;
}

} // namespace mirtavel
