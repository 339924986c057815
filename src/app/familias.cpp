/*
 * Runs one transmission pass for a data family. A table of constant definitions says which units
 * take part in each step. FluxoFamilia walks resend, delete, receive and send in that order,
 * calling the engine services and the hooks the family registered in the application state. Any
 * failed step throws Abortar; executar catches it, writes the error and "Operação abortada." to
 * the history and sends the log marked as failed. Each received package is answered with an empty
 * response file, and a defective package makes the receive list again without its sender. Stock
 * has its own shorter flow.
 */
#include "app/familias.h"

#include <algorithm>
#include <array>
#include <optional>

#include "app/ciclo.h"
#include "app/estado_processo.h"
#include "app/log_pendente.h"
#include "app/motor.h"
#include "app/servicos.h"
#include "common/arquivos.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/vb.h"
#include "db/dberro.h"
#include "transport/nomes_pacote.h"
#include "transport/pacote_banco.h"

namespace tarvo {

namespace {

// The hooks live in the application state, so reiniciarEstadoAplicacao clears them with the rest
// of that state.
auto& todosGanchos() {
    return estadoAplicacao().ganchos;
}

// Who takes part in a step of a family.
enum class Quem { Todas, SoConcentrador, ExcetoConcentrador, Nenhuma };

bool participa(Quem q, bool concentrador) {
    switch (q) {
        case Quem::Todas:
            return true;
        case Quem::SoConcentrador:
            return concentrador;
        case Quem::ExcetoConcentrador:
            return !concentrador;
        case Quem::Nenhuma:
            return false;
    }
    return false;
}

// Whose response closes an own package when it is deleted.
enum class Respondentes { UnidadesLigadas, Concentrador, Destinatario };

// One constant row per family. The four Quem fields pick the units for resend, delete, receive and
// send, judged only by whether this unit is the concentrator.
struct DefinicaoFamilia {
    Familia familia;
    QString tipo;
    QStringList codigosReceber;
    QStringList codigosEnviar;
    int numeroLog;  // LOG_TRANSMISSAO
    QString tituloReenviar, tituloDeletar, tituloReceber, tituloEnviar;
    Quem reenvia, deleta, recebe, envia;
    Respondentes respondentes;
    bool envioPorLista;  // the builder hands back ready package names
    // Receive header and step of the units that do not receive this family ("" = none).
    QString tituloReceberAlternativo;
    // The answer's history line names the package's number, and a failed upload of it does not
    // abort (the package is then simply received again and replaces what it brought).
    bool respostaComNumero = false;
    bool falhaRespostaAborta = true;
};

// Every unit does every step. A deleted own batch has its responses removed for each unit switched
// on in OnLineUNMR.
const DefinicaoFamilia kLote{Familia::Lote,
                             "LOTE",
                             {"02020000", "02040000", "02070000"},
                             {"01020000", "01040000", "01070000"},
                             2,
                             "REENVIAR LOTES DEFEITUOSOS",
                             "DELETAR LOTES",
                             "RECEBER LOTES",
                             "ENVIAR LOTE",
                             Quem::Todas,
                             Quem::Todas,
                             Quem::Todas,
                             Quem::Todas,
                             Respondentes::UnidadesLigadas,
                             false,
                             QString()};

// Notes travel one way: the other units resend, delete and send, and only the concentrator
// receives. The others run the alternative receive header and hook instead, and only the
// concentrator's response is looked for when deleting.
const DefinicaoFamilia kNotas{Familia::Notas,
                              "NOTA",
                              {"02050000"},
                              {"01050000"},
                              4,
                              "REENVIAR NOTAS E MOVIMENTAÇÕES DEFEITUOSAS",
                              "DELETAR NOTAS E MOVIMENTAÇÕES",
                              "RECEBER NOTAS E MOVIMENTAÇÕES",
                              "ENVIAR NOTAS E MOVIMENTAÇÕES",
                              Quem::ExcetoConcentrador,
                              Quem::ExcetoConcentrador,
                              Quem::SoConcentrador,
                              Quem::ExcetoConcentrador,
                              Respondentes::Concentrador,
                              false,
                              "RECEBER RESSOLICITAÇÕES NOTAS E MOVIMENTAÇÕES"};

// The reverse of notes: only the concentrator resends, deletes and sends, and the other units
// receive. Package names come ready from the builder's list, and the response looked for is the
// addressed unit's.
const DefinicaoFamilia kPedidos{Familia::Pedidos,
                                "PEDD",
                                {"02060000"},
                                {"01060000"},
                                5,
                                "REENVIAR PEDIDOS DEFEITUOSOS",
                                "DELETAR PEDIDOS",
                                "RECEBER PEDIDOS",
                                "ENVIAR PEDIDOS",
                                Quem::SoConcentrador,
                                Quem::SoConcentrador,
                                Quem::ExcetoConcentrador,
                                Quem::SoConcentrador,
                                Respondentes::Destinatario,
                                true,
                                QString()};

// Transfers, NF-e transfers and requests share the receive and send codes and log number 3, so one
// marked code switches all three families.
const DefinicaoFamilia kTransferencias{Familia::Transferencias,
                                       "TRAN",
                                       {"02030000"},
                                       {"01030000"},
                                       3,
                                       "REENVIAR TRANSFERÊNCIAS DEFEITUOSAS",
                                       "DELETAR TRANSFERÊNCIAS",
                                       "RECEBER TRANSFERÊNCIAS",
                                       "ENVIAR TRANSFERÊNCIAS",
                                       Quem::Todas,
                                       Quem::Todas,
                                       Quem::Todas,
                                       Quem::Todas,
                                       Respondentes::Destinatario,
                                       true,
                                       QString()};

const DefinicaoFamilia kTransferenciasNfe{Familia::TransferenciasNfe,
                                          "TNFE",
                                          {"02030000"},
                                          {"01030000"},
                                          3,
                                          "REENVIAR TRANSFERÊNCIAS NFE DEFEITUOSAS",
                                          "DELETAR TRANSFERÊNCIAS NFE",
                                          "RECEBER TRANSFERÊNCIAS NFE",
                                          "ENVIAR TRANSFERÊNCIAS NFE",
                                          Quem::Todas,
                                          Quem::Todas,
                                          Quem::Todas,
                                          Quem::Todas,
                                          Respondentes::Destinatario,
                                          true,
                                          QString()};

// The only family with respostaComNumero set and falhaRespostaAborta cleared: its response line
// shows the package number, and a failed response upload does not abort.
const DefinicaoFamilia kSolicitacoes{Familia::Solicitacoes,
                                     "SOLI",
                                     {"02030000"},
                                     {"01030000"},
                                     3,
                                     "REENVIAR SOLICITAÇÕES DE TRANSFERÊNCIA DEFEITUOSAS",
                                     "DELETAR SOLICITAÇÕES DE TRANSFERÊNCIA",
                                     "RECEBER SOLICITAÇÕES DE TRANSFERÊNCIA",
                                     "ENVIAR SOLICITAÇÕES DE TRANSFERÊNCIA",
                                     Quem::Todas,
                                     Quem::Todas,
                                     Quem::Todas,
                                     Quem::Todas,
                                     Respondentes::Destinatario,
                                     true,
                                     QString(),
                                     true,
                                     false};

void hist(int antes, int depois, int tabs, bool hora, const QString& texto) {
    pGravarHistorico(antes, depois, tabs, hora, texto);
}
void ok() {
    hist(0, 0, 0, false, QStringLiteral(" Ok"));
}
void falhou() {
    hist(0, 0, 0, false, QStringLiteral(" Falhou"));
}

bool marcado(const QString& codigo) {
    return servicos().fTransmissaoMarcada(codigo);
}
bool algumMarcado(const QStringList& codigos) {
    // True when any one of the codes is marked; an empty list gives false.
    return std::any_of(codigos.begin(), codigos.end(), marcado);
}

// An empty description for a unit that is not in OnLineUNMR.
QString descricaoUnidade(const ConfigMotor& cfg, int codigo) {
    for (const UnidadeOnLine& u : cfg.OnLineUNMR)
        if (u.UNMRCodigo == codigo) return u.UNMRDescricao;
    return QString();
}

bool listadoRemoto(const QString& nome) {
    return servicos().fExisteArquivoFTP(nome);
}

// The number a package name shows in the history.
QString numeroPacote(const NomePacote& p) {
    return QString::number(p.numero);
}

// Whether the family has an importer installed. Until it has one, packages addressed to this unit
// stay on the server untouched and unanswered: answering them would let the sender delete data
// that was never brought in.
bool importadorInstalado(const GanchosFamilia& g) {
    if (g.importarPacote) return true;
    return std::any_of(g.importacoes.begin(), g.importacoes.end(),
                       [](const PassoFamilia& p) { return static_cast<bool>(p.executar); });
}

void avisarAguardando(qsizetype quantos) {
    hist(1, 0, 0, true,
         QStringLiteral("Há %1 arquivo(s) aguardando no servidor: a importação desta família não está "
                        "instalada.")
             .arg(quantos));
}

// A family run aborts by this exception; it carries the error that caused it, if any.
struct Abortar {
    // Left empty for aborts with no database error behind them; then only "Operação abortada." is
    // written.
    std::optional<DbError> erro;
};

[[noreturn]] void abortar() {
    throw Abortar{};
}

// Runs the labelled steps; a failed step aborts.
void executarPassos(const std::vector<PassoFamilia>& passos, const ContextoPacote& ctx, int tabs) {
    for (const PassoFamilia& p : passos) {
        if (!p.executar) continue;
        if (!p.codigo.isEmpty() && !marcado(p.codigo)) continue;
        if (p.condicao && !p.condicao(ctx)) continue;
        hist(1, 0, tabs, true, p.rotulo);
        if (!p.executar(ctx)) {
            falhou();
            abortar();
        }
        ok();
    }
}

class FluxoFamilia {
  public:
    // The definition and the hooks are held by reference. The definitions are namespace constants
    // and the hooks sit in the application state, so both outlive the flow.
    FluxoFamilia(const DefinicaoFamilia& def, long vCodigoLog, bool vEnviar)
        : def_(def), ganchos_(ganchosFamilia(def.familia)), vCodigoLog_(vCodigoLog), vEnviar_(vEnviar) {}

