// The remote file operations of ModuloFTP, each in its FTP form and its folder form.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <curl/curl.h>

#include "common/arquivos.h"
#include "common/eventos.h"
#include "common/historico.h"
#include "common/relogio.h"
#include "transport/modulo_ftp.h"
#include "transport/modulo_ftp_interno.h"
#include "transport/nome_valido.h"

namespace tarvo {

namespace {

// Replies that mean "this server does not know MLSD" rather than "the connection is gone".
bool comandoDesconhecido(long resposta) {
    return resposta == 500 || resposta == 501 || resposta == 502 || resposta == 504;
}

std::vector<QByteArray> linhasDe(const QByteArray& bytes) {
    std::vector<QByteArray> linhas;
    for (const QByteArray& l : bytes.split('\n'))
        if (!l.trimmed().isEmpty()) linhas.push_back(l);
    return linhas;
}

QString juntar(const QString& pasta, const QString& nome) {
    return pasta.endsWith('/') ? pasta + nome : pasta + '/' + nome;
}

}  // namespace

void ModuloFTP::pLimparListagem() {
    vArquivosFTP.assign(1, ArquivoFTP{});
}

// A name as the families spell it (upper case) resolved to the spelling of the exchange folder,
// which may be lower or mixed case on a server with a case-sensitive file system.
QString ModuloFTP::nomeNoServidor(const QString& nome) const {
    for (const ArquivoFTP& a : vArquivosFTP)
        if (!a.NomeOriginal.isEmpty() && a.Nome == nome) return a.NomeOriginal;
    return nome;
}

QString ModuloFTP::caminhoLocal(const QString& nome) const {
    return juntar(param_.vPasta, nomeNoServidor(nome));
}

bool ModuloFTP::listarFTP(std::vector<EntradaListagem>& entradas) {
    QByteArray dados;
    if (!semMLSD_) {
        Requisicao r;
        r.url = urlPasta(pastaRemota_);
        r.comando = QByteArrayLiteral("MLSD");
        r.memoria = &dados;
        if (executar(r)) {
            for (const QByteArray& l : linhasDe(dados))
                if (auto e = fLerLinhaMLSD(QString::fromUtf8(l))) entradas.push_back(*e);
            return true;
        }
        if (!comandoDesconhecido(r.resposta)) return false;
        semMLSD_ = true;  // an older server: LIST from now on
        dados.clear();
    }
    Requisicao r;
    r.url = urlPasta(pastaRemota_);
    r.comando = QByteArrayLiteral("LIST");
    r.memoria = &dados;
    if (!executar(r)) return false;
    const QDate hoje = agora().date();
    for (const QByteArray& l : linhasDe(dados))
        if (auto e = fLerLinhaLIST(QString::fromUtf8(l), hoje)) entradas.push_back(*e);
    return true;
}

bool ModuloFTP::listarPasta(std::vector<EntradaListagem>& entradas) {
    if (!fExistePasta(param_.vPasta)) return false;
    // ordinary files only: no hidden files, no folders, no links
    const QFileInfoList lista =
        QDir(param_.vPasta).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& f : lista) {
        if (f.isHidden()) continue;
        EntradaListagem e;
        e.nome = f.fileName();
        e.tamanho = f.size();
        QDateTime m = f.lastModified();
        e.momento = QDateTime(m.date(), QTime(m.time().hour(), m.time().minute(), m.time().second()));
        entradas.push_back(e);
    }
    return true;
}

bool ModuloFTP::fListarArquivosFTP(bool vSemHistorico) {
    if (ocupado_) return false;
    const bool ftp = !fModoOffLine();
    if (ftp) pReconectarFTP();
    pProcessarEventos();
    pLimparListagem();
    if (ftp && !fInternetConectada()) return false;
    if (!vSemHistorico) pGravarHistorico(1, 0, 0, true, QStringLiteral("Carregando arquivos..."));

    std::vector<EntradaListagem> entradas;
    if (!(ftp ? listarFTP(entradas) : listarPasta(entradas))) return false;

    std::vector<ArquivoFTP> registros;
    registros.reserve(entradas.size());
    for (const EntradaListagem& e : entradas) {
        // a name that is not a bare file name never reaches a path, a command or SQL text
        if (!fNomeArquivoValido(e.nome)) continue;
        registros.push_back(fRegistroArquivo(e));
        pProcessarEventos();
    }
    // An empty exchange folder is an answered listing, not a lost connection: the result is True
    // with the single empty record.
    if (!registros.empty()) {
        vArquivosFTP = std::move(registros);
        // Ordered whatever its size: a unit's packages must be imported in sequence, or an older
        // package taken after a newer one puts back the older values of the same day for good. A
        // large folder (many units, a receiver away for a while) is exactly where the server's
        // own order mixes them.
        pOrdenarArquivosFTP();
    }
    if (!vSemHistorico) pGravarHistorico(0, 0, 0, false, QStringLiteral(" Ok"));
    return true;
}

bool ModuloFTP::fExisteArquivoFTP(const QString& vNome) const {
    if (vNome.isEmpty()) return false;
    for (const ArquivoFTP& a : vArquivosFTP)
        if (a.Nome == vNome) return true;
    return false;
}

