/*
 * A command-line tool that makes a key pair, signs files and checks signatures, writing results to
 * one stream and messages to another, and returning the exit status. fExecutarFerramentaAssinar
 * dispatches on the first argument to gerarChaves, assinar or verificar. Any misuse goes through
 * usoErrado, which prints the reason and then kUso and yields 2. Secret key bytes are wiped with
 * sodium_memzero once they are no longer needed. Signature paths come from
 * assinatura::caminhoAssinatura, the same call the updater uses to name the signature it fetches.
 */
#include "updater/ferramenta_assinar.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <stdexcept>

#include "common/arquivos.h"
#include "common/assinatura.h"
#include "common/versao.h"

namespace tarvo {

namespace {

// Exit status for every misuse; verificar returns 1 for a signature that fails, so callers can
// tell the two cases apart.
constexpr int kUsoErrado = 2;

const char* const kUso =
    "Uso:\n"
    "  tarvoon-assinar --gerar-chaves PREFIXO            cria PREFIXO.pub e PREFIXO.sec (não sobrescreve)\n"
    "  tarvoon-assinar --assinar PREFIXO.sec ARQUIVO...  grava a assinatura .SIG ao lado de cada arquivo\n"
    "  tarvoon-assinar --verificar PREFIXO.pub ARQUIVO... sai com 0 quando todas as assinaturas conferem\n"
    "  tarvoon-assinar --version                         a versão do programa\n";

// Flushed at once so the message is out even when the caller exits right after.
int usoErrado(QTextStream& erros, const QString& motivo) {
    erros << "tarvoon-assinar: " << motivo << "\n" << kUso;
    erros.flush();
    return kUsoErrado;
}

// Creates the file with exactly these bytes and mode; fails when it already exists, so a key pair
// is never overwritten by accident (a lost secret key cannot be made again).
bool criarExclusivo(const QString& caminho, const QByteArray& conteudo, mode_t modo) {
    // O_EXCL makes the existence check and the creation one step, so a file that appears after the
    // earlier check still fails here. The mode applies only to a newly created file and is reduced
    // by the umask.
    const int fd =
        ::open(QFile::encodeName(caminho).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modo);
    if (fd < 0) return false;
    // A short write counts as a failure; the whole buffer must go out in one call.
    const bool escrito =
        ::write(fd, conteudo.constData(), static_cast<size_t>(conteudo.size())) == conteudo.size();
    // fsync before reporting success, so the key is on disk and not only in the cache.
    const bool gravado = ::fsync(fd) == 0;
    ::close(fd);
    // A partial file is removed so that a later run with the same prefix is not blocked by it.
    if (!escrito || !gravado) QFile::remove(caminho);
    return escrito && gravado;
}

bool lerArquivo(const QString& caminho, QByteArray& conteudo) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) return false;
    conteudo = f.readAll();
    return true;
}

int gerarChaves(const QString& prefixo, QTextStream& saida, QTextStream& erros) {
    const QString pub = prefixo + QStringLiteral(".pub");
    const QString sec = prefixo + QStringLiteral(".sec");
    // Both names are checked before anything is written, so neither file is created when either
    // one exists.
    for (const QString& c : {pub, sec})
        if (QFileInfo::exists(c))
            return usoErrado(erros, QStringLiteral("%1 já existe; nada foi gravado").arg(c));
    assinatura::ParDeChaves par = assinatura::gerarChaves();
    // The secret key is written first (0600), then the public key (0644); && skips the public key
    // when the secret fails. For prefix "chaves" this gives chaves.sec and chaves.pub, each ending
    // in a newline.
    const bool ok =
        criarExclusivo(sec, par.secreta + '\n', 0600) && criarExclusivo(pub, par.publica + '\n', 0644);
    // Wiped on both the success and the failure path, before anything else runs.
    sodium_memzero(par.secreta.data(), static_cast<size_t>(par.secreta.size()));
    if (!ok) {
        // Removes a secret already written when the public key failed, so no half pair is left
        // behind.
        QFile::remove(sec);
        return usoErrado(erros, QStringLiteral("não foi possível gravar %1 e %2").arg(pub, sec));
    }
    saida << "Chave pública: " << pub << "\nChave secreta: " << sec
          << " (guarde-a fora das unidades)\nValor para assinaturas/chave_publica_atualizacao ou "
             "assinaturas/chave_publica_comandos no TarvoOn.ini:\n"
          << par.publica << "\n";
    return 0;
}

