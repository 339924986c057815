#pragma once
// The family flow: the seven functions the cycle calls once per pass, each following one skeleton
// (re-send what a peer reported defective, delete own packages every addressee answered, receive
// and import what is addressed to this unit answering each package, build and upload the own
// package), and the simpler stock family.
//
// What a family puts into its package and how it imports a received one belongs to the batch and
// document rooms. They plug in here through GanchosFamilia; a hook that is not set means "nothing
// to build", and the flow still writes its own lines and results. A family without an importer
// leaves the packages addressed to this unit on the server, not downloaded and not answered, until
// one is installed.

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

namespace tarvo {

struct ConfigMotor;

enum class Familia { Estoque, Transferencias, TransferenciasNfe, Solicitacoes, Lote, Pedidos, Notas };

// What a step of a family gets to work on.
struct ContextoPacote {
    QString nome;        // package name as listed or built (".ZIP")
    QString arquivoMdb;  // full path of the package database
    int remetente = 0;   // sender (receiving) or own unit (sending)
    QString descricaoRemetente;
    int vEstConexao = 0;
    bool vOffLine = false;
    bool vEnviar = false;
    long vCodigoLog = 0;
};

// What a family's own import of a received package decided.
enum class Importacao {
    Responder,  // imported: answered now
    Adiar,      // kept without an answer (the package stays on the server until it is answered)
    Falhou      // the family aborts
};

// One labelled step (an import into the ERP database or an insert into the package).
struct PassoFamilia {
    QString rotulo;  // history text of the step
    QString codigo;  // transmission code that must be marked; "" = always
    // Further condition (a table or field of the ERP, the connection in use); empty = always.
    std::function<bool(const ContextoPacote&)> condicao;
    // The work; empty = nothing to do (the step is skipped without a line).
    std::function<bool(const ContextoPacote&)> executar;
};

// The pieces of a family that other rooms provide.
struct GanchosFamilia {
    // Customer rule: whether a package of this sender is imported; it is answered either way.
    // Empty = every package is imported.
    std::function<bool(const ContextoPacote&)> importarDoRemetente;
    // A received package whose content does not match its name (the document, its origin or its
    // addressee): handled as a defective one. Empty: no such check.
    std::function<bool(const ContextoPacote&)> pacoteDivergente;
    // Imports of a received, verified package, in order. None: nothing is received.
    std::vector<PassoFamilia> importacoes;
    // Runs the imports of one received package (the function given) as one transaction, so that a
    // failure anywhere keeps nothing of the package. Empty: each import stands alone.
    std::function<void(const ContextoPacote&, const std::function<void()>&)> transacaoPacote;
    // Inserts into the own package, in order.
    std::vector<PassoFamilia> construcao;
    // Before SEGURANCA is written (daily totals of notes).
    std::function<bool(const ContextoPacote&)> antesSeguranca;
    // Clears the change marks of what was sent (fLimparDataAtualizado); empty = nothing to clear.
    std::function<bool(const ContextoPacote&)> limparMarcas;
    // Families that build their packages in one go and hand back the ready entries (orders,
    // electronic-invoice transfers, transfers, requests): each entry starts with the package name
    // and may carry more after it (number, date, link); the list, "0" on failure, "" for none.
    std::function<QStringList(const ContextoPacote&)> construirLista;
    // After each uploaded entry of the list (register it, clear the document's mark).
    std::function<bool(const QString& entrada)> aposEnvioLista;
    // Document families whose packages are not all handled alike replace pieces of the common
    // flow with these.
    // Deletes one finished own package (as listed) with its answers and registers; False aborts.
    std::function<bool(const QString& nome)> deletarPacote;
    // After the deletions (remote deletions queued by the unit); False aborts.
    std::function<bool(const ContextoPacote&)> aposDeletar;
    // Before a listed package is downloaded: False passes it over without a line (it stays on the
    // server, for a later cycle).
    std::function<bool(const ContextoPacote&)> aceitarPacote;
    // Imports a verified package and says whether it is answered now (instead of `importacoes`).
    std::function<Importacao(const ContextoPacote&)> importarPacote;
    // After the receive step, whether or not this unit receives the family (deletion notices).
    std::function<bool(const ContextoPacote&)> aposReceber;
    // Extra receive steps of a unit that does not import this family (re-requests of notes off
    // the concentrator) or of the concentrator (transfers of the branches); own history lines.
    std::function<bool(const ContextoPacote&)> receberAlternativo;
    // Extra send step after the own packages (responses of received transfers); own lines.
    std::function<bool(const ContextoPacote&)> enviarExtra;
    // Stock: builds and zips the package (ContextoPacote::nome is the ZIP, arquivoMdb the MDB).
    std::function<bool(const ContextoPacote&)> construirEstoque;
    // Stock: imports a received package (fReceberEstoque). Empty: nothing is received.
    std::function<bool(const ContextoPacote&)> receberEstoque;
};

// The process-wide hooks of each family.
GanchosFamilia& ganchosFamilia(Familia f);
// Forgets every hook (tests).
void limparGanchosFamilias();

bool fTransmitirDadosLOTE(long vCodigoLog, bool vEnviar);
bool fTransmitirDadosNOTAS(long vCodigoLog, bool vEnviar);
bool fTransmitirDadosTRANSFERENCIAS(long vCodigoLog, bool vEnviar);
bool fTransmitirDadosTRANSFERENCIAS_NFE(long vCodigoLog, bool vEnviar);
bool fTransmitirDadosTRANSFERENCIAS_PEDIDOS(long vCodigoLog, bool vEnviar);
bool fTransmitirDadosPEDIDOS(long vCodigoLog, bool vEnviar);
bool fTransmitirDadosESTOQUE(long vCodigoLog, bool vEnviar);

}  // namespace tarvo
