#pragma once

// A real SMTP server on 127.0.0.1 for the tests (python3-aiosmtpd), with a
// self-signed certificate the test makes, and stand-in commands that record
// how they were called.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <optional>

namespace testing {

inline QString debianPython()
{
    // The system's python holds the Debian package aiosmtpd.
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
               ? QStringLiteral("/usr/bin/python3")
               : QStringLiteral("python3");
}

// cert.pem (also the trusted bundle) and key.pem for 127.0.0.1 and localhost.
inline bool makeCertificate(const QString& dir)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
                   QStringLiteral("-keyout"), dir + QStringLiteral("/key.pem"),
                   QStringLiteral("-out"), dir + QStringLiteral("/cert.pem")});
    return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
}

class SmtpTestServer
{
public:
    enum class Mode
    {
        Plain,
        StartTls,
        Implicit
    };

    SmtpTestServer() = default;
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;
    ~SmtpTestServer()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }

    // `certDir` holds cert.pem and key.pem; records go to a file in `workDir`.
    bool start(Mode mode, const QString& certDir, const QString& workDir,
               const QString& user = QString(), const QString& password = QString())
    {
        static const QString modes[] = {QStringLiteral("plain"), QStringLiteral("starttls"),
                                        QStringLiteral("implicit")};
        m_record = workDir + QStringLiteral("/smtp-record.jsonl");
        QFile::remove(m_record);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(debianPython(),
                        {QStringLiteral(MIRTAVEL_SMTP_SERVER_SCRIPT), QStringLiteral("--mode"),
                         modes[static_cast<int>(mode)], QStringLiteral("--cert"),
                         certDir + QStringLiteral("/cert.pem"), QStringLiteral("--key"),
                         certDir + QStringLiteral("/key.pem"), QStringLiteral("--record"), m_record,
                         QStringLiteral("--user"), user, QStringLiteral("--password"), password});
        if (!m_process.waitForStarted(10000))
            return false;
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(20000))
                return false;
        }
        m_port = m_process.readLine().trimmed().toInt();
        return m_port > 0;
    }

    int port() const { return m_port; }

    QList<QJsonObject> records(const QString& event) const
    {
        QList<QJsonObject> found;
        QFile file(m_record);
        if (!file.open(QIODevice::ReadOnly))
            return found;
        while (!file.atEnd()) {
            const QJsonObject entry = QJsonDocument::fromJson(file.readLine()).object();
            if (entry.value(QStringLiteral("event")).toString() == event)
                found << entry;
        }
        return found;
    }

private:
    QProcess m_process;
    QString m_record;
    int m_port = 0;
};

// Puts a command in `dir` that writes its arguments (each ended by a NUL) to
// NAME.args and its standard input to NAME.stdin, then ends with `status`.
// With `release` set it waits for that file to exist before it reads its input.
inline bool makeStandIn(const QString& dir, const QString& name, int status = 0,
                        const QString& release = QString())
{
    QFile script(dir + QLatin1Char('/') + name);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    const QString wait =
        release.isEmpty()
            ? QString()
            : QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done\n").arg(release);
    script.write(QStringLiteral("#!/bin/sh\n"
                                "out='%1/%2'\n"
                                ": > \"$out.args\"\n"
                                "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$out.args\"; done\n"
                                "%4"
                                "/bin/cat > \"$out.stdin.part\"\n"
                                "mv \"$out.stdin.part\" \"$out.stdin\"\n"
                                "exit %3\n")
                     .arg(dir, name)
                     .arg(status)
                     .arg(wait)
                     .toUtf8());
    script.close();
    return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ExeOwner);
}

// The arguments a stand-in got, or nothing when it never ran.
inline std::optional<QStringList> standInArguments(const QString& dir, const QString& name)
{
    QFile file(dir + QLatin1Char('/') + name + QStringLiteral(".args"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList arguments;
    const QList<QByteArray> parts = file.readAll().split('\0');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        arguments << QString::fromUtf8(parts.at(i));
    return arguments;
}

inline QByteArray standInInput(const QString& dir, const QString& name)
{
    QFile file(dir + QLatin1Char('/') + name + QStringLiteral(".stdin"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace testing
