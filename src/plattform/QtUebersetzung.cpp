#include "plattform/QtUebersetzung.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace QtUebersetzung {

bool lade()
{
    static const bool geladen = [] {
        auto* uebersetzer = new QTranslator(QCoreApplication::instance());
        // German whatever the desktop's language: every text of the program is.
        if (!uebersetzer->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            delete uebersetzer;
            return false;
        }
        return QCoreApplication::installTranslator(uebersetzer);
    }();
    return geladen;
}

} // namespace QtUebersetzung
