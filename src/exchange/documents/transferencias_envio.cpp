/*
 * Builds this unit's outgoing transfer packages. Each transfer note (TIPO 20) of the current unit
 * whose DATA_INCLUSAO lies after the cycle's cut-off is handled in one of three ways. A live note
 * becomes a password-protected zip holding its own rows, plus its products and colours. A
 * cancelled note that was already sent becomes an empty deletion notice. A cancelled note that was
 * never sent is unmarked. temLinhas probes a query for one row, fMontarPacoteNota creates a fresh
 * database, fills it with SELECT INTO … IN statements and compresses it, and fEnviarTRANSFERENCIAS
 * collects one entry per file. Any engine error or failed package turns the whole result into
 * {"0"}.
 */
#include "exchange/documents/transferencias_envio.h"

#include <memory>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/datas.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "exchange/documents/transferencias_registros.h"
#include "store/config_tarvo.h"
#include "transport/intake.h"
#include "transport/nomes_pacote.h"
#include "transport/pacote_banco.h"

namespace tarvo {

namespace {

// Reads "SELECT ..." as a probe for one row.
bool temLinhas(Camada_BaseDados& erp, const QString& selecao) {
    // mid(7) drops the leading "SELECT " (seven characters), so the argument must start with
    // exactly that text. For example, "SELECT LINK FROM T" becomes "SELECT TOP 1 LINK FROM T".
    auto rs = erp.CONSULTA_Carregar("SELECT TOP 1 " + selecao.mid(7), false, true, 270);
    return rs && !rs->Eof();
}

}  // namespace

QString fCitarArquivo(const QString& vArquivo) {
    // The copy is needed because replace works in place. For example, a path O'X.MDB becomes
    // O''X.MDB, which stays inside the quoted IN '…' literal.
    return QString(vArquivo).replace('\'', QStringLiteral("''"));
}

bool fNotaComItens(Camada_BaseDados& vErp, qlonglong vLink) {
    return temLinhas(vErp, "SELECT LINK FROM TABELA_NOTA2 WHERE LINK = " + QString::number(vLink));
}

bool fMontarPacoteNota(Camada_BaseDados& vErp, qlonglong vLink, const QString& vNomeZip, bool vProdutos) {
    const QString l = QString::number(vLink);
    const QString zip = pastas().vPastaEnviados + vNomeZip;
    // chopped(3) removes only the three extension letters and keeps the dot, so "….ZIP" becomes
    // "….MDB". This relies on a three-letter extension in vNomeZip.
    const QString banco = zip.chopped(3) + QStringLiteral("MDB");
    pCriarPasta(pastas().vPastaEnviados);
    // Files left by an earlier build of the same name are removed, so the database starts empty
    // and the zip holds only this build.
    pExcluirArquivo(banco);
    pExcluirArquivo(zip);
    pCriarBanco(banco);
    const QString in = " IN '" + fCitarArquivo(banco) + "'";
    // Each copy is a SELECT INTO that creates the table inside the package database and fills it
    // with the rows of this LINK only.
    auto copiar = [&](const QString& sql) { vErp.COMANDO_Executar(sql, true, true, true, 15); };
    copiar("SELECT * INTO TABELA_NOTA1" + in + " FROM TABELA_NOTA1 WHERE (LINK=" + l + ")");
    copiar("SELECT * INTO TABELA_NOTA2" + in + " FROM TABELA_NOTA2 WHERE (LINK=" + l + ")");
    if (vProdutos) {
        const QString juncaoPro =
            " FROM TABELA_NOTA2 INNER JOIN TABELA_PRO ON TABELA_NOTA2.CODIGO = TABELA_PRO.CODIGO WHERE "
            "(((TABELA_NOTA2.LINK)=" +
            l + "))";
        // The product table is created only when at least one item joins to a product row.
        if (temLinhas(vErp, "SELECT TABELA_PRO.CODIGO" + juncaoPro))
            copiar("SELECT DISTINCTROW TABELA_PRO.* INTO TABELA_PRO" + in + juncaoPro);
        // The LEFT JOIN with GROUP BY yields each colour once. HAVING drops items whose colour has
        // no TABELA_COR row, so the colour table is copied only when the probe finds a real
        // colour.
        const QString cores =
            " FROM TABELA_NOTA2 LEFT JOIN TABELA_COR ON TABELA_NOTA2.COR = TABELA_COR.CODIGO WHERE "
            "(((TABELA_NOTA2.LINK) = " +
            l +
            ")) GROUP BY TABELA_COR.CODIGO, TABELA_COR.NOME, TABELA_COR.DATA_ATUALIZADO HAVING "
            "(((TABELA_COR.CODIGO) IS NOT NULL))";
        const QString colunasCor =
            QStringLiteral("SELECT TABELA_COR.CODIGO, TABELA_COR.NOME, TABELA_COR.DATA_ATUALIZADO");
        if (temLinhas(vErp, colunasCor + cores)) copiar(colunasCor + " INTO TABELA_COR" + in + cores);
    }
    // Without the safety table nothing is protected or zipped, and the caller treats false as a
    // failed cycle.
    if (!fGravarSeguranca(banco)) return false;
    // The password is set on the database before compression, so the archive carries the protected
    // file.
    pDefinirSenhaPacote(banco, ajustes().senhaModulo);
    return fCompactarArquivo(true, banco, zip, true);
}

QStringList fEnviarTRANSFERENCIAS(double vDataReferencia) {
    QStringList entradas;
    std::unique_ptr<Camada_BaseDados> erp;
    try {
        erp = fAbrirBaseTarvo();
        const int atual = configTarvo().vUnidadeAtual;
        // The cut-off day is turned into the engine's date literal. Rows are compared with ">", so
        // only notes included after it are picked.
        const QString corte = erp->Con_DataHora(FormatData(vDataReferencia, QStringLiteral("dd/mm/yyyy")),
                                                false, true, true, false);
        // The unit is not part of the query; notes of other units are skipped in the loop instead.
        auto notas = erp->CONSULTA_Carregar(
            "SELECT * FROM TABELA_NOTA1 WHERE ((DATA_INCLUSAO) > " + corte + " AND (TIPO=20))", false, true,
            270);
        for (; notas && !notas->Eof(); notas->MoveNext()) {
            if (notas->valor(QStringLiteral("UNIDADE_NEGOCIO")).toInt() != atual) continue;
            const qlonglong link = notas->valor(QStringLiteral("LINK")).toLongLong();
            const int destino = notas->valor(QStringLiteral("CLIENTE")).toInt();
            const QString l = QString::number(link);
            // SITUACAO true marks the note as cancelled.
            const bool cancelada = notas->valor(QStringLiteral("SITUACAO")).toBool();
            const QString nomeZip =
                fNomePacoteEnderecado(atual, destino, QStringLiteral("TRAN"), link, "ZIP");
            if (nomeZip.isEmpty()) {
                // A LINK or unit code beyond the fixed width would shift every position of the name.
                pGravarHistorico(1, 0, 0, true,
                                 "### PENDÊNCIA DO SISTEMA. A transferência " + l +
                                     " não cabe no nome do arquivo e não será enviada. ###");
                continue;
            }
            QString nome;
            if (cancelada) {
                // Either lookup of the sent register is enough to count the note as sent before.
                if (fExisteTransferencia(QStringLiteral("TABELA_TRANSF_ENVIADAS"), link, false) ||
                    fExisteTransferencia(QStringLiteral("TABELA_TRANSF_ENVIADAS"), link, true)) {
                    // The notice has the same addressing as the package but a DEL extension and
                    // empty content.
                    nome = fNomePacoteEnderecado(atual, destino, QStringLiteral("TRAN"), link, "DEL");
                    pCriarPasta(pastas().vPastaEnviados);
                    pGravarArquivoTexto(pastas().vPastaEnviados + nome, QString());
                } else {
                    // Never sent: nothing to cancel at the destination.
                    erp->COMANDO_Executar(
                        QStringLiteral("UPDATE TABELA_NOTA1 SET DATA_INCLUSAO=NULL WHERE LINK=?"), {link},
                        true, false, true, 15);
                }
            } else {
                // An offline destination is skipped without a history line. The note stays
                // selectable while its DATA_INCLUSAO is after the cycle's cut-off.
                if (!fUnidadeOnLine(static_cast<std::int16_t>(destino))) continue;
                if (!fNotaComItens(*erp, link)) {
                    // A package without items fails its safety check and would hold every other
                    // transfer back; the note keeps its mark until it has items.
                    pGravarHistorico(1, 0, 1, true,
                                     "A transferência " + l + " não tem itens e não será enviada.");
                    continue;
                }
                nome = nomeZip;
                // A failed package aborts the whole cycle with {"0"} and discards entries
                // collected so far. Files already written to the sent folder stay there.
                if (!fMontarPacoteNota(*erp, link, nome, true)) {
                    notas->Close();
                    erp->BASE_Fechar();
                    return {QStringLiteral("0")};
                }
            }
            // Only the cancelled-and-never-sent branch leaves the name empty, and it produces no
            // entry.
            if (nome.isEmpty()) continue;
            const QVariant inclusao = notas->valor(QStringLiteral("DATA_INCLUSAO"));
            // A null or invalid inclusion date is written as today's date.
            const double dia = inclusao.isNull() || !inclusao.isValid() ? Date() : inclusao.toDouble();
            // Example: a package name followed by NUMERO 1234 as "0000001234" and "05/03/2024",
            // giving the fixed-width entry described with kLarguraEntradaTransferencia.
            entradas << nome +
                            QStringLiteral("%1").arg(notas->valor(QStringLiteral("NUMERO")).toLongLong(), 10,
                                                     10, QLatin1Char('0')) +
                            FormatData(dia, QStringLiteral("dd/mm/yyyy"));
        }
        if (notas) notas->Close();
        erp->BASE_Fechar();
        return entradas;
    } catch (const DbError& e) {
        // The error is logged under the family label. Closing is then tried with its own errors
        // swallowed, so the function still returns {"0"}.
        pGravarErroDocumento(e, QStringLiteral("TRANSFERÊNCIAS"));
        try {
            if (erp) erp->BASE_Fechar();
        } catch (const DbError&) {
        }
        return {QStringLiteral("0")};
    }
}

}  // namespace tarvo