    // The configuration is read once per pass, and concentrador_ is set before any step uses it.
    // The four steps run in fixed order, and an exception in one skips the rest. On success the
    // log is sent only for a positive vCodigoLog_, while terminarAbortado sends it
    // unconditionally.
    bool executar() {
        try {
            cfg_ = servicos().lerConfiguracao();
            concentrador_ = cfg_.vUnidadeAtual == cfg_.vUnidadeMatriz;
            reenviar();
            deletar();
            receber();
            enviar();
        } catch (const Abortar& a) {
            return terminarAbortado(a.erro);
        } catch (const DbError& e) {
            return terminarAbortado(e);
        } catch (const std::exception& e) {
            // Other exceptions become a DbError numbered 0, so their text still reaches the
            // history and the log.
            return terminarAbortado(DbError(0, QString::fromLocal8Bit(e.what()), QStringLiteral("TarvoOn")));
        }
        if (vCodigoLog_ > 0) pTransmitirLog(vCodigoLog_, false, historico().texto(), def_.numeroLog, 0);
        return true;
    }

  private:
    // Builds the context each hook and step receives. Calls with no package pass empty names and
    // either unit 0 or the current unit.
    ContextoPacote contexto(const QString& nome, const QString& mdb, int unidade) const {
        ContextoPacote c;
        c.nome = nome;
        c.arquivoMdb = mdb;
        c.remetente = unidade;
        c.descricaoRemetente = descricaoUnidade(cfg_, unidade);
        c.vEstConexao = motor().vEstConexao;
        c.vOffLine = cfg_.vOffLine;
        c.vEnviar = vEnviar_;
        c.vCodigoLog = vCodigoLog_;
        return c;
    }

