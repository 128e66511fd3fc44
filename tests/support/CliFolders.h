#pragma once

#include "CliRunner.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

// For command-line tests: a fresh temporary folder per test holding a program
// folder ("home"), a source tree ("src": a.txt, deep/b.txt) and a destination
// ("dest"), and the CLI run on them in English.
class CliFolders
{
protected:
    void makeFolders()
    {
        m_temp = std::make_unique<QTemporaryDir>();
        QDir().mkpath(home());
        QDir().mkpath(dest());
        writeTestFile(src() + "/a.txt", "alpha");
        writeTestFile(src() + "/deep/b.txt", "beta");
        m_env = cliEnvironment(home(), m_temp->filePath("config"));
    }

    QString home() const { return m_temp->filePath("home"); }
    QString src() const { return m_temp->filePath("src"); }
    QString dest() const { return m_temp->filePath("dest"); }
    CliRun cli(const QStringList& args, const QByteArray& input = {}) const
    {
        return runCli(args, input, m_env);
    }

    std::unique_ptr<QTemporaryDir> m_temp;
    QProcessEnvironment m_env;
};
