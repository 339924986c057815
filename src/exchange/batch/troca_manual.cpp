/*
 * Exchanges packages by hand through a chosen folder. Sending writes the stock and master-data
 * packages marked in the transmission tree into that folder. Receiving imports the first unit's
 * stock package found there and the manual batch package, optionally taken from a picked file.
 * Progress goes through the optional callbacks of ProgressoManual: a text line, and a Barra that
 * only moves forward. Working copies live in the sent or received folders and are deleted, and a
 * file in the chosen folder is deleted only after its import.
 */
#include "exchange/batch/troca_manual.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/pastas.h"
#include "common/vb.h"
#include "db/dberro.h"
#include "exchange/batch/cadastros_envio.h"
#include "exchange/batch/cadastros_recebimento.h"
#include "exchange/batch/estoque.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"
#include "transport/intake.h"
#include "transport/pacote_banco.h"

namespace tarvo {

namespace {

// Each failing exit reports one of these, so the dialog always ends on a final text.
const QString kEnvioFalhou = QStringLiteral("O envio não foi concluído!");
const QString kRecebimentoFalhou = QStringLiteral("O recebimento não foi concluído!");

// The progress bar of one run: advances one step at a time, never beyond its maximum.
class Barra {
  public:
    // Shown at zero on construction, so the dialog's bar resets before the first step.
    Barra(const ProgressoManual& p, int maximo) : p_(p), maximo_(maximo) { mostrar(); }
    void avancar() {
        // The clamp keeps the bar at its maximum when more steps arrive than were estimated.
        valor_ = std::min(valor_ + 1, maximo_);
        mostrar();
    }
    void encher() {
        valor_ = maximo_;
        mostrar();
    }

