#include "common/traducao.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace tarvo {

bool fCarregarTraducoesQt(QCoreApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const QString pasta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt_pt_BR" gathers the catalogues of every Qt module; "qtbase_pt_BR" alone when it is missing.
    for (const char* catalogo : {"qt_pt_BR", "qtbase_pt_BR"}) {
        auto t = std::make_unique<QTranslator>();
        if (!t->load(QString::fromLatin1(catalogo), pasta) || !QCoreApplication::installTranslator(t.get()))
            continue;
        t.release()->setParent(&app);  // the application keeps it for its lifetime
        return true;
    }
    return false;
}

}  // namespace tarvo