bool ModuloFTP::fExisteParteArquivoFTP(const QString& vTexto) const {
    for (const ArquivoFTP& a : vArquivosFTP)
        if (!a.Nome.isEmpty() && a.Nome.contains(vTexto)) return true;
    return false;
}

std::int32_t ModuloFTP::fTamanhoArquivoFTP(const QString& vNome) const {
    for (const ArquivoFTP& a : vArquivosFTP)
        if (!vNome.isEmpty() && a.Nome == vNome) return a.Tamanho;
    return 0;
}

bool ModuloFTP::comandoFTP(const std::vector<QByteArray>& comandos) {
    Requisicao r;
    r.url = urlPasta(pastaRemota_);
    r.semCorpo = true;
    r.posComandos = comandos;
    return executar(r);
}

bool ModuloFTP::fReceberArquivoFTP(const QString& vRemoto, const QString& vLocal) {
    if (ocupado_ || !fNomeArquivoValido(vRemoto) || vLocal.isEmpty()) return false;
    const bool ftp = !fModoOffLine();
    if (ftp) pReconectarFTP();
    pProcessarEventos();
    pExcluirArquivo(vLocal);
    if (QFileInfo::exists(vLocal)) return false;
    if (!ftp) {
        pCopiarArquivo(caminhoLocal(vRemoto), vLocal);  // copies to a temporary name, then renames
        return fExisteArquivo(vLocal);
    }
    if (!fInternetConectada()) return false;

    // The file is written under a temporary name and takes its real name only when the server
    // confirmed the whole transfer, so a cut transfer never leaves a file that looks complete.
    const QString temporario = vLocal + QStringLiteral(".parcial");
    QFile::remove(temporario);
    QFile arquivo(temporario);
    // libcurl hands over up to a whole receive buffer (512 KB) per call: written straight through,
    // not cut into the 16 KB pieces of QFile's own buffer.
    if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    Requisicao r;
    r.url = urlArquivo(nomeNoServidor(vRemoto));
    r.destino = &arquivo;
    bool ok = executar(r);
    ok = arquivo.flush() && ok;
    arquivo.close();
    if (ok) ok = QFile::rename(temporario, vLocal);  // refuses to replace: the target must not exist
    if (!ok) QFile::remove(temporario);
    return ok;
}

bool ModuloFTP::fEnviarArquivoFTP(const QString& vRemoto, const QString& vLocal) {
    if (ocupado_ || !fNomeArquivoValido(vRemoto)) return false;
    if (fModoOffLine()) {
        pCopiarArquivo(vLocal, juntar(param_.vPasta, vRemoto));
        return fExisteArquivo(juntar(param_.vPasta, vRemoto));
    }
    pReconectarFTP();
    pProcessarEventos();
    if (!fExcluirArquivoFTP(vRemoto, false) || !fInternetConectada()) return false;
    QFile arquivo(vLocal);
    if (!arquivo.open(QIODevice::ReadOnly)) return false;
    Requisicao r;
    r.url = urlArquivo(vRemoto);
    r.origem = &arquivo;
    if (executar(r)) return true;
    // A cut upload leaves the first part of the file on the server under the real name; remove
    // it so that no other unit takes it for a package (best effort: the line may be gone).
    comandoFTP({QByteArrayLiteral("DELE ") + vRemoto.toUtf8()});
    return false;
}

bool ModuloFTP::fExcluirArquivoFTP(const QString& vRemoto, bool vSemListar) {
    if (ocupado_ || !fNomeArquivoValido(vRemoto)) return false;
    if (fModoOffLine()) {
        const QString caminho = caminhoLocal(vRemoto);
        pExcluirArquivo(caminho);
        return !QFileInfo::exists(caminho);
    }
    pReconectarFTP();
    pProcessarEventos();
    if (!fInternetConectada()) return false;
    for (int tentativa = 0; tentativa < 10 && fExisteArquivoFTP(vRemoto); ++tentativa) {
        const bool aceito = comandoFTP({QByteArrayLiteral("DELE ") + nomeNoServidor(vRemoto).toUtf8()});
        if (vSemListar) {
            // The listing is not re-read, so the name stays in it whatever the server did; once
            // the server has taken the delete, sending it nine more times only costs time.
            if (aceito) break;
        } else if (!fListarArquivosFTP(true)) {
            break;
        }
        if (fExisteArquivoFTP(vRemoto)) pAguardar(0.5);
    }
    return !fExisteArquivoFTP(vRemoto);
}

bool ModuloFTP::fRenomearArquivoFTP(const QString& vAtual, const QString& vNovo) {
    if (ocupado_ || !fNomeArquivoValido(vAtual) || !fNomeArquivoValido(vNovo)) return false;
    if (fModoOffLine()) {
        const QString atual = caminhoLocal(vAtual);
        const QString novo = juntar(param_.vPasta, vNovo);
        if (QFileInfo::exists(atual)) {
            if (atual != novo) pExcluirArquivo(novo);
            pRenomearArquivo(atual, novo);
        }
        return QFileInfo::exists(novo);
    }
    pReconectarFTP();
    pProcessarEventos();
    if (!fInternetConectada()) return false;
    return comandoFTP({QByteArrayLiteral("RNFR ") + nomeNoServidor(vAtual).toUtf8(),
                       QByteArrayLiteral("RNTO ") + vNovo.toUtf8()});
}

}  // namespace tarvo
