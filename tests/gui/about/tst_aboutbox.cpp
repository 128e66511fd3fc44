#include "ScriptedDialogs.h"
#include "core/text/Texts.h"
#include "gui/about/AboutBox.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace mirtavel;
using namespace mirtavel::gui;

class TestAboutBox : public QObject
{
    Q_OBJECT

private slots:
    void namesAndVersionInTheLanguageInForce_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("version");
        QTest::newRow("English") << int(kEnglish) << "About Mirtavel"
                                 << "Automatic BackUp"
                                 << "Version 4.00";
        QTest::newRow("Portuguese")
            << int(kPortuguese) << "Sobre o Mirtavel" << QString::fromUtf8("BackUp automático")
            << QString::fromUtf8("Versão 4.00");
    }
    void namesAndVersionInTheLanguageInForce()
    {
        QFETCH(int, language);
        QFETCH(QString, caption);
        QFETCH(QString, title);
        QFETCH(QString, version);
        setDefaultLang(static_cast<std::int16_t>(language));
        ScriptedDialogs dialogs;
        AboutBox about(dialogs);
        QCOMPARE(about.windowTitle(), caption);
        QCOMPARE(about.titleText(), title);
        QCOMPARE(about.versionText(), version);
        QVERIFY(about.okButton()->isDefault());
        about.show();
        about.okButton()->click();
        QVERIFY(!about.isVisible());
    }

    void versionForm()
    {
        QCOMPARE(aboutVersion(4, 0, 0), QStringLiteral("4.00"));
        QCOMPARE(aboutVersion(4, 1, 12), QStringLiteral("4.112"));
    }

    void systemInformationUnavailable()
    {
        setDefaultLang(kEnglish);
        QTemporaryDir emptyPath;
        const QByteArray savedPath = qgetenv("PATH");
        qputenv("PATH", emptyPath.path().toUtf8());
        ScriptedDialogs dialogs;
        dialogs.answers.push_back(QMessageBox::Ok);
        AboutBox about(dialogs);
        about.systemInfoButton()->click();
        qputenv("PATH", savedPath);
        QCOMPARE(dialogs.askedTexts(),
                 QStringList{QStringLiteral("System information is not available.")});
        QCOMPARE(dialogs.asked[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
};

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
