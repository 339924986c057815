#pragma once
// Command line of the tarvoon program.

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

struct LinhaComando {
    enum class Modo {
        Janelas,
        SemJanelas,
        UmCiclo,
        Iniciar,
        Definir,
        Unidade,
        Codigo,
        Mostrar,
        LigarErp,
        CargaInicial,
        EnviarManual,
        ReceberManual,
        Ajuda,
        Versao
    };
    Modo modo = Modo::Janelas;
    QString pasta;           // --dir; "" = folder of the executable
    QStringList argumentos;  // NAME=VALUE pairs of --set/--unit/--code, FILE CONNECT of --link-erp,
                             // UNIT of --carga-inicial, FOLDER of --enviar-manual/--receber-manual
};

// Parses the arguments after the program name. On error returns nullopt and fills erro.
std::optional<LinhaComando> fInterpretarLinhaComando(const QStringList& args, QString& erro);

// The text printed by --help.
QString fTextoAjuda();

}  // namespace tarvo