    // The family's responses are cleared in every pass, also at units outside the resend group.
    void reenviar() {
        if (participa(def_.reenvia, concentrador_)) {
            hist(1, 0, 0, true, def_.tituloReenviar);
            servicos().pReenviarDefeituosos(def_.tipo);
        }
        servicos().pExcluirRespostas(def_.tipo);
    }

    void deletar() {
        if (!participa(def_.deleta, concentrador_)) return;
        hist(2, 0, 0, true, def_.tituloDeletar);
        const QStringList lista = servicos().fArquivosDeletar(def_.tipo);
        if (lista.isEmpty()) hist(1, 1, 0, true, QStringLiteral("Não há arquivos a apagar."));
        for (const QString& nome : lista) {
            // A family with its own delete hook handles each name entirely: no grammar check, no
            // remote or response cleanup. A false answer aborts the pass.
            if (ganchos_.deletarPacote) {
                if (!ganchos_.deletarPacote(nome)) abortar();
                pGravarUltimaTransmissao();
                continue;
            }
            // Names come from the listing through the family's grammar; anything else is not ours.
            const auto pacote = fLerNomePacote(nome, def_.tipo);
            // Names that do not fit the family's grammar are skipped without a word.
            if (!pacote) continue;
            // A package no longer listed is not deleted remotely, but its local database and its
            // responses are still cleaned up.
            if (listadoRemoto(nome)) {
                hist(1, 0, 1, true, QStringLiteral("Deletando o arquivo ") + numeroPacote(*pacote) + "...");
                if (!servicos().fExcluirArquivoFTP(nome)) {
                    falhou();
                    abortar();
                }
                ok();
            }
            pExcluirArquivo(pastas().vPastaEnviados + pacote->nomeBanco());
            for (int unidade : respondentes(*pacote)) {
                // A DEL marker is answered under its whole name, a package up to its dot.
                const QString resposta = fNomeResposta(unidade, nome);
                if (!listadoRemoto(resposta)) continue;
                hist(1, 0, 1, true,
                     QStringLiteral("Deletando o arquivo ") + QStringLiteral("de resposta da unidade ") +
                         descricaoUnidade(cfg_, unidade) + "...");
                if (!servicos().fExcluirArquivoFTP(resposta)) {
                    falhou();
                    abortar();
                }
                ok();
                // Notes record the last transmission after each deleted response as well as once
                // per package.
                if (def_.familia == Familia::Notas) pGravarUltimaTransmissao();
            }
            pGravarUltimaTransmissao();
        }
        // The after-delete hook runs once per pass, after the whole list, with no package in its
        // context.
        if (ganchos_.aposDeletar && !ganchos_.aposDeletar(contexto(QString(), QString(), cfg_.vUnidadeAtual)))
            abortar();
    }