int assinar(const QString& arquivoChave, const QStringList& arquivos, QTextStream& saida,
            QTextStream& erros) {
    QByteArray chave;
    if (!lerArquivo(arquivoChave, chave))
        return usoErrado(erros, QStringLiteral("não foi possível ler a chave secreta %1").arg(arquivoChave));
    // The destructor wipes the key on every return, including the early returns inside the loop.
    struct Apagar {
        QByteArray& b;
        ~Apagar() { sodium_memzero(b.data(), static_cast<size_t>(b.size())); }
    } apagar{chave};
    // Stops at the first file that fails; .SIG files already written for earlier files stay.
    for (const QString& arquivo : arquivos) {
        QByteArray conteudo;
        if (!lerArquivo(arquivo, conteudo))
            return usoErrado(erros, QStringLiteral("não foi possível ler %1").arg(arquivo));
        QByteArray texto;
        try {
            // Trimmed so the newline that gerarChaves appends is not part of the key. The file's
            // base name is passed along with its contents.
            texto = assinatura::assinar(QFileInfo(arquivo).fileName(), conteudo, chave.trimmed());
        } catch (const std::invalid_argument&) {
            return usoErrado(erros, QStringLiteral("%1 não é uma chave secreta válida").arg(arquivoChave));
        }
        const QString sig = assinatura::caminhoAssinatura(arquivo);
        if (!pGravarArquivoBytes(sig, texto))
            return usoErrado(erros, QStringLiteral("não foi possível gravar %1").arg(sig));
        saida << sig << "\n";
    }
    return 0;
}

int verificar(const QString& arquivoChave, const QStringList& arquivos, QTextStream& saida,
              QTextStream& erros) {
    QByteArray chave;
    if (!lerArquivo(arquivoChave, chave))
        return usoErrado(erros, QStringLiteral("não foi possível ler a chave pública %1").arg(arquivoChave));
    // Every file is checked and reported even after one fails; the status becomes 1 if any result
    // is not Valida.
    int status = 0;
    for (const QString& arquivo : arquivos) {
        // The public key is trimmed of its newline and read as Latin-1.
        const auto r = assinatura::verificarArquivo(arquivo, QString::fromLatin1(chave.trimmed()));
        saida << arquivo << ": " << assinatura::motivo(r) << "\n";
        if (r != assinatura::Resultado::Valida) status = 1;
    }
    return status;
}

}  // namespace

int fExecutarFerramentaAssinar(const QStringList& argumentos, QTextStream& saida, QTextStream& erros) {
    if (argumentos.isEmpty()) return usoErrado(erros, QStringLiteral("falta o comando"));
    const QString comando = argumentos.first();
    const QStringList resto = argumentos.mid(1);
    // --version and --help count only as the first argument.
    if (comando == QLatin1String("--version")) {
        saida << fVersaoPrograma() << "\n";
        return 0;
    }
    if (comando == QLatin1String("--help") || comando == QLatin1String("-h")) {
        saida << kUso;
        return 0;
    }
    if (comando == QLatin1String("--gerar-chaves")) {
        // Exactly one non-empty prefix; extra arguments are misuse.
        if (resto.size() != 1 || resto.first().isEmpty())
            return usoErrado(erros, QStringLiteral("--gerar-chaves precisa de um PREFIXO"));
        return gerarChaves(resto.first(), saida, erros);
    }
    if (comando == QLatin1String("--assinar") || comando == QLatin1String("--verificar")) {
        // The first of resto is the key file and the rest are the files, so at least two are
        // needed.
        if (resto.size() < 2)
            return usoErrado(erros,
                             QStringLiteral("%1 precisa da chave e de pelo menos um arquivo").arg(comando));
        return comando == QLatin1String("--assinar") ? assinar(resto.first(), resto.mid(1), saida, erros)
                                                     : verificar(resto.first(), resto.mid(1), saida, erros);
    }
    return usoErrado(erros, QStringLiteral("comando desconhecido: %1").arg(comando));
}

}  // namespace tarvo
