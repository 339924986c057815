/*
 * Creates or moves one product's row of TABELA_ESTOQUE_UN for one unit. When the row is missing it
 * inserts it: a row of this unit whose product is found in TABELA_PRO copies that product's
 * quantities, minimum and maximum; any other new row puts the signed quantity in the column of
 * vTipo and zero in the other two. When the row exists, only the dates given and the column of
 * vTipo are updated. The second overload opens the ERP database, runs the first one and closes it.
 */
#include "exchange/batch/estoque_unidade.h"

#include <QStringList>

#include <cmath>

#include "db/camada_basedados.h"
#include "store/config_tarvo.h"

namespace tarvo {

namespace {

// Quantities are kept as the format "0.000" gives them.
double tresCasas(double v) {
    // Rounds to three decimals: 1.23456 → round(1234.56) = 1235 → 1.235.
    return std::round(v * 1000.0) / 1000.0;
}

// A missing or null value counts as zero, so a sum never picks up an invalid quantity.
double numero(const QVariant& v) {
    return (!v.isValid() || v.isNull()) ? 0.0 : v.toDouble();
}

// Gives the quantity column of vTipo, or null for any other value; a null column leaves only the
// dates to write.
const char* colunaDoTipo(int vTipo) {
    switch (vTipo) {
        case 0:
            return "UN_ESTOQUE";
        case 1:
            return "UN_CONSIGNADA";
        case 2:
            return "UN_ENCOMENDADA";
        default:
            return nullptr;
    }
}

}  // namespace

void pAtualizarEstoqueUnidade(Camada_BaseDados& vBanco, const QString& vCodigo, int vUnidade,
                              double vQuantidade, int vModo, int vTipo, double vDataVenda,
                              double vDataContagem) {
    QStringList colunas;
    deskdb::Parametros valores;
    // The dates are gathered first so that both the INSERT and the UPDATE below carry them.
    if (vDataVenda != 0) {
        colunas << QStringLiteral("DATA_VENDA");
        valores << vDataVenda;
    }
    if (vDataContagem >= 0) {
        colunas << QStringLiteral("DATA_CONTAGEM");
        valores << vDataContagem;
    }
    // vModo 0 gives −1 and any other value gives +1; mode 2 also gives +1, because it only
    // replaces the current value.
    const double sinal = vModo != 0 ? 1.0 : -1.0;
    const char* coluna = colunaDoTipo(vTipo);

    auto rs = vBanco.CONSULTA_Carregar(
        QStringLiteral("SELECT * FROM TABELA_ESTOQUE_UN WHERE CODIGO = ? AND UNIDADE_NEGOCIO = ?"),
        {vCodigo, vUnidade}, false, true, 270);
    // The product has no row for this unit, so one is inserted.
    if (rs->Eof()) {
        colunas << QStringLiteral("CODIGO") << QStringLiteral("UNIDADE_NEGOCIO");
        valores << vCodigo << vUnidade;
        bool doProduto = false;
        if (vUnidade == configTarvo().vUnidadeAtual) {
            auto pro = vBanco.CONSULTA_Carregar(
                QStringLiteral("SELECT QT_ESTOQUE, QT_CONSIGNADA, QT_ENCOMENDADA, QT_MINIMO, QT_MAXIMO FROM "
                               "TABELA_PRO WHERE CODIGO = ?"),
                {vCodigo}, false, true, 270);
            if (!pro->Eof()) {
                doProduto = true;
                colunas << "UN_ESTOQUE"
                        << "UN_CONSIGNADA"
                        << "UN_ENCOMENDADA"
                        << "UN_MINIMO"
                        << "UN_MAXIMO";
                for (const char* c :
                     {"QT_ESTOQUE", "QT_CONSIGNADA", "QT_ENCOMENDADA", "QT_MINIMO", "QT_MAXIMO"})
                    valores << numero(pro->valor(QLatin1String(c)));
            }
        }
        // For example, vTipo 1, vQuantidade 2 and vModo 0 give UN_ESTOQUE 0, UN_CONSIGNADA −2 and
        // UN_ENCOMENDADA 0.
        if (!doProduto) {
            for (int t = 0; t < 3; ++t) {
                colunas << QLatin1String(colunaDoTipo(t));
                valores << (t == vTipo ? tresCasas(vQuantidade * sinal) : 0.0);
            }
            if (vUnidade == configTarvo().vUnidadeAtual) {
                colunas << "UN_MINIMO"
                        << "UN_MAXIMO";
                valores << 0.0 << 0.0;
            }
        }
        // There is one placeholder per column: three columns give "?, ?, ?, ", which is chopped to
        // "?, ?, ?".
        vBanco.COMANDO_Executar("INSERT INTO TABELA_ESTOQUE_UN (" + colunas.join(", ") + ") VALUES (" +
                                    QString("?, ").repeated(colunas.size()).chopped(2) + ")",
                                valores, true, false, true, 3);
        return;
    }
    if (coluna) {
        // Example with a current value of 5 and vQuantidade 3: mode 1 gives 8, mode 0 gives 2, and
        // mode 2 treats the current value as 0 and gives 3.
        const double atual = vModo == 2 ? 0.0 : numero(rs->valor(QLatin1String(coluna)));
        colunas << QLatin1String(coluna);
        valores << tresCasas(vQuantidade * sinal + atual);
    }
    // A vTipo outside 0–2 with no dates leaves nothing to write.
    if (colunas.isEmpty()) return;
    QStringList sets;
    for (const QString& c : colunas) sets << c + " = ?";
    // The key values are appended after the SET values, in the order of the WHERE clause.
    valores << vCodigo << vUnidade;
    vBanco.COMANDO_Executar(
        "UPDATE TABELA_ESTOQUE_UN SET " + sets.join(", ") + " WHERE CODIGO = ? AND UNIDADE_NEGOCIO = ?",
        valores, true, false, true, 3);
}

void pAtualizarEstoqueUnidade(const QString& vCodigo, int vUnidade, double vQuantidade, int vModo, int vTipo,
                              double vDataVenda, double vDataContagem) {
    auto banco = fAbrirBaseTarvo();
    pAtualizarEstoqueUnidade(*banco, vCodigo, vUnidade, vQuantidade, vModo, vTipo, vDataVenda, vDataContagem);
    banco->BASE_Fechar();
}

}  // namespace tarvo