    // Suppose a batch is deleted while units 1, 3 and 4 are listed and only 1 and 4 are switched
    // on: the responses of 1 and 4 are looked for. Notes look only for the concentrator's
    // response; the other families look only for the unit in the package's destination field.
    std::vector<int> respondentes(const NomePacote& pacote) const {
        switch (def_.respondentes) {
            case Respondentes::Concentrador:
                return {cfg_.vUnidadeMatriz};
            case Respondentes::Destinatario:
                return {pacote.destino};
            case Respondentes::UnidadesLigadas:
                break;
        }
        std::vector<int> r;
        for (const UnidadeOnLine& u : cfg_.OnLineUNMR)
            if (u.UNMROnLine) r.push_back(u.UNMRCodigo);
        return r;
    }

    void receber() {
        const bool listou = servicos().fListarArquivosFTP();
        // A failed listing aborts before anything is received or cleaned.
        if (!listou) abortar();
        // Only a listing that was answered tells which own packages are still on the server.
        servicos().pLimparPacotesProprios(def_.tipo);
        // Units outside the receive group run only the alternative receive hook, and only when the
        // family has a header for it. They skip aposReceber and the concentrator's transfer step.
        if (!participa(def_.recebe, concentrador_)) {
            if (!def_.tituloReceberAlternativo.isEmpty()) {
                hist(2, 0, 0, true, def_.tituloReceberAlternativo);
                if (ganchos_.receberAlternativo &&
                    !ganchos_.receberAlternativo(contexto(QString(), QString(), 0)))
                    abortar();
            }
            return;
        }
        // With no receive code marked nothing is received, yet aposReceber still runs.
        if (algumMarcado(def_.codigosReceber)) {
            if (importadorInstalado(ganchos_))
                receberTodos();
            else
                listarAguardando();
        }
        if (ganchos_.aposReceber && !ganchos_.aposReceber(contexto(QString(), QString(), cfg_.vUnidadeAtual)))
            abortar();
        // The concentrator's own receive step of the transfer family.
        if (def_.familia == Familia::Transferencias && concentrador_ && ganchos_.receberAlternativo) {
            hist(2, 0, 0, true, QStringLiteral("RECEBER TRANSFERÊNCIAS DAS FILIAIS"));
            if (!ganchos_.receberAlternativo(contexto(QString(), QString(), 0))) abortar();
        }
    }

    // Receives the family's packages; a defective one makes the list again without its sender.
    void receberTodos() {
        // Gathers ",N," for each defective sender and hands it to fArquivosReceber for the next
        // list. After units 3 and 7 it reads ",3,,7,".
        QString unidadesComDefeito;
        // A defective package restarts the whole list. The loop ends when a list comes back empty
        // or is walked without a defect.
        for (;;) {
            hist(2, 0, 0, true, def_.tituloReceber);
            const QStringList lista = servicos().fArquivosReceber(def_.tipo, unidadesComDefeito);
            if (lista.isEmpty()) {
                hist(1, 0, 0, true, QStringLiteral("Não há arquivos a receber."));
                break;
            }
            bool recomecar = false;
            bool algumTratado = false;
            for (const QString& nome : lista) {
                const Recebido r = receberPacote(nome, unidadesComDefeito);
                if (r == Recebido::Defeituoso) {
                    recomecar = true;
                    break;
                }
                algumTratado = algumTratado || r == Recebido::Tratado;
            }
            if (recomecar) continue;
            // Every package was passed over (its turn has not come yet).
            if (!algumTratado) hist(1, 0, 0, true, QStringLiteral("Não há arquivos a receber."));
            break;
        }
    }

    // Without an importer, the pending packages are only counted and reported; none is downloaded
    // or answered.
    void listarAguardando() {
        hist(2, 0, 0, true, def_.tituloReceber);
        const QStringList lista = servicos().fArquivosReceber(def_.tipo, QString());
        if (lista.isEmpty())
            hist(1, 0, 0, true, QStringLiteral("Não há arquivos a receber."));
        else
            avisarAguardando(lista.size());
    }

    enum class Recebido { Tratado, Passado, Defeituoso };

