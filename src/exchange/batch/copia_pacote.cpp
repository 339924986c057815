#include "exchange/batch/copia_pacote.h"

#include "common/datas.h"
#include "common/historico.h"
#include "db/camada_basedados.h"

namespace tarvo {

QString fClausulaPacote(const QString& vArquivo) {
    return " IN '" + QString(vArquivo).replace('\'', QStringLiteral("''")) + "'";
}

bool fTemLinhas(Camada_BaseDados& vBanco, const QString& vSQL, const deskdb::Parametros& vParametros) {
    // The probe only asks whether a row exists: one row is enough, the rest need not be read.
    const QString sonda = "SELECT TOP 1 " + vSQL.mid(QStringLiteral("SELECT ").size());
    auto rs = vBanco.CONSULTA_Carregar(sonda, vParametros, false, true, 270);
    return rs && !rs->Eof();
}

void pCopiarParaPacote(Camada_BaseDados& vBanco, const QString& vArquivo, const QString& vTabela,
                       const QString& vLista, const QString& vResto, bool vAnexar,
                       const deskdb::Parametros& vParametros) {
    // A server's copy into a package table that already exists appends to it; the desktop engine
    // appends only through an INSERT into the other file.
    QString sql;
    if (vAnexar && vBanco.TipoBancoDados == 0)
        sql = "INSERT INTO [MS Access;DATABASE=" + vArquivo + "]." + vTabela + " SELECT " + vLista + " " +
              vResto;
    else
        sql = "SELECT " + vLista + " INTO " + vTabela + fClausulaPacote(vArquivo) + " " + vResto;
    vBanco.COMANDO_Executar(sql, vParametros, true, true, true, 15);
}

QString fDataPacote(double vData) {
    return "#" + FormatData(vData, QStringLiteral("yyyy/mm/dd")) + "#";
}

void pGravarPendenciaEnvio(int vNumero, const QString& vDescricao, const QString& vOrigem,
                           const QString& vTag) {
    pGravarHistorico(1, 0, 0, true,
                     QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro %1 - %2(%3) (%4). ###")
                         .arg(vNumero)
                         .arg(vDescricao, vOrigem, vTag));
}

}  // namespace tarvo
