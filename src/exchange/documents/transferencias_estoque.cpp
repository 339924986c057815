/*
 * Takes transfer notes waiting in the module's pending store (its TABELA_NOTA1/TABELA_NOTA2) into
 * the ERP and acts on them. For a receipt, it checks the employee's right, clears left-overs and,
 * for each note, asks for the goods conference and checks the item total. It then posts the note
 * and moves stock item by item through fMovimentarItemTransferencia. It queues the answer file,
 * writes the received register, and removes the note from the pending store. Product price and
 * ICMS ST updates are only collected during the receipt, and run in a separate transaction after
 * it commits. Other entry points settle notes already in the ERP, cancel receipts, reverse a
 * cancelled transfer's stock, mark notes for resending and list pending notes. All of them share
 * the global workspace's nested transactions and the progress fields of estadoTransferencias.
 */
#include "exchange/documents/transferencias_estoque.h"

#include <QDateTime>
#include <QStringList>

#include <memory>

#include "common/arquivos.h"
#include "common/datas.h"
#include "common/historico.h"
#include "common/prompt.h"
#include "common/vb.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "exchange/batch/estoque_unidade.h"
#include "exchange/documents/transferencias_estado.h"
#include "exchange/documents/transferencias_recebimento.h"
#include "exchange/documents/transferencias_registros.h"
#include "store/base_online.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "store/permissoes.h"
#include "store/transmissoes.h"
#include "transport/nomes_pacote.h"