    // Receives, checks, imports and answers one package. Defeituoso: the list must be made again
    // without its sender.
    Recebido receberPacote(const QString& nome, QString& unidadesComDefeito) {
        const auto pacote = fLerNomePacote(nome, def_.tipo);
        // A name that does not fit the family's grammar is passed over silently.
        if (!pacote) return Recebido::Passado;
        const int remetente = pacote->origem;
        const QString descricao = descricaoUnidade(cfg_, remetente);
        const QString recebido = pastas().vPastaRecebidos + nome;
        const QString banco = pastas().vPastaRecebidos + pacote->nomeBanco();
        const ContextoPacote ctx = contexto(nome, banco, remetente);
        // A package refused by aceitarPacote is neither downloaded nor answered, so it stays on
        // the server for a later pass.
        if (ganchos_.aceitarPacote && !ganchos_.aceitarPacote(ctx)) return Recebido::Passado;

        // When importarDoRemetente says no, the package is neither downloaded nor imported, but it
        // is still answered below, telling the sender it is done.
        const bool importar = !ganchos_.importarDoRemetente || ganchos_.importarDoRemetente(ctx);
        if (importar) {
            hist(1, 0, 0, true,
                 QStringLiteral("Recebendo o arquivo ") + numeroPacote(*pacote) + " da unidade " + descricao +
                     "...");
            pCriarPasta(pastas().vPastaRecebidos);
            // A failed download aborts the whole pass, whereas a defective package only drops its
            // sender from the list.
            if (!servicos().fReceberArquivoFTP(nome, recebido) || !fExisteArquivo(recebido)) {
                falhou();
                abortar();
            }
            // Expands the received file into banco; the same call with true builds the zip when
            // sending.
            servicos().fCompactarArquivo(false, recebido, banco);
            if (servicos().fPacoteComDefeito(banco) ||
                (ganchos_.pacoteDivergente && ganchos_.pacoteDivergente(ctx))) {
                falhou();
                hist(1, 0, 1, true,
                     QStringLiteral("Banco de dados com defeito! - Verificar a tabela SEGURANCA."));
                // The sender gets a defect response instead of the normal one, so the package is
                // not marked as done.
                servicos().pEnviarRespostaDefeito(fNomeDefeito(cfg_.vUnidadeAtual, nome), descricao);
                unidadesComDefeito += QStringLiteral(",%1,").arg(remetente);
                hist(2, 0, 1, false,
                     QStringLiteral(
                         "### PENDÊNCIA DO SISTEMA. Não foi possível receber os arquivos da Unidade ") +
                         descricao);
                hist(1, 0, 1, false,
                     QStringLiteral("O sistema continuará recebendo os arquivos das outras unidades."));
                pExcluirArquivo(recebido);
                pExcluirArquivo(banco);
                // Both local files are removed; the package itself is left on the server.
                return Recebido::Defeituoso;
            }
            ok();
            // importarPacote takes precedence over the step list. With transacaoPacote, the steps
            // run inside the callback handed to that hook; otherwise they run directly.
            if (ganchos_.importarPacote) {
                const Importacao r = ganchos_.importarPacote(ctx);
                if (r == Importacao::Falhou) abortar();
                // Adiar removes the local files and counts the package as handled without
                // answering it, so it stays on the server.
                if (r == Importacao::Adiar) {
                    pExcluirArquivo(recebido);
                    pExcluirArquivo(banco);
                    return Recebido::Tratado;
                }
            } else if (ganchos_.transacaoPacote) {
                ganchos_.transacaoPacote(ctx, [&] { executarPassos(ganchos_.importacoes, ctx, 1); });
            } else {
                executarPassos(ganchos_.importacoes, ctx, 1);
            }
        }

        // The response tells the sender this unit is done with the package.
        const QString resposta = fNomeResposta(cfg_.vUnidadeAtual, nome);
        const QString respostaLocal = pastas().vPastaEnviados + resposta;
        pCriarPasta(pastas().vPastaEnviados);
        // The response is an empty file; only its name carries meaning.
        pGravarArquivoTexto(respostaLocal, QString());
        const QString numero = def_.respostaComNumero ? numeroPacote(*pacote) + " " : QString();
        hist(1, 0, 1, true,
             QStringLiteral("Enviando o arquivo ") + QStringLiteral("resposta ") + numero +
                 "para a unidade " + descricao + "...");
        if (servicos().fEnviarArquivoFTP(resposta, respostaLocal)) {
            ok();
        } else {
            falhou();
            // Where aborting is turned off, a failed upload writes only " Falhou", and the local
            // files are still removed.
            if (def_.falhaRespostaAborta) abortar();
        }
        pExcluirArquivo(recebido);
        pExcluirArquivo(banco);
        pExcluirArquivo(respostaLocal);
        pGravarUltimaTransmissao();
        return Recebido::Tratado;
    }

    void enviar() {
        // Own packages need vEnviar, a place in the send group and a marked send code; enviarExtra
        // runs regardless of these.
        if (vEnviar_ && participa(def_.envia, concentrador_) && algumMarcado(def_.codigosEnviar)) {
            if (def_.envioPorLista)
                enviarLista();
            else
                enviarSequenciado();
        }
        // Answers queued by the unit go out in every pass, also where nothing of its own is sent.
        if (ganchos_.enviarExtra && !ganchos_.enviarExtra(contexto(QString(), QString(), cfg_.vUnidadeAtual)))
            abortar();
    }

