#include "gui/widgets/QtTranslations.h"

#include "core/text/Texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace mirtavel::gui {

namespace {

// The catalogue lives with the application object, found again by its name.
const char* const kTranslatorName = "mirtavelQtTranslations";

QTranslator* installedTranslator()
{
    return QCoreApplication::instance()->findChild<QTranslator*>(QLatin1String(kTranslatorName),
                                                                 Qt::FindDirectChildrenOnly);
}

} // namespace

bool followLanguageInQt(std::int16_t languageOffset)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return false;
    QTranslator* installed = installedTranslator();
    if (languageOffset != kPortuguese) {
        if (installed) {
            QCoreApplication::removeTranslator(installed);
            delete installed;
        }
        return true;
    }
    if (installed)
        return true;
    auto* translator = new QTranslator(application);
    translator->setObjectName(QLatin1String(kTranslatorName));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt_pt_BR" gathers the catalogues of every Qt module; "qtbase_pt_BR"
    // alone holds what the widgets say.
    if (!translator->load(QStringLiteral("qt_pt_BR"), folder) &&
        !translator->load(QStringLiteral("qtbase_pt_BR"), folder)) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace mirtavel::gui
