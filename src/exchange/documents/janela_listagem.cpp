/*
 * Two modal windows over a note's products. Listagem lists the code, description and quantity of
 * the note's TIPO 20 rows, read from the module database in mode 1 (pending notes, with a button
 * to receive them into stock) or from the ERP database otherwise, and keeps the link and grade
 * number in hidden columns. A double-click opens ConsultaGrade, which sums the note's TIPO 35 rows
 * per colour and size into a grid whose columns come from the product's grade. Every query goes
 * through consultar, which opens a connection, copies all rows into memory and closes it again.
 */
#include "exchange/documents/janela_listagem.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>

#include <memory>
#include <vector>

#include "common/prompt.h"
#include "common/vb.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "exchange/documents/tela_grade.h"
#include "exchange/documents/transferencias_estado.h"
#include "exchange/documents/transferencias_estoque.h"
#include "store/base_online.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"

namespace tarvo {

namespace {

using Linhas = std::vector<std::vector<QVariant>>;

// Copies every field of every row into QVariants and closes the recordset, so the caller may close
// its connection before using the rows.
Linhas lerTudo(deskdb::Recordset& rs) {
    Linhas linhas;
    for (; !rs.Eof(); rs.MoveNext()) {
        std::vector<QVariant> l;
        for (int i = 0; i < rs.FieldCount(); ++i) l.push_back(rs.Fields(i).Value());
        linhas.push_back(std::move(l));
    }
    rs.Close();
    return linhas;
}
// A query on the ERP database (noErp) or on the module database.
Linhas consultar(bool noErp, const QString& sql, const deskdb::Parametros& p = {}) {
    // Each call opens and closes its own connection; nothing is kept between queries.
    if (noErp) {
        auto erp = fAbrirBaseTarvo();
        auto rs = erp->CONSULTA_Carregar(sql, p, false, true, 270);
        Linhas l = lerTudo(*rs);
        erp->BASE_Fechar();
        return l;
    }
    auto modulo = fAbrirBaseOnLineDireto();
    auto rs = modulo->OpenRecordset(sql, deskdb::TipoRecordset::Snapshot, 0, p);
    Linhas l = lerTudo(*rs);
    modulo->Close();
    return l;
}

QString formatado(const QVariant& v) {
    // A null value counts as 0; the second argument tells whether the number has a fractional
    // part.
    const double d = vazio(v) ? 0.0 : v.toDouble();
    return fFormatarNumero(d, d != static_cast<double>(static_cast<long long>(d)));
}

constexpr Qt::Alignment kDireita = Qt::AlignRight | Qt::AlignVCenter;

}  // namespace

// ---- Listagem -----------------------------------------------------------------------------------

Listagem::Listagem(int vQuemChama, std::int64_t vLinkChama, const QString& vNumeroUnidadeChama,
                   QWidget* parent)
    : QDialog(parent), modo_(vQuemChama), link_(vLinkChama) {
    setObjectName(QStringLiteral("Listagem"));
    setWindowTitle("Produtos da " + vNumeroUnidadeChama);
    setModal(true);
    setMinimumSize(fPixels(6490), fPixels(2730));
    // Columns: 0 code, 1 description, 2 quantity, 3 link and 4 grade number. The last two stay
    // hidden and are used by abrirGrade.
    grdConsulta_ = fNovaGrade(this, QStringLiteral("grdConsulta"), false);
    grdConsulta_->setColumnCount(5);
    pDefinirColuna(grdConsulta_, 0, QStringLiteral("Código"), 1440);
    pDefinirColuna(grdConsulta_, 1, QStringLiteral("Descrição"), 0);
    pDefinirColuna(grdConsulta_, 2, QStringLiteral("Quantidade"), 1200, kDireita);
    grdConsulta_->setColumnHidden(3, true);
    grdConsulta_->setColumnHidden(4, true);
    // Hiding the quantities also stops the grade window from opening, since abrirGrade checks this
    // column.
    grdConsulta_->setColumnHidden(2, quantidadesOcultas());
    connect(grdConsulta_, &QTableWidget::cellDoubleClicked, this,
            [this](int linha, int) { abrirGrade(linha); });
    botReceber_ = new QPushButton(QStringLiteral("&Receber no estoque"), this);
    botReceber_->setObjectName(QStringLiteral("botReceber"));
    botReceber_->setAutoDefault(false);
    // The button exists in every mode but shows only for pending notes (mode 1).
    botReceber_->setVisible(modo_ == 1);
    connect(botReceber_, &QPushButton::clicked, this, &Listagem::botReceber_Click);
    resize(fPixels(6490), fPixels(4000));
    carregar();
}

bool Listagem::quantidadesOcultas() const {
    // Only mode 1 can hide the quantities, and there switch 02030100 decides.
    return modo_ == 1 && fTransmissaoMarcada(QStringLiteral("02030100"), false);
}

void Listagem::carregar() {
    Linhas linhas;
    try {
        if (modo_ == 1) {
            // The pending items, with the description and grade of the products this ERP keeps.
            const Linhas itens = consultar(
                false,
                QStringLiteral(
                    "SELECT LINK, CODIGO, QUANTIDADE FROM TABELA_NOTA2 WHERE TIPO = 20 AND LINK = ? ORDER "
                    "BY CODIGO"),
                {QVariant::fromValue<qlonglong>(link_)});
            // One ERP connection serves the lookups for all items.
            auto erp = fAbrirBaseTarvo();
            for (const auto& i : itens) {
                auto rs = erp->CONSULTA_Carregar(
                    QStringLiteral("SELECT DESCRICAO, NUM_GRADE FROM TABELA_PRO WHERE CODIGO = ?"), {i[1]},
                    false, true, 270);
                // A product missing from TABELA_PRO keeps a null description and grade; its grade
                // shows as 0 and no grade window opens for it.
                const QVariant descricao = rs->Eof() ? QVariant() : rs->Fields(0).Value();
                const QVariant grade = rs->Eof() ? QVariant() : rs->Fields(1).Value();
                rs->Close();
                // This row layout is shared with the other branch: code, description, quantity,
                // link, grade.
                linhas.push_back({i[1], descricao, i[2], i[0], grade});
            }
            erp->BASE_Fechar();
        } else {
            // The inner join drops note rows whose product is not in TABELA_PRO, and the rows come
            // sorted by description instead of by code.
            const Linhas erp = consultar(
                true,
                QStringLiteral(
                    "SELECT TABELA_NOTA2.CODIGO, TABELA_PRO.DESCRICAO, TABELA_NOTA2.QUANTIDADE, "
                    "TABELA_PRO.NUM_GRADE FROM TABELA_NOTA2 INNER JOIN TABELA_PRO ON TABELA_NOTA2.CODIGO = "
                    "TABELA_PRO.CODIGO WHERE TABELA_NOTA2.LINK = ? AND TABELA_NOTA2.TIPO = 20 ORDER BY "
                    "TABELA_PRO.DESCRICAO"),
                {QVariant::fromValue<qlonglong>(link_)});
            for (const auto& l : erp)
                linhas.push_back({l[0], l[1], l[2], QVariant::fromValue<qlonglong>(link_), l[3]});
            // An empty result is taken as a deleted note.
            if (linhas.empty())
                prompt().mensagem(
                    QStringLiteral("Não foi possível achar os produtos desta nota. Provavelmente ela "
                                   "tenha sido excluída."),
                    Botoes::Ok, Icone::Informacao);
        }
    } catch (const DbError& e) {
        // The grid is still filled below with the rows gathered before the error: possibly some in
        // mode 1, none in the other mode.
        prompt().mensagem(e.descricao, Botoes::Ok, Icone::Critico);
    }
    // The grid is rebuilt even after an error.
    grdConsulta_->setRowCount(static_cast<int>(linhas.size()));
    for (int r = 0; r < static_cast<int>(linhas.size()); ++r) {
        const auto& l = linhas[r];
        grdConsulta_->setItem(r, 0, fCelula(l[0].toString(), l[0]));
        grdConsulta_->setItem(r, 1, fCelula(l[1].toString(), l[1]));
        grdConsulta_->setItem(r, 2, fCelula(formatado(l[2]), l[2], kDireita));
        grdConsulta_->setItem(r, 3, fCelula(l[3].toString(), l[3]));
        // A null grade shows as 0, which abrirGrade refuses.
        grdConsulta_->setItem(r, 4, fCelula(QString::number(vazio(l[4]) ? 0 : l[4].toInt()), l[4]));
    }
}

void Listagem::abrirGrade(int linha) {
    // Nothing opens for a row out of range or while the quantities are hidden.
    if (linha < 0 || linha >= grdConsulta_->rowCount() || grdConsulta_->isColumnHidden(2)) return;
    const int grade = grdConsulta_->item(linha, 4)->text().toInt();
    if (grade <= 0) return;
    // Passes the description for the title, the grade number and the code, with this window's mode
    // and link.
    pGrade(modo_, link_, grdConsulta_->item(linha, 1)->text(), grade, grdConsulta_->item(linha, 0)->text());
}

void Listagem::botReceber_Click() {
    // The same split as the transfers window: a note already in the ERP is only settled.
    pReceberTransferencias(
        {link_}, false,
        QStringLiteral("Não foi possível importar a trasnferência, a base de dados pode estar "
                       "ocupada. Gostaria de tentar novamente?"));
    // Once the receive call returns, whatever it did, the menu is rebuilt and the window closes
    // with accept.
    if (const auto& montar = estadoTransferencias().pMontarMenuTransferencias) montar();
    accept();
}

void Listagem::keyPressEvent(QKeyEvent* e) {
    // Escape rejects; every other key goes to QDialog.
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

void Listagem::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    const int margem = fPixels(180);
    // In mode 1 the button's strip is kept even before the window is shown, when isVisible is
    // still false.
    const int botao = botReceber_->isVisible() || modo_ == 1 ? fPixels(495) : 0;
    grdConsulta_->setGeometry(margem, margem, width() - 2 * margem, height() - 2 * margem - botao);
    // The description column takes the width left after the other visible columns. 2910 is 1710
    // plus the 1200 of the quantity column, and the width never goes below fPixels(1000).
    grdConsulta_->setColumnWidth(
        1, std::max(fPixels(1000),
                    grdConsulta_->width() - fPixels(grdConsulta_->isColumnHidden(2) ? 1710 : 2910)));
    botReceber_->adjustSize();
    // The button sits at the bottom right, half a margin above the lower edge.
    botReceber_->move(width() - margem - botReceber_->width(), height() - margem / 2 - botReceber_->height());
}

// ---- ConsultaGrade ------------------------------------------------------------------------------

ConsultaGrade::ConsultaGrade(int vQuemChama, std::int64_t vLinkChama, const QString& vProdutoChama,
                             int vGradeChama, const QString& vCodProdutoChama, QWidget* parent)
    : QDialog(parent), modo_(vQuemChama), link_(vLinkChama), codigo_(vCodProdutoChama) {
    setObjectName(QStringLiteral("ConsultaGrade"));
    setWindowTitle("Grade do produto " + vProdutoChama);
    setModal(true);
    // Column 0 holds the colour names; the size columns and TOTAL are added once the grade row is
    // read.
    grdGrade_ = fNovaGrade(this, QStringLiteral("grdGrade"), false);
    grdGrade_->setColumnCount(1);
    pDefinirColuna(grdGrade_, 0, QStringLiteral("Cor \\ Tamanho"), 1600);
    try {
        auto erp = fAbrirBaseTarvo();
        // With no grade row the grid keeps column 0 only, and carregarLinhas then lists colour
        // names without sums.
        auto rs = erp->CONSULTA_Carregar(QStringLiteral("SELECT * FROM TABELA_GRADE WHERE CODIGO = ?"),
                                         {vGradeChama}, false, true, 270);
        if (!rs->Eof()) {
            // Fields 2 to 21 hold the size names; the grid ends at TOTAL, in the first empty place.
            int total = 21;
            QStringList tamanhos;
            for (int f = 2; f <= 21 && f < rs->FieldCount(); ++f) {
                const QString t = rs->Fields(f).Value().toString().trimmed();
                if (t.isEmpty()) {
                    total = f - 1;
                    break;
                }
                tamanhos << t;
            }
            // With sizes P, M and G in fields 2 to 4 and field 5 empty, total is 4: columns 1 to 3
            // are P, M and G, and column 4 is TOTAL. With all 20 fields filled, total stays 21.
            grdGrade_->setColumnCount(total + 1);
            for (int c = 1; c < total; ++c) pDefinirColuna(grdGrade_, c, tamanhos.at(c - 1), 750, kDireita);
            pDefinirColuna(grdGrade_, total, QStringLiteral("TOTAL"), 750, kDireita);
        }
        rs->Close();
        erp->BASE_Fechar();
    } catch (const DbError& e) {
        prompt().mensagem(e.descricao, Botoes::Ok, Icone::Critico);
    }
    const int colunas = grdGrade_->columnCount();
    // Narrow grades are sized to fit: 5 columns give fPixels(5 * 750 + 1600). From 7 columns on,
    // the width is fixed at fPixels(6490).
    const int largura = colunas < 7 ? fPixels(colunas * 750 + 1600) : fPixels(6490);
    resize(largura, fPixels(2325));
    grdGrade_->setGeometry(fPixels(135), fPixels(135), largura - 2 * fPixels(135),
                           fPixels(2325) - fPixels(600));
    carregarLinhas();
}

void ConsultaGrade::carregarLinhas() {
    // Read again at every activation: the rows are replaced, never added twice.
    grdGrade_->setRowCount(0);
    // Mode 2 reads the note from the ERP database and any other mode from the module database;
    // colour names always come from the ERP.
    const bool noErp = modo_ == 2;
    const qlonglong link = link_;
    try {
        const Linhas cores = consultar(
            noErp,
            QStringLiteral(
                "SELECT COR FROM TABELA_NOTA2 WHERE TIPO = 35 AND CODIGO = ? AND LINK = ? GROUP BY COR "
                "ORDER BY COR"),
            {codigo_, link});
        const int ultima = grdGrade_->columnCount() - 1;
        for (const auto& c : cores) {
            const QVariant cor = c[0];
            const Linhas nome =
                consultar(true, QStringLiteral("SELECT NOME FROM TABELA_COR WHERE CODIGO = ?"), {cor});
            const int r = grdGrade_->rowCount();
            grdGrade_->insertRow(r);
            grdGrade_->setItem(
                r, 0, fCelula(nome.empty() ? QStringLiteral("Não Cadastrada") : nome[0][0].toString()));
            const Linhas somas = consultar(
                noErp,
                QStringLiteral(
                    "SELECT SUM(QUANTIDADE), TAMANHO FROM TABELA_NOTA2 WHERE TIPO = 35 AND COR = ? AND "
                    "CODIGO = ? AND LINK = ? GROUP BY COR, TAMANHO"),
                {cor, codigo_, link});
            // Index 0 is unused; indices 1 to ultima match the grid's columns, the last being
            // TOTAL.
            std::vector<double> celulas(static_cast<std::size_t>(ultima + 1), 0.0);
            for (const auto& s : somas) {
                // Sizes are matched against the column headers ignoring case and surrounding
                // spaces; the TOTAL column is never matched.
                for (int col = 1; col < ultima; ++col)
                    if (grdGrade_->horizontalHeaderItem(col)->text().compare(s[1].toString().trimmed(),
                                                                             Qt::CaseInsensitive) == 0)
                        celulas[col] += s[0].toDouble();
                // Every sum also goes into TOTAL, so a size without a column still counts there.
                // For example, P 2, M 1 and an unlisted size with 4 give P 2, M 1 and TOTAL 7.
                if (ultima > 0) celulas[ultima] += s[0].toDouble();
            }
            for (int col = 1; col <= ultima; ++col)
                if (celulas[col] != 0)
                    grdGrade_->setItem(r, col, fCelula(formatado(celulas[col]), celulas[col], kDireita));
        }
    } catch (const DbError& e) {
        prompt().mensagem(e.descricao, Botoes::Ok, Icone::Critico);
    }
}

bool ConsultaGrade::event(QEvent* e) {
    // Activation also happens on first show, so the rows loaded in the constructor are loaded
    // again, and returning from another window refreshes them.
    if (e->type() == QEvent::WindowActivate) carregarLinhas();
    return QDialog::event(e);
}

void ConsultaGrade::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

void pListagem(int vQuemChama, std::int64_t vLinkChama, const QString& vNumeroUnidadeChama) {
    {
        // The block destroys the window before the transfers menu is rebuilt.
        Listagem janela(vQuemChama, vLinkChama, vNumeroUnidadeChama);
        janela.exec();
    }
    if (const auto& montar = estadoTransferencias().pMontarMenuTransferencias) montar();
}

void pGrade(int vQuemChama, std::int64_t vLinkChama, const QString& vProdutoChama, int vGradeChama,
            const QString& vCodProdutoChama) {
    ConsultaGrade janela(vQuemChama, vLinkChama, vProdutoChama, vGradeChama, vCodProdutoChama);
    janela.exec();
}

}  // namespace tarvo