namespace tarvo {

namespace {

// Item rows have TIPO 20, and each may be followed by its TIPO 35 detail rows (colour/size, rug or
// serial). Movements written to TABELA_MOV have TIPO 19 for a receipt and 48 for a reversal.
constexpr int kTipoTransferencia = 20;
constexpr int kTipoDetalhe = 35;
constexpr int kMovimentoRecebimento = 19;
constexpr int kMovimentoEstorno = 48;
// The ERP parameter that keeps the ICMS of the note in the average cost of the products.
constexpr int kParametroIcmsNoCusto = 9072;

// A failure whose lines were already written (or that needs none).
struct Falhou {};

double numero(const QVariant& v) {
    // A value that vazio reports as empty reads as 0, so a missing freight, price or quantity adds
    // nothing to sums.
    return vazio(v) ? 0.0 : v.toDouble();
}
bool verdadeiro(const QVariant& v) {
    return numero(v) != 0.0;
}
// Format(v, "0.00…") read back: quantities keep three decimals, areas and prices two.
double arredondar(double v, int casas) {
    // The value is formatted with the pattern and parsed back. For example, casas 3 uses "0.000"
    // and casas 2 uses "0.00".
    return FormatNumero(v, QStringLiteral("0.") + QString(casas, QLatin1Char('0'))).toDouble();
}
double dividir(double a, double b) {
    // A zero divisor gives 0 instead of infinity. Unit prices from a zero quantity then become 0,
    // which the "only positive" filters below drop.
    return b == 0.0 ? 0.0 : a / b;
}

// Names are upper-cased so lookups such as value("CODIGO") find columns the queries spell "Codigo"
// or alias in mixed case.
LinhaItem lerLinha(deskdb::Recordset& rs) {
    LinhaItem linha;
    for (int i = 0; i < rs.FieldCount(); ++i) {
        deskdb::Field f = rs.Fields(i);
        linha.insert(f.Name().toUpper(), f.Value());
    }
    return linha;
}
// All rows are copied out and the recordset closed before returning, so callers can run further
// statements while iterating.
std::vector<LinhaItem> lerLinhas(std::unique_ptr<deskdb::Recordset> rs) {
    std::vector<LinhaItem> linhas;
    for (; !rs->Eof(); rs->MoveNext()) linhas.push_back(lerLinha(*rs));
    rs->Close();
    return linhas;
}

// "LINK IN (?, ?, …)" with the links bound.
QString emLinks(const QString& coluna, const LinksTransferencia& links, deskdb::Parametros& p) {
    // There is one placeholder per link, appended after any parameters already in p. This is why
    // fReenviarTransferencias binds its date first. For example, links {7, 9} give "LINK IN (?,
    // ?)" with 7 and 9 bound.
    QStringList marcas;
    for (const std::int64_t l : links) {
        marcas << QStringLiteral("?");
        p << QVariant::fromValue<qlonglong>(l);
    }
    return coluna + " IN (" + marcas.join(QStringLiteral(", ")) + ")";
}

std::vector<LinhaItem> notasPendentes(deskdb::Database& modulo, const LinksTransferencia& links) {
    deskdb::Parametros p;
    const QString onde = emLinks(QStringLiteral("LINK"), links, p);
    return lerLinhas(modulo.OpenRecordset("SELECT * FROM TABELA_NOTA1 WHERE " + onde + " ORDER BY LINK",
                                          deskdb::TipoRecordset::Snapshot, 0, p));
}
std::vector<LinhaItem> itensPendentes(deskdb::Database& modulo, std::int64_t link) {
    // Ordering by CODIGO, DIA, TIPO puts each TIPO 20 item before the TIPO 35 detail rows of the
    // same product and day. The detail walk of fMovimentarItemTransferencia depends on that order.
    return lerLinhas(modulo.OpenRecordset(
        QStringLiteral("SELECT TABELA_NOTA2.* FROM TABELA_NOTA2 WHERE LINK = ? ORDER BY CODIGO, DIA, TIPO"),
        deskdb::TipoRecordset::Snapshot, 0, {QVariant::fromValue<qlonglong>(link)}));
}

// The login window already refused an employee without the right; the engine asks again, as it
// may be reached from elsewhere (the sub-menu, a script).
bool funcionarioAutorizado(int vPermissao) {
    // Employee 0 means nobody is identified, which is refused without a lookup. A database error
    // during the lookup also counts as a refusal, and every refusal shows the same message.
    const int funcionario = vFuncionario();
    bool permitido = false;
    if (funcionario != 0) {
        try {
            permitido = fPermissao(vPermissao, funcionario, false, false);
        } catch (const DbError&) {
            permitido = false;
        }
    }
    if (!permitido)
        prompt().mensagem(QStringLiteral("Você não tem permissão para fazer esta operação!"), Botoes::Ok,
                          Icone::Exclamacao);
    return permitido;
}

bool temCampo(const deskdb::TableDef& tabela, const QString& campo) {
    // The comparison ignores case, so "VALOR_ST_SUB" matches a field defined as "Valor_ST_Sub".
    for (const deskdb::CampoDef& c : tabela.Fields)
        if (c.Name.compare(campo, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The progress bar of the transfers window, advanced one step and never beyond its maximum.
void mostrarProgresso() {
    const EstadoTransferencias& e = estadoTransferencias();
    // The bar is drawn only when this receipt asked for progress and a window installed the
    // callback.
    if (e.vMostrarProgresso && e.pProgresso) e.pProgresso(e.vProgressoValor, e.vProgressoMaximo);
}
void iniciarProgresso(int maximo) {
    EstadoTransferencias& e = estadoTransferencias();
    e.vProgressoValor = 0;
    e.vProgressoMaximo = maximo;
    mostrarProgresso();
}
void avancarProgresso() {
    EstadoTransferencias& e = estadoTransferencias();
    // The value is clamped at the maximum. With maximum 5, further steps keep showing 5 of 5.
    if (e.vProgressoValor < e.vProgressoMaximo) ++e.vProgressoValor;
    mostrarProgresso();
}

// Rollback errors are swallowed so the unwinding loops below can always go on.
void rolarDeVolta(deskdb::Workspace& ws) {
    try {
        ws.Rollback();
    } catch (const DbError&) {
    }
}

QString nomeRegistro(int origem, std::int64_t link) {
    // The register name is addressed from the note's origin to this unit.
    return fNomePacoteEnderecado(origem, configTarvo().vUnidadeAtual, QStringLiteral("TRAN"), link,
                                 QStringLiteral("MDB"));
}
QString nomeResposta(int origem, std::int64_t link) {
    const int atual = configTarvo().vUnidadeAtual;
    // The answer name is the same kind of package name as the register name, with a TXT extension
    // and this unit's formatted code in front.
    return fFormatarUnidade(atual) +
           fNomePacoteEnderecado(origem, atual, QStringLiteral("TRAN"), link, QStringLiteral("TXT"));
}

void enfileirar(deskdb::Database& modulo, const QString& nome) {
    modulo.Execute(QStringLiteral("INSERT INTO TABELA_TRANSF_RESPOSTAS (TRA_ARQUIVO) VALUES (?)"), {nome});
}
void registrarRecebida(deskdb::Database& modulo, const LinhaItem& nota, const QString& arquivo,
                       const QString& erro) {
    // TRA_ERRO receives the confirmed differences plus one space, so even "no differences" is
    // stored as a single space.
    modulo.Execute(QStringLiteral("INSERT INTO TABELA_TRANSF_RECEBIDAS (TRA_LINK, TRA_NOTA, TRA_DATAENVIO, "
                                  "TRA_UNIDADE, TRA_ARQUIVO, TRA_DATARECEBIDO, TRA_ERRO) VALUES (?, ?, ?, "
                                  "?, ?, ?, ?)"),
                   {nota.value("LINK"), nota.value("NUMERO"), numero(nota.value("DATA_INCLUSAO")),
                    nota.value("UNIDADE_NEGOCIO"), arquivo, Now(), erro + QLatin1Char(' ')});
}
void retirarPendente(deskdb::Database& modulo, std::int64_t link) {
    const qlonglong l = link;
    // Both the header and the item rows go, so the note disappears from the pending lists.
    modulo.Execute(QStringLiteral("DELETE FROM TABELA_NOTA1 WHERE LINK = ?"), {l});
    modulo.Execute(QStringLiteral("DELETE FROM TABELA_NOTA2 WHERE LINK = ?"), {l});
}

// Step 2 of a receipt: the items (Tipo 20) must add up to the note's value less its freight,
// taxes and charges (within ten cents).
bool valoresConferem(const LinhaItem& nota, const std::vector<LinhaItem>& itens) {
    // Every row other than a TIPO 35 detail is summed. Detail rows repeat their item's goods and
    // would count them twice.
    double soma = 0;
    for (const LinhaItem& i : itens)
        if (numero(i.value("TIPO")) != kTipoDetalhe) soma += numero(i.value("VALOR"));
    // A null freight or tax is no charge (the note's value alone is compared then).
    const double total =
        numero(nota.value("VALOR")) -
        (numero(nota.value("FRETE")) + numero(nota.value("VALOR_IPI")) + numero(nota.value("DESPACESS")) +
         numero(nota.value("SEGURO")) + numero(nota.value("VALOR_ICM_ST")));
    // The tolerance is ten cents, with a tiny margin for binary rounding. For example, items
    // summing to 99.95 against a note of 100.00 with no charges pass, while 99.85 fails.
    return std::abs(arredondar(soma, 2) - arredondar(total, 2)) <= 0.1 + 1e-9;
}

QString conferencia(std::int64_t link) {
    // When that transmission flag is not marked, no conference is asked for and the note is
    // accepted with no differences.
    if (!fTransmissaoMarcada(QStringLiteral("02030100"), false)) return QStringLiteral("T");
    const auto& abrir = estadoTransferencias().fAbrirConferencia;
    // Without the conference window (headless) nobody can count the goods: the note waits.
    return abrir ? abrir(link) : QStringLiteral("F");
}

bool pastaSemValoresProduto() {
    // For these configured folder names, product prices and average costs are left untouched after
    // a receipt.
    const QString pasta = configOnline().vPasta.trimmed().toUpper();
    return pasta == QLatin1String("CORNASE") || pasta == QLatin1String("OMNIFACIL") ||
           pasta == QLatin1String("RAPIDEX");
}

// Posts one pending note into the ERP and moves its stock; the note then leaves the pending store.
void receberNota(Camada_BaseDados& erp, deskdb::Database& modulo, const LinhaItem& nota,
                 std::vector<ComandoPendente>& comandos) {
    const std::int64_t link = nota.value("LINK").toLongLong();
    const QString r = conferencia(link);
    // Anything other than a leading "T" leaves the note pending and untouched, and the loop moves
    // on to the next note without failing.
    if (!r.startsWith(QLatin1Char('T'))) return;
    const std::vector<LinhaItem> itens = itensPendentes(modulo, link);
    const int origem = nota.value("UNIDADE_NEGOCIO").toInt();
    // On a mismatch the note stays pending and is not posted. The other notes of the call are
    // still received.
    if (!valoresConferem(nota, itens)) {
        prompt().mensagem("Não foi possível receber a nota " + nota.value("NUMERO").toString() +
                              " porque a soma do valor dos produtos está diferente do valor total da "
                              "nota. Contate a unidade " +
                              fDescricaoUnidade(origem) + " e solicite o reenvio!",
                          Botoes::Ok, Icone::Critico);
        return;
    }
    const QString filtro = "LINK=" + QString::number(link);
    // Both ways of posting copy only the rows of this LINK from the pending store into the ERP.
    const bool postada = erp.TipoBancoDados == 1 ? fCopiarTransferenciaServidor(fCaminhoBaseOnLine(), filtro)
                                                 : fReceberTRANSFERENCIAS(fCaminhoBaseOnLine(), true, filtro);
    // A failed posting throws Falhou, which rolls back every note already received in this call.
    if (!postada) throw Falhou{};
    NotaMovimento mov;
    mov.numero = nota.value("NUMERO");
    mov.origem = origem;
    mov.consignada = verdadeiro(nota.value("CONSIGNADA"));
    mov.funcionario = vFuncionario();
    // i is passed by reference. For products with detail rows the call leaves i on the last detail
    // it consumed, so ++i reaches the next item; a movement code of 1 makes it a receipt.
    for (std::size_t i = 0; i < itens.size(); ++i) {
        // Each row stepped over here advances the bar once; detail rows advance it inside the item
        // move when progress is shown.
        avancarProgresso();
        if (!fMovimentarItemTransferencia(erp, itens, i, 0, 0, mov, 1,
                                          estadoTransferencias().vMostrarProgresso))
            throw Falhou{};
    }
    // The answer, the register, the deferred price commands and the removal all happen inside the
    // receipt transaction. r.mid(1) strips the leading "T" and keeps only the differences.
    enfileirar(modulo, nomeResposta(origem, link));
    registrarRecebida(modulo, nota, nomeRegistro(origem, link), r.mid(1));
    pValoresICMSST(link, erp, modulo, comandos);
    if (!pastaSemValoresProduto()) pValoresProduto(link, erp, comandos);
    retirarPendente(modulo, link);
}

// The pending notes of links that this call may act on (others are gone already).
LinksTransferencia linksDe(const std::vector<LinhaItem>& notas) {
    LinksTransferencia links;
    // Only links that are still pending are kept, so links that were received elsewhere in the
    // meantime are ignored.
    for (const LinhaItem& n : notas) links.push_back(n.value("LINK").toLongLong());
    return links;
}

}  // namespace

// This opens its own ERP connection. Any engine error reads as "not in the ERP", which sends the
// link down the normal receive path.
bool fTransferenciaNoTarvo(std::int64_t vLink) {
    try {
        auto erp = fAbrirBaseTarvo();
        auto rs = erp->CONSULTA_Carregar(QStringLiteral("SELECT Link FROM Tabela_Nota1 WHERE Link = ?"),
                                         {QVariant::fromValue<qlonglong>(vLink)}, false, true, 270);
        const bool existe = rs && !rs->Eof();
        if (rs) rs->Close();
        erp->BASE_Fechar();
        return existe;
    } catch (const DbError&) {
        return false;
    }
}

bool fReceberTransferenciasEstoque(const LinksTransferencia& vLinks, bool vMostrarProgresso) {
    // An empty request succeeds at once, without asking for permission.
    if (vLinks.empty()) return true;
    if (!funcionarioAutorizado(kPermissaoReceber)) return false;
    if (!fBaseTarvoPresente()) return false;
    deskdb::Workspace& ws = deskdb::workspace();
    // The starting nesting level is recorded so a failure rolls back only what this call opened,
    // including levels left open by nested item moves.
    const int nivel = ws.nivel();
    std::vector<ComandoPendente> comandos;
    std::unique_ptr<Camada_BaseDados> erp;
    std::shared_ptr<deskdb::Database> modulo;
    // The progress helpers read this flag, and it is also passed on to each item move.
    estadoTransferencias().vMostrarProgresso = vMostrarProgresso;
    try {
        erp = fAbrirBaseTarvo();
        modulo = fAbrirBaseOnLineDireto();
        const std::vector<LinhaItem> notas = notasPendentes(*modulo, vLinks);
        // No pending rows means nothing to do. No transaction has been opened yet at this point.
        if (notas.empty()) return true;
        const LinksTransferencia links = linksDe(notas);
        // Left-overs of an interrupted receipt: only notes still pending here are cleared, so a
        // note received already is never taken out of the ERP.
        ws.BeginTrans();
        {
            deskdb::Parametros p;
            const QString onde = emLinks(QStringLiteral("LINK"), links, p);
            erp->COMANDO_Executar("DELETE FROM TABELA_NOTA1 WHERE " + onde, p, true, false, true, 15);
            erp->COMANDO_Executar("DELETE FROM TABELA_NOTA2 WHERE " + onde, p, true, false, true, 15);
        }
        ws.CommitTrans();

        ws.BeginTrans();
        {
            deskdb::Parametros p;
            const QString onde = emLinks(QStringLiteral("LINK"), links, p);
            // The bar's maximum is the item-row count of all the notes plus one. For example, 4
            // rows give a maximum of 5.
            auto rs = modulo->OpenRecordset("SELECT COUNT(*) FROM TABELA_NOTA2 WHERE " + onde,
                                            deskdb::TipoRecordset::Snapshot, 0, p);
            const int itens = rs->Eof() ? 0 : rs->Fields(0).Value().toInt();
            rs->Close();
            iniciarProgresso(itens + 1);
        }
        // Notes skipped by the conference or the value check leave no trace. A Falhou or DbError
        // from any note abandons the whole batch.
        for (const LinhaItem& nota : notas) receberNota(*erp, *modulo, nota, comandos);
        ws.CommitTrans();
        // After success the bar is reset to 0 of 1.
        iniciarProgresso(1);
    } catch (const DbError& e) {
        pGravarErroDocumento(e, QStringLiteral("TRANSFERÊNCIA MANUAL"));
        while (ws.nivel() > nivel) rolarDeVolta(ws);
        // After a failure the value returns to 0 and the maximum is kept, so the window shows an
        // empty bar of the same size.
        iniciarProgresso(estadoTransferencias().vProgressoMaximo);
        return false;
    } catch (const Falhou&) {
        while (ws.nivel() > nivel) rolarDeVolta(ws);
        iniciarProgresso(estadoTransferencias().vProgressoMaximo);
        return false;
    }

    // The collected updates run only after the receipt has committed, in a transaction of their
    // own, in the order they were collected. A later line of the same product therefore prevails.
    if (comandos.empty()) return true;
    ws.BeginTrans();
    try {
        for (const ComandoPendente& c : comandos)
            erp->COMANDO_Executar(c.sql, c.parametros, true, false, true, 270);
        ws.CommitTrans();
    } catch (const DbError& e) {
        // The notes are received already: answering False would make the window offer a retry
        // that posts them again. The prices stay as they were; the problem line tells it.
        pGravarErroDocumento(e, QStringLiteral("TRANSFERÊNCIA MANUAL - VALORES DO PRODUTO"));
        rolarDeVolta(ws);
    }
    // The result is true even when the deferred updates were rolled back, because the stock
    // receipt itself stands.
    return true;
}

// Settles notes that already exist in the ERP without moving stock. For each one it queues the
// answer, writes the register with no differences and removes the pending rows. vNumeros becomes,
// for example, "12, 15", and stays empty on failure or when nothing is pending.
bool fBaixarTransferenciasRecebidas(const LinksTransferencia& vLinks, QString& vNumeros) {
    vNumeros.clear();
    if (vLinks.empty()) return true;
    if (!funcionarioAutorizado(kPermissaoReceber)) return false;
    if (!fBaseTarvoPresente()) return false;
    deskdb::Workspace& ws = deskdb::workspace();
    ws.BeginTrans();
    QStringList numeros;
    try {
        auto modulo = fAbrirBaseOnLineDireto();
        for (const LinhaItem& nota : notasPendentes(*modulo, vLinks)) {
            const std::int64_t link = nota.value("LINK").toLongLong();
            const int origem = nota.value("UNIDADE_NEGOCIO").toInt();
            numeros << nota.value("NUMERO").toString();
            enfileirar(*modulo, nomeResposta(origem, link));
            registrarRecebida(*modulo, nota, nomeRegistro(origem, link), QString());
            retirarPendente(*modulo, link);
        }
        ws.CommitTrans();
    } catch (const DbError& e) {
        pGravarErroDocumento(e, QStringLiteral("BAIXA DE TRANSFERÊNCIA JÁ RECEBIDA"));
        rolarDeVolta(ws);
        return false;
    }
    vNumeros = numeros.join(QStringLiteral(", "));
    return true;
}

// Refuses the receipt. Each note is registered with TRA_DATARECEBIDO and TRA_DEL set to the same
// moment. Both a TXT and a DEL answer are queued, and the note leaves the pending store. The whole
// call commits or rolls back as one unit.
bool fCancelarRecebimento(const LinksTransferencia& vLinks) {
    if (vLinks.empty()) return true;
    if (!funcionarioAutorizado(kPermissaoExcluir)) return false;
    deskdb::Workspace& ws = deskdb::workspace();
    ws.BeginTrans();
    try {
        auto modulo = fAbrirBaseOnLineDireto();
        for (const LinhaItem& nota : notasPendentes(*modulo, vLinks)) {
            const std::int64_t link = nota.value("LINK").toLongLong();
            const int cliente = nota.value("CLIENTE").toInt();
            // The register's name carries the nine-digit LINK of the package names, so the answers
            // built from it match the package on the server.
            const QString m = fNomePacoteEnderecado(nota.value("UNIDADE_NEGOCIO").toInt(), cliente,
                                                    QStringLiteral("TRAN"), link, QStringLiteral("MDB"));
            const double agora = Now();
            modulo->Execute(
                QStringLiteral("INSERT INTO TABELA_TRANSF_RECEBIDAS (TRA_LINK, TRA_NOTA, TRA_DATAENVIO, "
                               "TRA_UNIDADE, TRA_ARQUIVO, TRA_DATARECEBIDO, TRA_DEL) VALUES (?, ?, ?, ?, ?, "
                               "?, ?)"),
                {nota.value("LINK"), nota.value("NUMERO"), fDiaInteiro(numero(nota.value("DIA"))),
                 nota.value("UNIDADE_NEGOCIO"), m, agora, agora});
            // With the 22-character package names, left(19) keeps everything up to and including
            // the dot. The two answers therefore differ from each other only in their extension.
            const QString base = fFormatarUnidade(cliente) + m.left(19);
            enfileirar(*modulo, base + "TXT");
            enfileirar(*modulo, base + "DEL");
            retirarPendente(*modulo, link);
        }
        ws.CommitTrans();
        return true;
    } catch (const DbError&) {
        // The error is not logged here. The caller offers a retry when false is returned.
        rolarDeVolta(ws);
        return false;
    }
}

// Reverses the stock of a received transfer that its issuer cancelled. This happens only when the
// note exists in the ERP with SITUACAO false, so a second call, or a note never received, returns
// true and changes nothing. The items are marked cancelled first, stock moves back with movement
// code 0 (sign −1, type 48), and the note header is marked last. Everything is done in one
// transaction.
bool fEstornarTransferencia(std::int64_t vLink) {
    deskdb::Workspace& ws = deskdb::workspace();
    ws.BeginTrans();
    try {
        auto erp = fAbrirBaseTarvo();
        const qlonglong link = vLink;
        auto rs = erp->CONSULTA_Carregar(QStringLiteral("SELECT * FROM TABELA_NOTA1 WHERE LINK = ?"), {link},
                                         false, true, 270);
        if (!rs->Eof() && !verdadeiro(rs->valor(QStringLiteral("SITUACAO")))) {
            NotaMovimento mov;
            mov.numero = rs->valor(QStringLiteral("NUMERO"));
            mov.origem = rs->valor(QStringLiteral("UNIDADE_NEGOCIO")).toInt();
            mov.consignada = verdadeiro(rs->valor(QStringLiteral("CONSIGNADA")));
            mov.funcionario = rs->valor(QStringLiteral("FUNCIONARIO")).toInt();
            rs->Close();
            const std::vector<LinhaItem> itens = lerLinhas(erp->CONSULTA_Carregar(
                QStringLiteral("SELECT * FROM TABELA_NOTA2 WHERE LINK = ? ORDER BY CODIGO, DIA, TIPO"),
                {link}, false, true, 270));
            // Con_Boolean gives the engine's literal for true, which is spliced into both UPDATE
            // statements.
            const QString cancelada = erp->Con_Boolean(true);
            erp->COMANDO_Executar("UPDATE TABELA_NOTA2 SET SITUACAO = " + cancelada + " WHERE LINK = ?",
                                  {link}, true, false, true, 270);
            for (std::size_t i = 0; i < itens.size(); ++i)
                if (!fMovimentarItemTransferencia(*erp, itens, i, 0, 0, mov, 0, false)) throw Falhou{};
            erp->COMANDO_Executar("UPDATE TABELA_NOTA1 SET SITUACAO = " + cancelada + " WHERE LINK = ?",
                                  {link}, true, false, true, 270);
        } else {
            rs->Close();
        }
        ws.CommitTrans();
        erp->BASE_Fechar();
        return true;
    } catch (const DbError&) {
        rolarDeVolta(ws);
        return false;
    } catch (const Falhou&) {
        rolarDeVolta(ws);
        return false;
    }
}

namespace {

// One stock movement of a transfer.
struct Movimento {
    // Movimento carries the values of one TABELA_MOV row. cor, tamanho and extensao stay null
    // unless the product has a grade or is a rug.
    QVariant codigo;
    double dia = 0;
    double quantidade = 0;
    double saldo = 0;
    QVariant valor;
    QString comentario;
    QVariant cor, tamanho, extensao;
};

void gravarMovimento(Camada_BaseDados& erp, const NotaMovimento& nota, int vMovimentacao,
                     const Movimento& m) {
    const int unidade = configTarvo().vUnidadeAtual;
    // The counter is stored as a number when its text parses as one, and as text otherwise.
    const QString contador = erp.Editar_Buscar_CodigoMov();
    bool numerico = false;
    const qlonglong c = contador.toLongLong(&numerico);
    // The destination unit is always this unit, the origin is the note's issuer, and the inclusion
    // date is today. The movement's DIA is its own timestamp.
    erp.COMANDO_Executar(
        QStringLiteral(
            "INSERT INTO TABELA_MOV (CODIGO_CONTADOR, DATA_INCLUSAO, FUNCIONARIO, CODIGO, TIPO, DIA, "
            "QUANTIDADE, SALDO_QUANTIDADE, VALOR, COMENTARIO, COR, TAMANHO, EXTENSAO, "
            "UNIDADE_NEGOCIO, UNIDADE_NEGOCIO_ORIGEM, UNIDADE_NEGOCIO_DESTINO, MOVIMENTACAO) VALUES "
            "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {numerico ? QVariant(c) : QVariant(contador), dataHoraDeSerial(Date()), nota.funcionario, m.codigo,
         vMovimentacao == 1 ? kMovimentoRecebimento : kMovimentoEstorno, dataHoraDeSerial(m.dia),
         m.quantidade, m.saldo, numero(m.valor), m.comentario, m.cor, m.tamanho, m.extensao, unidade,
         nota.origem, unidade, vMovimentacao},
        true, false, true, 3);
}

void gravarProduto(Camada_BaseDados& erp, const QVariant& codigo, double estoque, double consignada) {
    // SITUACAO is set to true only when the product has stock or consigned stock left. Otherwise
    // the column is not touched, so it is never switched off here.
    const QString situacao =
        estoque > 0 || consignada > 0 ? QStringLiteral(", SITUACAO = ") + erp.Con_Boolean(true) : QString();
    erp.COMANDO_Executar(
        "UPDATE TABELA_PRO SET QT_ESTOQUE = ?, QT_CONSIGNADA = ?" + situacao + " WHERE CODIGO = ?",
        {estoque, consignada, codigo}, true, false, true, 3);
}

// The colour/size, rug or serial stock row of a detail row: created or moved by vDelta.
void moverEstoqueDetalhe(Camada_BaseDados& erp, const LinhaItem& d, bool grade, bool tapetes, bool consignada,
                         double vDelta) {
    const int unidade = configTarvo().vUnidadeAtual;
    // The stock row is keyed by unit and code, plus size and colour for grade or rug products (and
    // extension for rugs), or the serial number otherwise.
    QString onde = QStringLiteral("UNIDADE_NEGOCIO = ? AND CODIGO = ?");
    deskdb::Parametros p{unidade, d.value("CODIGO")};
    if (grade || tapetes) {
        onde += QStringLiteral(" AND TAMANHO = ? AND COR = ?");
        p << d.value("TAMANHO") << d.value("COR");
        if (tapetes) {
            onde += QStringLiteral(" AND EXTENSAO = ?");
            p << d.value("EXTENSAO");
        }
    } else {
        onde += QStringLiteral(" AND NUMERO_SERIE = ?");
        p << d.value("NUMERO_SERIE");
    }
    const QString coluna = consignada ? QStringLiteral("QT_CONSIGNADA") : QStringLiteral("QT_ESTOQUE");
    auto rs =
        erp.CONSULTA_Carregar("SELECT " + coluna + " FROM TABELA_ESTOQUE WHERE " + onde, p, false, true, 270);
    // A missing row is created with vDelta as its starting amount in the right column. On a
    // reversal that amount is negative.
    if (rs->Eof()) {
        rs->Close();
        erp.COMANDO_Executar(
            QStringLiteral(
                "INSERT INTO TABELA_ESTOQUE (CODIGO, UNIDADE_NEGOCIO, QT_ENCOMENDADA, COR, TAMANHO, "
                "EXTENSAO, NUMERO_SERIE, QT_ESTOQUE, QT_CONSIGNADA) VALUES (?, ?, 0, ?, ?, ?, ?, ?, ?)"),
            {d.value("CODIGO"), unidade, d.value("COR"), d.value("TAMANHO"), d.value("EXTENSAO"),
             d.value("NUMERO_SERIE"), consignada ? 0.0 : vDelta, consignada ? vDelta : 0.0},
            true, false, true, 3);
        return;
    }
    const double atual = numero(rs->Fields(0).Value());
    rs->Close();
    // The new amount comes first in the parameter list so its order matches "SET column = ? WHERE
    // …" followed by the key parameters.
    deskdb::Parametros q{arredondar(atual + vDelta, 3)};
    q += p;
    erp.COMANDO_Executar("UPDATE TABELA_ESTOQUE SET " + coluna + " = ? WHERE " + onde, q, true, false, true,
                         3);
}

}  // namespace

bool fMovimentarItemTransferencia(Camada_BaseDados& vBase, const std::vector<LinhaItem>& vItens,
                                  std::size_t& vPosicao, int vSegundos, int vMinutos,
                                  const NotaMovimento& vNota, int vMovimentacao, bool vMostrarProgresso) {
    const LinhaItem& item = vItens.at(vPosicao);
    // Rows other than TIPO 20 are passed over with success, so callers can hand in every row of
    // the note.
    if (numero(item.value("TIPO")) != kTipoTransferencia) return true;
    deskdb::Workspace& ws = deskdb::workspace();
    // This nested transaction covers the product and all its detail rows. A failure rolls back
    // this product only, and the caller decides about the rest.
    ws.BeginTrans();
    try {
        // s is +1 for a receipt (code 1) and −1 for any other code, such as the reversal's 0.
        const double s = vMovimentacao == 1 ? 1.0 : -1.0;
        const QVariant codigo = item.value("CODIGO");
        auto pro = vBase.CONSULTA_Carregar(
            QStringLiteral(
                "SELECT GRADE, TAPETES, SERIE, QT_ESTOQUE, QT_CONSIGNADA FROM TABELA_PRO WHERE CODIGO = ?"),
            {codigo}, false, true, 270);
        // A product missing from the catalogue shows a message and returns false. Both callers
        // turn false into Falhou.
        if (pro->Eof()) {
            pro->Close();
            prompt().mensagem(
                QStringLiteral("Não foi possível completar esta operação. O(s) produto(s) da nota não "
                               "consta(m) no cadastro!"),
                Botoes::Ok, Icone::Critico);
            rolarDeVolta(ws);
            return false;
        }
        const bool grade = verdadeiro(pro->valor(QStringLiteral("GRADE")));
        const bool tapetes = verdadeiro(pro->valor(QStringLiteral("TAPETES")));
        const bool serie = verdadeiro(pro->valor(QStringLiteral("SERIE")));
        double qe = numero(pro->valor(QStringLiteral("QT_ESTOQUE")));
        double qc = numero(pro->valor(QStringLiteral("QT_CONSIGNADA")));
        pro->Close();
        const int unidade = configTarvo().vUnidadeAtual;
        const QString comentario =
            "Transf. de " + fDescricaoUnidade(vNota.origem).left(20) + " NF - " + vNota.numero.toString();
        const int tipoUnidade = vNota.consignada ? 1 : 0;

        if (!grade && !tapetes && !serie) {
            const double q = arredondar(numero(item.value("QUANTIDADE")), 3);
            // The balance is the product's total stock plus consigned stock after the move. For
            // example, qe 10, qc 2 and receiving 3 give a balance of 15, with qe becoming 13.
            const double saldo = arredondar(s * q + qe + qc, 3);
            if (vNota.consignada)
                qc = arredondar(s * q + qc, 3);
            else
                qe = arredondar(s * q + qe, 3);
            gravarProduto(vBase, codigo, qe, qc);
            // The per-unit stock gets the unsigned quantity; the movement code tells it the
            // direction.
            pAtualizarEstoqueUnidade(vBase, codigo.toString(), unidade, q, vMovimentacao, tipoUnidade, 0);
            Movimento m;
            m.codigo = codigo;
            m.dia = Now();
            m.quantidade = q;
            m.saldo = saldo;
            m.valor = item.value("VALOR");
            m.comentario = comentario;
            gravarMovimento(vBase, vNota, vMovimentacao, m);
        } else {
            // For grade, rug and serial products the balance runs over the detail rows, one
            // movement per detail.
            double saldo = qe + qc;
            int segundos = vSegundos;
            int minutos = vMinutos;
            const double hoje = Now();
            std::size_t j = vPosicao + 1;
            // j walks only the consecutive TIPO 35 rows that directly follow this item.
            for (; j < vItens.size() && numero(vItens[j].value("TIPO")) == kTipoDetalhe; ++j) {
                const LinhaItem& d = vItens[j];
                if (vMostrarProgresso) avancarProgresso();
                const double quantidade = numero(d.value("QUANTIDADE"));
                moverEstoqueDetalhe(vBase, d, grade, tapetes, vNota.consignada,
                                    s * arredondar(quantidade, 3));
                // Rugs are counted in square metres: colour and size hold the two sides in cm.
                const double q = tapetes ? arredondar(quantidade * Val(d.value("COR").toString()) / 100.0 *
                                                          Val(d.value("TAMANHO").toString()) / 100.0,
                                                      2)
                                         : arredondar(quantidade, 3);
                // Every detail row of the product gets a later second, so its movements keep the order.
                if (++segundos > 59) {
                    segundos = 0;
                    ++minutos;
                }
                saldo = arredondar(s * q + saldo, 3);
                Movimento m;
                m.codigo = codigo;
                // The offset in seconds becomes a fraction of a day. For example, 90 seconds adds
                // 90/86400 to the serial date.
                m.dia = hoje + (minutos * 60 + segundos) / 86400.0;
                m.quantidade = q;
                m.saldo = saldo;
                m.valor = d.value("VALOR");
                m.comentario = comentario;
                if (serie) {
                    const QString numeroSerie = d.value("NUMERO_SERIE").toString();
                    // The base comment is trimmed so the serial fits, and the result is cut at 50
                    // characters. For example, a 10-character serial leaves at most 35 characters
                    // of base text, then " NS: " and the serial.
                    m.comentario =
                        (comentario.left(45 - numeroSerie.size()).trimmed() + " NS: " + numeroSerie).left(50);
                }
                if (grade || tapetes) {
                    m.cor = d.value("COR").toString();
                    m.tamanho = d.value("TAMANHO").toString();
                    if (tapetes) m.extensao = d.value("EXTENSAO").toString();
                }
                gravarMovimento(vBase, vNota, vMovimentacao, m);
                if (vNota.consignada)
                    qc = arredondar(s * q + qc, 3);
                else
                    qe = arredondar(s * q + qe, 3);
                gravarProduto(vBase, codigo, qe, qc);
                pAtualizarEstoqueUnidade(vBase, codigo.toString(), unidade, q, vMovimentacao, tipoUnidade, 0);
            }
            // The position is left on the last detail consumed. When there are no details, j − 1
            // is the item itself, so the caller's ++i still reaches the next row.
            vPosicao = j - 1;
        }
        ws.CommitTrans();
        return true;
    } catch (const DbError&) {
        rolarDeVolta(ws);
        return false;
    }
}

// For example, one detail with quantity 1, size 300 and colour 200 adds 6.00. Each detail is
// rounded to 2 decimals and the total to 4.
double fAreaTapete(std::int64_t vLink, const QString& vCodigo, Camada_BaseDados& vBase) {
    auto rs = vBase.CONSULTA_Carregar(
        QStringLiteral(
            "SELECT Cor, Tamanho, Quantidade FROM Tabela_Nota2 WHERE Link = ? AND Codigo = ? AND Tipo = 35"),
        {QVariant::fromValue<qlonglong>(vLink), vCodigo}, false, true, 270);
    double area = 0;
    for (; !rs->Eof(); rs->MoveNext())
        area += arredondar(numero(rs->Fields(2).Value()) * Val(rs->Fields(1).Value().toString()) *
                               Val(rs->Fields(0).Value().toString()) / 10000.0,
                           2);
    rs->Close();
    return arredondar(area, 4);
}

void pValoresICMSST(std::int64_t vLink, Camada_BaseDados& vBase, deskdb::Database& vPendentes,
                    std::vector<ComandoPendente>& vComandos) {
    try {
        // The substitute ST value is handled only when the column exists in the ERP product table,
        // the ERP items and the pending items alike.
        const bool sub =
            vBase.Existe_Campo(QStringLiteral("Tabela_Pro"), QStringLiteral("Valor_ST_Sub")) &&
            vBase.Existe_Campo(QStringLiteral("Tabela_Nota2"), QStringLiteral("Valor_ST_Sub")) &&
            temCampo(vPendentes.TableDefs(QStringLiteral("TABELA_NOTA2")), QStringLiteral("VALOR_ST_SUB"));
        // Situation 10 takes its figures from the ICMS ST columns and situation 60 from the
        // retained ST columns. Both are written to the retained columns of the product.
        for (const int situacao : {10, 60}) {
            const QString somas =
                situacao == 10
                    ? QStringLiteral(
                          "SELECT Codigo, SUM(Base_ICM_ST) AS Base_ST, SUM(Valor_ICM_ST) AS Valor_ST, "
                          "MAX(Aliquota_ICM_ST) AS Aliquota_ST, SUM(Quantidade) AS Qtd")
                    : QStringLiteral(
                          "SELECT Codigo, SUM(Base_ST_Ret) AS Base_ST, SUM(Valor_ST_Ret) AS Valor_ST, "
                          "MAX(Aliquota_ST_Ret) AS Aliquota_ST, SUM(Quantidade) AS Qtd");
            // The pending items of this note are summed per product for the given tax situation.
            const std::vector<LinhaItem> produtos = lerLinhas(vPendentes.OpenRecordset(
                somas + (sub ? QStringLiteral(", SUM(Valor_ST_Sub) AS Valor_Sub") : QString()) +
                    QStringLiteral(
                        " FROM Tabela_Nota2 WHERE Situacao_Tributaria_ICM = ? AND Link = ? GROUP BY "
                        "Codigo"),
                deskdb::TipoRecordset::Snapshot, 0, {situacao, QVariant::fromValue<qlonglong>(vLink)}));
            for (const LinhaItem& p : produtos) {
                const double qtd = numero(p.value("QTD"));
                const QVariant codigo = p.value("CODIGO");
                auto existe =
                    vBase.CONSULTA_Carregar(QStringLiteral("SELECT Codigo FROM Tabela_Pro WHERE Codigo = ?"),
                                            {codigo}, false, true, 270);
                const bool presente = !existe->Eof();
                existe->Close();
                // Products that the ERP catalogue lacks get no command.
                if (!presente) continue;
                QStringList sets;
                deskdb::Parametros valores;
                const auto positivo = [&](const char* coluna, double v) {
                    if (v <= 0) return;
                    sets << QLatin1String(coluna) + QStringLiteral(" = ?");
                    valores << v;
                };
                // The stored values are per unit. For example, a summed base of 300 over a
                // quantity of 3 stores 100.00. Zero or negative results, including those from a
                // zero quantity, are left out.
                positivo("Base_ST_Ret", arredondar(dividir(numero(p.value("BASE_ST")), qtd), 2));
                positivo("Valor_ST_Ret", arredondar(dividir(numero(p.value("VALOR_ST")), qtd), 2));
                positivo("Aliquota_ST_Ret", numero(p.value("ALIQUOTA_ST")));
                if (sub) positivo("Valor_ST_Sub", arredondar(dividir(numero(p.value("VALOR_SUB")), qtd), 2));
                // A product whose values are all non-positive gets no command at all.
                if (sets.isEmpty()) continue;
                valores << codigo;
                vComandos.push_back(
                    {"UPDATE Tabela_Pro SET " + sets.join(QStringLiteral(", ")) + " WHERE Codigo = ?",
                     valores});
            }
        }
    } catch (const DbError& e) {
        // An error stops the collection and logs it. Commands collected before the error remain
        // queued and still run after the receipt.
        pGravarErroDocumento(e, QStringLiteral("TRANSFERÊNCIA MANUAL - VALORES DE ICMS ST"));
    }
}

// Called after the note was posted, so it reads the ERP's own copy of the items joined with the
// product's current stock, average cost and rug flag. For each non-detail line it queues new
// purchase, replacement and average-cost values. Only positive values are written, always with
// today's date.
void pValoresProduto(std::int64_t vLink, Camada_BaseDados& vBase, std::vector<ComandoPendente>& vComandos) {
    try {
        const std::vector<LinhaItem> linhas = lerLinhas(vBase.CONSULTA_Carregar(
            QStringLiteral(
                "SELECT Tabela_Nota2.*, Tabela_Pro.Qt_Estoque AS PRO_QT_ESTOQUE, Tabela_Pro.Custo_Medio AS "
                "PRO_CUSTO_MEDIO, Tabela_Pro.Preco_Reposicao AS PRO_PRECO_REPOSICAO, Tabela_Pro.Tapetes AS "
                "PRO_TAPETES FROM Tabela_Nota2 LEFT JOIN Tabela_Pro ON Tabela_Nota2.Codigo = "
                "Tabela_Pro.Codigo WHERE Tabela_Nota2.Link = ? AND Tabela_Nota2.Tipo <> 35"),
            {QVariant::fromValue<qlonglong>(vLink)}, false, true, 270));
        // Permission lookup for this parameter: when it is set, the ICMS stays inside the average
        // cost.
        const bool icmsNoCusto = fPermissao(kParametroIcmsNoCusto, 0, false, true);
        for (const LinhaItem& l : linhas) {
            const double qe = numero(l.value("PRO_QT_ESTOQUE"));
            const double cm = numero(l.value("PRO_CUSTO_MEDIO"));
            const double valor = numero(l.value("VALOR"));
            const double comuns = valor + numero(l.value("VALOR_IPI")) + numero(l.value("RATEIO_FRETE")) +
                                  numero(l.value("RATEIO_DESPACESS")) + numero(l.value("VALOR_ICM_ST")) +
                                  numero(l.value("VALOR_FCP_ST")) + numero(l.value("VALOR_ICM_DESONERADO"));
            double h = comuns;
            const int situacao = static_cast<int>(numero(l.value("SITUACAO_TRIBUTARIA_ICM")));
            // Without that parameter, the ICMS of tax situations 0 and 20 is taken out of the cost
            // used for the average.
            if (!icmsNoCusto && (situacao == 0 || situacao == 20)) h -= numero(l.value("VALOR_ICM"));
            // The purchase price also carries the line's insurance share, which the average cost
            // does not.
            const double g = comuns + numero(l.value("RATEIO_SEGURO"));
            double base;
            if (verdadeiro(l.value("PRO_TAPETES"))) {
                // A rug is priced per square metre of its details rather than per piece.
                base = fAreaTapete(vLink, l.value("CODIGO").toString(), vBase);
            } else {
                // A line without a conversion factor is counted in its own unit.
                const double fator = numero(l.value("FATOR_CONVERSAO"));
                base = (fator == 0 ? 1.0 : fator) * numero(l.value("QUANTIDADE"));
            }
            const double compra = arredondar(dividir(g, base), 2);
            const double reposicao = arredondar(dividir(valor, base), 2);
            // The average weighs the old stock against the new cost. For example, qe 10, cm 5, h
            // 30 and base 5 give (50 + 30) / 15 = 5.33. With cm 0 the old stock is not counted: 30
            // / 5 = 6.00. With negative stock the result is h / base, rounded to 4 decimals.
            const double medio = qe >= 0 ? arredondar(dividir(qe * cm + h, base + (cm != 0 ? qe : 0)), 2)
                                         : arredondar(dividir(h, base), 4);
            QStringList sets{QStringLiteral("Data_Atualizado = ?")};
            deskdb::Parametros valores{QDateTime(dataDeSerial(Date()), QTime(0, 0))};
            for (const auto& [coluna, v] :
                 {std::pair{"Preco_Compra", compra}, std::pair{"Preco_Reposicao", reposicao},
                  std::pair{"Custo_Medio", medio}}) {
                if (v <= 0) continue;
                sets << QLatin1String(coluna) + QStringLiteral(" = ?");
                valores << v;
            }
            // Only the date would change, so the line is skipped.
            if (sets.size() == 1) continue;
            valores << l.value("CODIGO");
            vComandos.push_back(
                {"UPDATE Tabela_Pro SET " + sets.join(QStringLiteral(", ")) + " WHERE Codigo = ?", valores});
        }
    } catch (const DbError& e) {
        pGravarErroDocumento(e, QStringLiteral("TRANSFERÊNCIA MANUAL - VALORES DO PRODUTO"));
    }
}

// ---- actions of the windows ----

int fPedirFuncionarioTransferencia(const QString& vOperacao) {
    // Without an installed prompt, nobody is identified and the action does not start.
    const auto& pedir = estadoTransferencias().fPedirFuncionario;
    return pedir ? pedir(vOperacao) : 0;
}

void pReceberTransferencias(const LinksTransferencia& vLinks, bool vMostrarProgresso,
                            const QString& vPerguntaRepetir) {
    // Nothing happens unless an employee is identified for "RECEBER".
    if (vLinks.empty() || fPedirFuncionarioTransferencia(QStringLiteral("RECEBER")) <= 0) return;
    // A note already in the ERP is only settled: receiving it again would count its goods twice.
    LinksTransferencia noTarvo, paraReceber;
    // Each link is checked on its own ERP connection and sorted into one of the two lists.
    for (const std::int64_t l : vLinks) (fTransferenciaNoTarvo(l) ? noTarvo : paraReceber).push_back(l);
    if (!noTarvo.empty()) {
        QString numeros;
        fBaixarTransferenciasRecebidas(noTarvo, numeros);
        // The numbers are shown only when settling succeeded and found pending notes.
        if (!numeros.isEmpty())
            prompt().mensagem(
                "As transferências nº (" + numeros +
                    ") não foram recebidas pois esta operação já havia sido realizada anteriormente!",
                Botoes::Ok, Icone::Informacao);
    }
    // Each retry receives the whole list again. A failed attempt rolled everything back, so
    // nothing is posted twice.
    while (!paraReceber.empty() && !fReceberTransferenciasEstoque(paraReceber, vMostrarProgresso)) {
        if (prompt().mensagem(vPerguntaRepetir, Botoes::SimNao, Icone::Pergunta) != Resposta::Sim) {
            // When the user declines the retry, the bar is cleared to 0 and the loop ends.
            estadoTransferencias().vProgressoValor = 0;
            mostrarProgresso();
            break;
        }
    }
}

void pCancelarTransferencias(const LinksTransferencia& vLinks, const QString& vPerguntaRepetir) {
    if (vLinks.empty() || fPedirFuncionarioTransferencia(QStringLiteral("EXCLUIR")) <= 0) return;
    // The loop body is empty: the condition itself retries the cancellation for as long as it
    // fails and the user answers yes.
    while (!fCancelarRecebimento(vLinks) &&
           prompt().mensagem(vPerguntaRepetir, Botoes::SimNao, Icone::Pergunta) == Resposta::Sim) {
    }
}

// Marks transfers for resending. Every link gets today's date at midnight as DATA_INCLUSAO, so the
// next cycle whose cut-off lies before today selects them again. The active links also have
// TRA_DATARECEBIDO cleared in the sent register. Errors from opening the ERP reach the caller.
bool fReenviarTransferencias(const LinksTransferencia& vTodas, const LinksTransferencia& vAtivas) {
    if (vTodas.empty()) return true;
    auto erp = fAbrirBaseTarvo();
    // The date is bound first, matching the "?" before WHERE, and the links follow it.
    deskdb::Parametros p{QDateTime(dataDeSerial(Date()), QTime(0, 0))};
    const QString onde = emLinks(QStringLiteral("LINK"), vTodas, p);
    // The layer reports a refusal to the user itself.
    erp->COMANDO_Executar("UPDATE TABELA_NOTA1 SET DATA_INCLUSAO = ?  WHERE " + onde, p, false, false, true,
                          15);
    // The outcome is read from ErroNumero after the statement. When it is not 0, the sent register
    // is left unchanged.
    const bool ok = erp->ErroNumero == 0;
    erp->BASE_Fechar();
    if (!ok) return false;
    if (!vAtivas.empty()) {
        deskdb::Parametros q;
        const QString ativas = emLinks(QStringLiteral("TRA_LINK"), vAtivas, q);
        configOnline().fExecutaSQL("UPDATE TABELA_TRANSF_ENVIADAS SET TRA_DATARECEBIDO=NULL WHERE " + ativas,
                                   q);
    }
    return true;
}

std::vector<NotaPendente> fNotasPendentes() {
    auto modulo = fAbrirBaseOnLineDireto();
    // Grouping gives one row per note rather than one per item, and the newest note number comes
    // first.
    auto rs = modulo->OpenRecordset(
        QStringLiteral(
            "SELECT TABELA_NOTA1.NUMERO, TABELA_NOTA1.DIA, TABELA_NOTA1.LINK, TABELA_NOTA1.UNIDADE_NEGOCIO "
            "FROM TABELA_NOTA1 GROUP BY TABELA_NOTA1.NUMERO, TABELA_NOTA1.DIA, TABELA_NOTA1.LINK, "
            "TABELA_NOTA1.UNIDADE_NEGOCIO ORDER BY TABELA_NOTA1.NUMERO DESC"),
        deskdb::TipoRecordset::Snapshot);
    std::vector<NotaPendente> notas;
    for (; !rs->Eof(); rs->MoveNext()) {
        NotaPendente n;
        n.numero = rs->Fields(0).Value().toLongLong();
        n.dia = numero(rs->Fields(1).Value());
        n.link = rs->Fields(2).Value().toLongLong();
        n.unidade = rs->Fields(3).Value().toInt();
        notas.push_back(n);
    }
    rs->Close();
    // The rows are already copied, so the module connection is closed before returning.
    modulo->Close();
    return notas;
}

}  // namespace tarvo