    void enviarSequenciado() {
        const long numero = servicos().fProximoNumeroArquivo(def_.tipo);
        // No number left: nothing is built, the change marks stay for a later package.
        if (numero <= 0) abortar();
        const QString nomeZip =
            fNomePacoteSequenciado(cfg_.vUnidadeAtual, def_.tipo, numero, QStringLiteral("ZIP"));
        // An empty name also aborts, before any file is touched.
        if (nomeZip.isEmpty()) abortar();
        const QString d = pastas().vPastaEnviados + fNomePacoteSequenciado(cfg_.vUnidadeAtual, def_.tipo,
                                                                           numero, QStringLiteral("MDB"));
        const QString z = pastas().vPastaEnviados + nomeZip;
        const QString numeroTexto = QString::number(numero);

        hist(2, 0, 0, true, def_.tituloEnviar);
        pCriarPasta(pastas().vPastaEnviados);
        // Older files under this number's names are removed first.
        pExcluirArquivo(z);
        pExcluirBanco(d);
        // Built under a temporary name: only a complete package ever carries the final one.
        const QString emConstrucao = fBancoEmConstrucao(d);
        if (!servicos().fCriarBanco(emConstrucao)) abortar();
        const ContextoPacote construcao = contexto(nomeZip, emConstrucao, cfg_.vUnidadeAtual);
        // Construction steps write into the temporary database; a failed step aborts before the
        // package gets its final name.
        executarPassos(ganchos_.construcao, construcao, 1);

        // An empty package is deleted and nothing is uploaded; the pass carries on to enviarExtra.
        if (!servicos().fPacoteComDados(emConstrucao)) {
            hist(1, 0, 0, true, QStringLiteral("Não há arquivos a enviar."));
            pExcluirBanco(emConstrucao);
            return;
        }
        // The hook runs first, then the security record is written, then the password is set, and
        // only then is the database renamed to its final name.
        if (ganchos_.antesSeguranca && !ganchos_.antesSeguranca(construcao)) abortar();
        if (!servicos().fGravarSeguranca(emConstrucao)) abortar();
        servicos().pDefinirSenhaPacote(emConstrucao);
        if (!fConcluirBanco(emConstrucao, d)) abortar();
        const ContextoPacote ctx = contexto(nomeZip, d, cfg_.vUnidadeAtual);
        servicos().fCompactarArquivo(true, d, z);
        hist(1, 0, 0, true, QStringLiteral("Enviando o arquivo ") + numeroTexto + "...");
        if (!servicos().fEnviarArquivoFTP(nomeZip, z)) {
            falhou();
            abortar();
        }
        ok();
        pExcluirArquivo(z);
        // Sending is complete when there is no limparMarcas hook or when it succeeds.
        if (!ganchos_.limparMarcas || ganchos_.limparMarcas(ctx)) return;

        // The marks of what was sent could not be cleared: the package goes away again so that it
        // is built anew, with those records, next time.
        hist(1, 0, 0, true,
             QStringLiteral(
                 "### PENDÊNCIA DO SISTEMA. Erro ao editar o campo data_atualizado nas tabelas do banco "
                 "de dados Tarvo. ###"));
        hist(1, 0, 0, true, QStringLiteral("Deletando o arquivo ") + numeroTexto + "...");
        if (servicos().fExcluirArquivoFTP(nomeZip)) {
            ok();
            pGravarUltimaTransmissao();
        } else {
            falhou();
        }
        // The pass aborts whether or not the remote delete worked, so the failure reaches the log.
        abortar();
    }

    void enviarLista() {
        hist(2, 0, 0, true, def_.tituloEnviar);
        const ContextoPacote ctx = contexto(QString(), QString(), cfg_.vUnidadeAtual);
        const QStringList lista = ganchos_.construirLista ? ganchos_.construirLista(ctx) : QStringList{};
        // A list holding only "0" is the builder's failure signal and aborts; an empty list just
        // means nothing to send.
        if (lista.size() == 1 && lista.front() == QLatin1String("0")) abortar();
        if (lista.isEmpty()) {
            hist(1, 0, 0, true, QStringLiteral("Não há arquivos a enviar."));
            return;
        }
        for (const QString& entrada : lista) {
            // Each entry starts with the package name, cut at the family's name width; the full
            // entry is what aposEnvioLista receives.
            const QString nome = entrada.left(fLarguraNomePacote(def_.tipo));
            const auto pacote = fLerNomePacote(nome, def_.tipo);
            // An entry whose name does not parse aborts the pass; entries before it have already
            // been uploaded.
            if (!pacote) abortar();
            const QString local = pastas().vPastaEnviados + nome;
            hist(1, 0, 0, true,
                 QStringLiteral("Enviando o arquivo ") + (pacote->exclusao() ? "de exclusão " : "") +
                     numeroPacote(*pacote) + "...");
            if (!servicos().fEnviarArquivoFTP(nome, local)) {
                falhou();
                abortar();
            }
            ok();
            if (ganchos_.aposEnvioLista && !ganchos_.aposEnvioLista(entrada)) abortar();
            pExcluirArquivo(local);
        }
    }