  private:
    void mostrar() const {
        // Without a callback the bar draws nothing, but the count still moves.
        if (p_.barra) p_.barra(valor_, maximo_);
    }
    const ProgressoManual& p_;
    int maximo_;
    int valor_ = 0;
};

void informar(const ProgressoManual& p, const QString& texto) {
    if (p.informacao) p.informacao(texto);
}

QString fPastaComBarra(const QString& pasta) {
    // An empty path gives "/", which is why the callers check for an empty choice themselves.
    return pasta.endsWith('/') ? pasta : pasta + '/';
}

bool fEnviarEstoqueManual(const QString& H) {
    const int unidade = configTarvo().vUnidadeAtual;
    const QString mdb = pastas().vPastaEnviados + fNomeEstoqueManual(unidade, QStringLiteral("MDB"));
    const QString zip = pastas().vPastaEnviados + fNomeEstoqueManual(unidade, QStringLiteral("ZIP"));
    // Leftovers of an earlier run are removed first so the package is built fresh.
    pExcluirArquivo(zip);
    pExcluirBanco(mdb);
    if (!fEnviarESTOQUE(zip, mdb)) return false;
    // Afterwards only the MDB is removed. The zip stays in the sent folder until the next run
    // deletes it at the start.
    const bool movido = pCopiarArquivo(zip, H + fNomeEstoqueManual(unidade, QStringLiteral("ZIP")), true);
    pExcluirBanco(mdb);
    return movido;
}

bool fEnviarCadastrosManual(const QString& H, Barra& barra) {
    const QString mdb = pastas().vPastaEnviados + kLoteManualMdb;
    const QString zip = pastas().vPastaEnviados + kLoteManualZip;
    pExcluirArquivo(zip);
    pExcluirBanco(mdb);
    pCriarBanco(mdb);
    // Every record of the tables switched on; the reference date is not read.
    if (!fEnviarCADASTROS(
            mdb, true, true, [&barra] { barra.avancar(); }, false, 0)) {
        pExcluirBanco(mdb);
        return false;
    }
    // The password is set after the tables are written and before compression.
    pDefinirSenhaPacote(mdb, ajustes().senhaModulo);
    const bool feito =
        fCompactarArquivo(true, mdb, zip, false) && pCopiarArquivo(zip, H + kLoteManualZip, true);
    pExcluirArquivo(zip);
    pExcluirBanco(mdb);
    return feito;
}

// The stock of the first unit of the module list whose file is in the folder; the others wait for
// another run. The operator's file is copied and goes only once imported.
bool fReceberEstoqueManual(const QString& H, Barra& barra, const ProgressoManual& p, int& importados) {
    // Units are tried in the order of OnLineUNMR. A folder with none of their files is not a
    // failure.
    for (const ConfigBASETarvo_Unidades& u : configOnline().OnLineUNMR) {
        const QString nome = fNomeEstoqueManual(u.UNMRCodigo, QStringLiteral("ZIP"));
        if (!fExisteArquivo(H + nome)) continue;
        informar(p, QStringLiteral("Recebendo Estoque..."));
        // Imported from a copy in the received folder, so a failed import leaves the operator's
        // file in place for another run.
        if (!pCopiarArquivo(H + nome, pastas().vPastaRecebidos + nome)) return false;
        if (!fReceberEstoque(u.UNMRCodigo, nome)) {
            pExcluirArquivo(pastas().vPastaRecebidos + nome);
            pExcluirBanco(pastas().vPastaRecebidos + fNomeEstoqueManual(u.UNMRCodigo, QStringLiteral("MDB")));
            return false;
        }
        // Only one stock package is imported per run.
        pExcluirArquivo(H + nome);
        ++importados;
        barra.avancar();
        return true;
    }
    return true;
}

bool fReceberCadastrosManual(const QString& H, Barra& barra, const ProgressoManual& p) {
    informar(p, QStringLiteral("Recebendo Cadastros..."));
    const QString zip = pastas().vPastaRecebidos + kLoteManualZip;
    const QString mdb = pastas().vPastaRecebidos + kLoteManualMdb;
    pExcluirBanco(mdb);
    // The chain stops at the first failure: copy, decompress (the arguments are the reverse of the
    // send's call), check the package, then import with the bar advancing per callback.
    const bool importado = pCopiarArquivo(H + kLoteManualZip, zip) &&
                           fCompactarArquivo(false, zip, mdb, false) && !fPacoteComDefeito(mdb, false) &&
                           fReceberCADASTROS(
                               mdb, true, [&barra] { barra.avancar(); }, false);
    pExcluirArquivo(zip);
    pExcluirBanco(mdb);
    // The operator's package is deleted only after a full import, so a failed one can be retried.
    if (importado) pExcluirArquivo(H + kLoteManualZip);
    return importado;
}

}  // namespace

QString fNomeEstoqueManual(int vUnidade, const QString& vExtensao) {
    // Unit 7 with "ZIP" gives "07-ESTQ_MANUAL.ZIP".
    return FormatNumero(vUnidade, "00") + QStringLiteral("-ESTQ_MANUAL.") + vExtensao;
}

const std::vector<DefinicaoTransmissao>& fNosEnvioManual() {
    // Built once, on the first call.
    static const std::vector<DefinicaoTransmissao> nos = [] {
        static const char* const linhas[] = {"01000000 ENVIAR",
                                             "01010000 ESTOQUE",
                                             "01020000 CADASTROS",
                                             "01020100 PRODUTOS",
                                             "01020200 CLIENTES",
                                             "01020300 FORNECEDORES",
                                             "01020400 FUNCIONÁRIOS",
                                             "01020500 CATEGORIAS",
                                             "01020600 GRADE",
                                             "01020700 CORES",
                                             "01020800 TRANSPORTADORAS",
                                             "01020900 FORMAS DE PAGAMENTO",
                                             "01021000 TIPOS DE NOTAS",
                                             "01021100 CONTAS",
                                             "01021200 COMISSÕES",
                                             "01021300 TABELAS DE PREÇOS",
                                             "01021400 CONFIGURAÇÕES",
                                             "01021500 COMPOSIÇÃO",
                                             "01021600 CÓDIGOS DE BARRAS",
                                             "01021700 CORES DOS PRODUTOS",
                                             "01021800 FORNECEDORES DOS PRODUTOS",
                                             "01022400 TRIBUTOS DOS PRODUTOS POR UF",
                                             "01021900 FILHOS",
                                             "01022000 DIGITAIS DOS CLIENTES",
                                             "01022100 DIGITAIS DOS FUNCIONÁRIOS",
                                             "01022200 CONTAS BANCÁRIAS",
                                             "01022300 UNIDADES DE NEGÓCIO",
                                             "01022500 OCORRÊNCIAS"};
        std::vector<DefinicaoTransmissao> r;
        for (const char* l : linhas) {
            const QString linha = QString::fromUtf8(l);
            // left(8) takes the code and mid(9) skips the space: "01010000 ESTOQUE" gives code
            // "01010000" and label "ESTOQUE".
            r.push_back({linha.left(8), linha.mid(9)});
        }
        return r;
    }();
    return nos;
}

std::vector<std::pair<QString, bool>> fLembrarChavesEnvioManual() {
    std::vector<std::pair<QString, bool>> chaves;
    for (const DefinicaoTransmissao& d : fNosEnvioManual())
        chaves.emplace_back(d.codigo, fTransmissaoMarcada(d.codigo, false));
    return chaves;
}

bool fEnvioManualTemConteudo() {
    return fTransmissaoMarcada(QStringLiteral("01010000"), false) ||
           fTransmissaoMarcada(QStringLiteral("01020000"), false);
}

bool fEnviarManual(const QString& vPasta, const ProgressoManual& vProgresso) {
    informar(vProgresso, QStringLiteral("Processando..."));
    try {
        const bool estoque = fTransmissaoMarcada(QStringLiteral("01010000"), false);
        const bool cadastros = fTransmissaoMarcada(QStringLiteral("01020000"), false);
        const QString H = fPastaComBarra(vPasta);
        // A cancelled dialog (no folder) stops here instead of writing somewhere unexpected.
        if ((estoque || cadastros) && (vPasta.trimmed().isEmpty() || !QFileInfo(H).isDir())) {
            informar(vProgresso, kEnvioFalhou);
            return false;
        }
        // The maximum is 1, plus 1 for stock, plus 20 for master data: with both marked it is 22.
        // encher covers any steps not taken.
        Barra barra(vProgresso, 1 + (estoque ? 1 : 0) + (cadastros ? 20 : 0));
        // Created before either package writes into it.
        pCriarPasta(pastas().vPastaEnviados);
        if (estoque) {
            informar(vProgresso, QStringLiteral("Enviando Estoque..."));
            if (!fEnviarEstoqueManual(H)) {
                informar(vProgresso, kEnvioFalhou);
                return false;
            }
            barra.avancar();
        }
        if (cadastros) {
            informar(vProgresso, QStringLiteral("Enviando Cadastros..."));
            if (!fEnviarCadastrosManual(H, barra)) {
                informar(vProgresso, kEnvioFalhou);
                return false;
            }
        }
        barra.encher();
        informar(vProgresso, QStringLiteral("Envio efetuado com sucesso!"));
        return true;
    } catch (const DbError&) {
        informar(vProgresso, kEnvioFalhou);
        return false;
    }
}

bool fReceberManual(const QString& vEscolhido, const ProgressoManual& vProgresso, int* vImportados) {
    int importados = 0;
    // Zeroed first so the caller has a count even after an early failure; falha writes the running
    // count.
    if (vImportados) *vImportados = 0;
    informar(vProgresso, QStringLiteral("Processando..."));
    const QFileInfo escolhido(vEscolhido);
    const bool ehPasta = escolhido.isDir();
    // A picked file makes its folder the one to receive from, and the file itself a candidate
    // batch package. A picked folder leaves F empty.
    const QString F = ehPasta ? QString() : escolhido.absoluteFilePath();
    const QString H = fPastaComBarra(ehPasta ? escolhido.absoluteFilePath() : escolhido.absolutePath());
    // The maximum is fixed at 32 because the step count is not known in advance. The clamp and
    // encher keep the bar within range.
    Barra barra(vProgresso, 32);
    auto falha = [&] {
        informar(vProgresso, kRecebimentoFalhou);
        if (vImportados) *vImportados = importados;
        return false;
    };
    // A cancelled dialog (nothing chosen) is not a folder to receive from.
    if (vEscolhido.trimmed().isEmpty() || !QFileInfo(H).isDir()) return falha();
    try {
        pCriarPasta(pastas().vPastaRecebidos);
        // Stock comes first, and a failed stock import stops the run before any master data.
        if (!fReceberEstoqueManual(H, barra, vProgresso, importados)) return falha();
        // LOTE_MANUAL.ZIP, then the picked batch package under that name: two rounds at most.
        for (int volta = 0; volta < 2; ++volta) {
            // Round 0 imports a manual batch already in the folder. Round 1 imports the picked
            // file once it has been copied under that name.
            if (fExisteArquivo(H + kLoteManualZip)) {
                if (!fReceberCadastrosManual(H, barra, vProgresso)) return falha();
                ++importados;
            }
            // The loop stops after round 1, with no picked file, or when the picked name lacks
            // "-LOTE" in any case. Example: picking "03-LOTE5.ZIP" in a folder with no manual
            // batch skips round 0's import, copies the file, and imports it in round 1, counting
            // 1.
            if (volta > 0 || F.isEmpty() || !fExisteArquivo(F) ||
                !QFileInfo(F).fileName().toUpper().contains(QLatin1String("-LOTE")))
                break;
            // The picked file is never deleted; only its copy is, after the import.
            if (!pCopiarArquivo(F, H + kLoteManualZip, true)) return falha();
        }
    } catch (const DbError&) {
        return falha();
    }
    barra.encher();
    informar(vProgresso, QStringLiteral("Recebimento efetuado com sucesso!"));
    if (vImportados) *vImportados = importados;
    return true;
}

}  // namespace tarvo
