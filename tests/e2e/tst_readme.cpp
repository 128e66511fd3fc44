// The README's shell examples, run as written, one after the other, in a
// temporary home: every block fenced "```sh" runs with bash (set -eu, so any
// failing command fails the block); a block fenced "```sh skip" is left out.
// `mirtavel-cli` is the built program. The home holds ~/Documents and
// ~/Pictures with a few files for the examples to back up.
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One runnable example from the README; line is the 1-based line of its opening fence and names
// the data row, so a failing row points straight at the README.
struct ShellBlock
{
    int line = 0; // of the opening fence
    QString code;
};

// Scans line by line: a fence matches "```sh" with an optional "skip" word and trailing blanks, so
// "```shell" or "```sh -x" does not open a block. The body is every following line up to the next
// one starting with "```", each with its newline put back. A block that is never closed runs to
// the end of the text.
QList<ShellBlock> shellBlocks(const QString& markdown)
{
    static const QRegularExpression opening(QStringLiteral(R"(^```sh(\s+skip)?\s*$)"));
    QList<ShellBlock> blocks;
    const QStringList lines = markdown.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto match = opening.match(lines.at(i));
        if (!match.hasMatch())
            continue;
        ShellBlock block{int(i + 1), {}};
        // The inner loop leaves i on the closing fence and the outer ++i steps past it. Skipped
        // blocks are consumed the same way, so their bodies are never tested as fences.
        for (++i; i < lines.size() && !lines.at(i).startsWith("```"); ++i)
            block.code += lines.at(i) + '\n';
        if (!match.hasCaptured(1))
            blocks << block;
    }
    return blocks;
}

} // namespace

class TestReadme : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_temp;
    QProcessEnvironment m_env;

    // The HOME every example and the --help run see; it starts empty apart from the files below.
    QString home() const { return m_temp.filePath("home"); }

private slots:
    // Runs once before all rows, so every block works in the same home and later blocks see what
    // earlier ones left.
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        QVERIFY(writeTestFile(home() + "/Documents/letter.odt", "Dear reader"));
        QVERIFY(writeTestFile(home() + "/Documents/notes/todo.txt", "back up"));
        QVERIFY(writeTestFile(home() + "/Documents/draft.tmp", "scratch"));
        QVERIFY(writeTestFile(home() + "/Pictures/beach.jpg", QByteArray(4096, 'j')));
        QVERIFY(writeTestFile(home() + "/Pictures/2024/hill.jpg", QByteArray(2048, 'h')));
        const QString bin = m_temp.filePath("bin");
        QVERIFY(QDir().mkpath(bin));
        // The link puts the program on PATH under the name the README uses. Prepending bin below
        // makes this copy win over any other mirtavel-cli already on PATH.
        QVERIFY(QFile::link(qEnvironmentVariable("MIRTAVEL_CLI"), bin + "/mirtavel-cli"));

        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("HOME", home());
        m_env.insert("PATH", bin + ':' + m_env.value("PATH"));
        m_env.insert("LANG", "C.UTF-8");
        m_env.insert("MIRTAVEL_NO_SHUTDOWN", "1");
        // Removed so locale and program settings from the environment running the tests do not
        // leak into the examples; LANG alone then sets the locale.
        for (const char* name : {"LC_ALL", "LC_TIME", "LC_MESSAGES", "MIRTAVEL_HOME",
                                 "MIRTAVEL_ZIP_PASSWORD", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            m_env.remove(QString::fromLatin1(name));
    }

    // One row per runnable block, in README order. An empty list fails rather than letting the
    // test pass with nothing run.
    void examples_data()
    {
        QTest::addColumn<QString>("code");
        QFile readme(QStringLiteral(MIRTAVEL_README));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QList<ShellBlock> blocks = shellBlocks(QString::fromUtf8(readme.readAll()));
        QVERIFY2(!blocks.isEmpty(), "the README has no shell example to run");
        for (const ShellBlock& block : blocks)
            QTest::addRow("README.md line %d", block.line) << block.code;
    }
    // The reference block under "## Command reference" is what --help prints,
    // the text the manual page is made from.
    void commandReferenceIsTheHelpText()
    {
        const QString readme = QString::fromUtf8(readTestFile(QStringLiteral(MIRTAVEL_README)));
        const qsizetype section = readme.indexOf("\n## Command reference\n");
        QVERIFY(section > 0);
        // The opening fence "\n```text\n" is 9 characters. The block starts at start + 9. The
        // search for the closing fence starts at start + 8, the fence's own newline, so an empty
        // block is still found. The length end + 1 - (start + 9) keeps the last content line's
        // newline; for content "a\n" the length is 2.
        const qsizetype start = readme.indexOf("\n```text\n", section);
        QVERIFY(start > 0);
        const qsizetype end = readme.indexOf("\n```\n", start + 8);
        QVERIFY(end > 0);
        const QString block = readme.mid(start + 9, end + 1 - (start + 9));

        QProcess cli;
        cli.setProcessEnvironment(m_env);
        // The program is run directly here, not through the PATH link.
        cli.start(qEnvironmentVariable("MIRTAVEL_CLI"), {"--help"});
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 0);
        QCOMPARE(block, QString::fromUtf8(cli.readAllStandardOutput()));
    }

    void examples()
    {
        QFETCH(QString, code);
        QProcess shell;
        shell.setProcessEnvironment(m_env);
        shell.setWorkingDirectory(home());
        shell.setProcessChannelMode(QProcess::MergedChannels);
        // pipefail makes a failure anywhere in a pipeline count, not only in its last command.
        shell.start("bash", {"-eu", "-o", "pipefail", "-c", code});
        QVERIFY(shell.waitForStarted());
        // Closing stdin gives any command that reads it end-of-file at once, instead of leaving it
        // blocked until the 300 s timeout.
        shell.closeWriteChannel();
        QVERIFY(shell.waitForFinished(300000));
        // The channels are merged, so the failure message shows stdout and stderr in the order
        // they were printed.
        const QString output = QString::fromUtf8(shell.readAll());
        QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0,
                 qPrintable(code + "\n--- printed:\n" + output));
    }
};

QTEST_GUILESS_MAIN(TestReadme)
#include "tst_readme.moc"