    bool terminarAbortado(const std::optional<DbError>& erro) {
        // The notebook date moves only once a package carrying the paid entries is away.
        motor().vCadernoEnviado = false;
        // The error line appears only when a DbError caused the abort; the log carries its number,
        // or 0 otherwise.
        if (erro) hist(1, 0, 0, true, fLinhaErroGeral(erro->numero, erro->descricao, erro->origem));
        hist(1, 0, 0, true, QStringLiteral("Operação abortada."));
        pTransmitirLog(vCodigoLog_, true, historico().texto(), def_.numeroLog, erro ? erro->numero : 0);
        return false;
    }

    const DefinicaoFamilia& def_;
    const GanchosFamilia& ganchos_;
    long vCodigoLog_;
    bool vEnviar_;
    ConfigMotor cfg_;
    bool concentrador_ = false;
};

}  // namespace

// Indexed by the enum's value. The array has Familia::Notas + 1 slots, so each Familia up to Notas
// has one.
GanchosFamilia& ganchosFamilia(Familia f) {
    return todosGanchos()[static_cast<size_t>(f)];
}

void limparGanchosFamilias() {
    for (GanchosFamilia& g : todosGanchos()) g = GanchosFamilia{};
}

// Each entry point runs a flow over its family's constant definition and returns false only if the
// pass aborted.
bool fTransmitirDadosLOTE(long vCodigoLog, bool vEnviar) {
    return FluxoFamilia(kLote, vCodigoLog, vEnviar).executar();
}
bool fTransmitirDadosNOTAS(long vCodigoLog, bool vEnviar) {
    return FluxoFamilia(kNotas, vCodigoLog, vEnviar).executar();
}
bool fTransmitirDadosTRANSFERENCIAS(long vCodigoLog, bool vEnviar) {
    return FluxoFamilia(kTransferencias, vCodigoLog, vEnviar).executar();
}
bool fTransmitirDadosTRANSFERENCIAS_NFE(long vCodigoLog, bool vEnviar) {
    return FluxoFamilia(kTransferenciasNfe, vCodigoLog, vEnviar).executar();
}
bool fTransmitirDadosTRANSFERENCIAS_PEDIDOS(long vCodigoLog, bool vEnviar) {
    return FluxoFamilia(kSolicitacoes, vCodigoLog, vEnviar).executar();
}
bool fTransmitirDadosPEDIDOS(long vCodigoLog, bool vEnviar) {
    return FluxoFamilia(kPedidos, vCodigoLog, vEnviar).executar();
}

// Stock has no resend, delete or response steps, and the log code is ignored. Packages count as
// new by sender and number, and the codes 02010000 and 01010000 switch receiving and sending.
// Without vEnviar, old responses are cleared before receiving; with it, they are cleared just
// before sending.
bool fTransmitirDadosESTOQUE(long, bool vEnviar) {
    const GanchosFamilia& g = ganchosFamilia(Familia::Estoque);
    const ConfigMotor cfg = servicos().lerConfiguracao();
    std::optional<DbError> erro;
    try {
        if (!vEnviar) servicos().pExcluirRespostas(QStringLiteral("ESTQ"));

        if (marcado("02010000")) {
            hist(1, 0, 0, true, QStringLiteral("RECEBER ESTOQUE"));
            const QStringList lista = servicos().fArquivosReceber(QStringLiteral("ESTQ"), QString());
            bool algumNovo = false;
            qsizetype aguardando = 0;
            for (const QString& nome : lista) {
                const auto pacote = fLerNomePacote(nome, QStringLiteral("ESTQ"));
                if (!pacote) continue;
                const int remetente = pacote->origem;
                const QString descricao = descricaoUnidade(cfg, remetente);
                // Senders missing from OnLineUNMR are skipped silently.
                const bool naLista =
                    std::any_of(cfg.OnLineUNMR.begin(), cfg.OnLineUNMR.end(),
                                [&](const UnidadeOnLine& u) { return u.UNMRCodigo == remetente; });
                const long numero = static_cast<long>(pacote->numero);
                // A package already imported from that sender is skipped without a word.
                if (!naLista || !fEstoqueNovo(remetente, numero)) continue;
                // Without an importer the package is left alone, to be taken once there is one.
                if (!g.receberEstoque) {
                    ++aguardando;
                    continue;
                }
                algumNovo = true;
                const QString recebido = pastas().vPastaRecebidos + nome;
                const QString banco = pastas().vPastaRecebidos + pacote->nomeBanco();
                hist(1, 0, 0, true,
                     QStringLiteral("Recebendo o arquivo ") + QString::number(numero) + " da unidade " +
                         descricao + "...");
                pCriarPasta(pastas().vPastaRecebidos);
                const bool baixou = servicos().fReceberArquivoFTP(nome, recebido);
                if (baixou && fExisteArquivo(recebido)) {
                    ok();
                    hist(1, 0, 0, true, QStringLiteral("Atualizando o banco de dados do Tarvo..."));
                    ContextoPacote ctx;
                    ctx.nome = nome;
                    ctx.arquivoMdb = banco;
                    ctx.remetente = remetente;
                    ctx.descricaoRemetente = descricao;
                    ctx.vEstConexao = motor().vEstConexao;
                    ctx.vOffLine = cfg.vOffLine;
                    ctx.vEnviar = vEnviar;
                    // A failed import is reported but does not abort; the package is not
                    // remembered as received.
                    if (g.receberEstoque(ctx)) {
                        ok();
                        pLembrarEstoque(remetente, numero);
                    } else {
                        hist(0, 0, 0, false, QStringLiteral(" Falhou [fReceberEstoque]"));
                    }
                } else {
                    hist(0, 0, 0, false,
                         QStringLiteral(" Falhou [fExisteArquivo => vResposta:%1, Arquivo:%2]")
                             .arg(baixou ? QStringLiteral("Verdadeiro") : QStringLiteral("Falso"), recebido));
                }
                // Local files are removed whatever the outcome, and a failed download does not
                // stop the other packages.
                pExcluirArquivo(recebido);
                pExcluirArquivo(banco);
            }
            // The waiting warning replaces the "nothing to receive" line.
            if (aguardando > 0)
                avisarAguardando(aguardando);
            else if (!algumNovo)
                hist(1, 0, 0, true, QStringLiteral("Não há arquivos a receber."));
        }

        if (!marcado("01010000") || !vEnviar) return true;
        hist(2, 0, 0, true, QStringLiteral("ENVIAR ESTOQUE"));
        const long numero = servicos().fProximoNumeroArquivo(QStringLiteral("ESTQ"));
        if (numero <= 0) throw Abortar{};
        // The history names numero - 1, while the call clears the stock responses.
        hist(1, 0, 0, true, QStringLiteral("Deletando o arquivo ") + QString::number(numero - 1) + "...");
        servicos().pExcluirRespostas(QStringLiteral("ESTQ"));
        ok();
        const QString nomeZip =
            fNomePacoteSequenciado(cfg.vUnidadeAtual, QStringLiteral("ESTQ"), numero, QStringLiteral("ZIP"));
        if (nomeZip.isEmpty()) throw Abortar{};
        const QString z = pastas().vPastaEnviados + nomeZip;
        const QString d =
            pastas().vPastaEnviados +
            fNomePacoteSequenciado(cfg.vUnidadeAtual, QStringLiteral("ESTQ"), numero, QStringLiteral("MDB"));
        hist(1, 0, 0, true, QStringLiteral("Construindo o arquivo de envio do Estoque..."));
        ContextoPacote ctx;
        // Here nome is the full local zip path, not the bare package name the other families pass.
        ctx.nome = z;
        ctx.arquivoMdb = d;
        ctx.remetente = cfg.vUnidadeAtual;
        ctx.vEstConexao = motor().vEstConexao;
        ctx.vOffLine = cfg.vOffLine;
        ctx.vEnviar = vEnviar;
        pCriarPasta(pastas().vPastaEnviados);
        // Without a builder there is no stock package to send.
        if (!g.construirEstoque) {
            hist(0, 0, 0, false, QStringLiteral(" Ok"));
            hist(1, 0, 0, true, QStringLiteral("Não há arquivos a enviar."));
            return true;
        }
        if (!g.construirEstoque(ctx)) throw Abortar{};
        ok();
        hist(1, 0, 0, true, QStringLiteral("Enviando o arquivo ") + QString::number(numero) + "...");
        if (!servicos().fEnviarArquivoFTP(nomeZip, z)) throw Abortar{};
        ok();
        pExcluirArquivo(z);
        // Both the zip and the database are removed after a successful upload.
        pExcluirArquivo(d);
        return true;
    } catch (const Abortar& a) {
        erro = a.erro;
    } catch (const DbError& e) {
        erro = e;
    } catch (const std::exception& e) {
        erro = DbError(0, QString::fromLocal8Bit(e.what()), QStringLiteral("TarvoOn"));
    }
    // Reached only through a catch, since every successful path returns inside the try; " Falhou"
    // comes before the abort lines.
    falhou();
    if (erro) hist(1, 0, 0, true, fLinhaErroGeral(erro->numero, erro->descricao, erro->origem));
    hist(1, 0, 0, true, QStringLiteral("Operação abortada."));
    return false;
}

}  // namespace tarvo
