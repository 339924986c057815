/*
 * Reads the first row of TABELA_CONFIG from OnLine.mdb in the given folder into a ConfigBASE,
 * opening the database with the module password from ajustes(). Small reader helpers wrap each
 * field lookup so that a DbError for a missing field gives a null QVariant, which each converter
 * turns into an empty string, zero or false. A DbError from opening, reading or closing ends the
 * read and returns whatever was filled so far. The host, URL, user and password fields pass
 * through fCifrarTexto before they are stored.
 */
#include "updater/config_base.h"

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/cifra.h"
#include "db/dberro.h"
#include "db/deskdb.h"

namespace tarvo {

namespace {

QVariant ler(deskdb::Recordset& rs, const char* campo) {
    try {
        return rs.valor(QLatin1String(campo));
    } catch (const DbError&) {
        return {};  // a field an old file lacks keeps its default
    }
}

QString texto(deskdb::Recordset& rs, const char* campo) {
    const QVariant v = ler(rs, campo);
    // A null value, whether the field is absent or stored as NULL, becomes an empty string.
    return v.isNull() ? QString() : v.toString();
}

int inteiro(deskdb::Recordset& rs, const char* campo) {
    // A null QVariant converts to 0, so a missing field reads as 0.
    return ler(rs, campo).toInt();
}

bool booleano(deskdb::Recordset& rs, const char* campo) {
    // Read as a number, so any nonzero value counts as true (-1 and 1 alike); null gives 0 and so
    // false.
    return ler(rs, campo).toDouble() != 0;
}

QString cifrado(deskdb::Recordset& rs, const char* campo) {
    return fCifrarTexto(texto(rs, campo));
}

}  // namespace

ConfigBASE fLerConfigBASE(const QString& pastaSistema) {
    ConfigBASE c;
    try {
        auto banco =
            deskdb::Database::OpenDatabase(fLocalizarArquivo(pastaSistema, QStringLiteral("OnLine.mdb")),
                                           false, true, QStringLiteral(";pwd=") + ajustes().senhaModulo);
        auto rs = banco->OpenRecordset(QStringLiteral("TABELA_CONFIG"), deskdb::TipoRecordset::Snapshot);
        // An empty table leaves every field at its default; only the first row is ever read.
        if (!rs->Eof()) {
            c.vPasta = texto(*rs, "CON_PASTA");
            c.vIntervalo = inteiro(*rs, "CON_INTERVALO");
            c.vTipoHora = booleano(*rs, "CON_TIPOHORA");
            c.vLocalBaseTarvo = texto(*rs, "CON_BASEDADOS");
            c.vTempoEspera = inteiro(*rs, "CON_TEMPOESPERA");
            c.vPeriodo = inteiro(*rs, "CON_PERIODO");
            c.vPassivoFTP = booleano(*rs, "CON_FTPPASSIVO");
            c.vRemoteHost1 = cifrado(*rs, "CON_REMOTEHOST1");
            c.vRemotePort1 = inteiro(*rs, "CON_REMOTEPORT1");
            c.vURL1 = cifrado(*rs, "CON_URL1");
            c.vUserName1 = cifrado(*rs, "CON_USERNAME1");
            c.vPassWord1 = cifrado(*rs, "CON_PASSWORD1");
            c.vRemoteHost2 = cifrado(*rs, "CON_REMOTEHOST2");
            c.vRemotePort2 = inteiro(*rs, "CON_REMOTEPORT2");
            c.vURL2 = cifrado(*rs, "CON_URL2");
            c.vUserName2 = cifrado(*rs, "CON_USERNAME2");
            c.vPassWord2 = cifrado(*rs, "CON_PASSWORD2");
        }
        rs->Close();
        banco->Close();
    } catch (const DbError&) {
    }
    // Also reached after a caught DbError: fields read before the throw keep their values, the
    // others their defaults.
    return c;
}

}  // namespace tarvo
