/*
 * Signs and checks files with detached Ed25519 signatures through libsodium. Every key and
 * signature text passes one strict base64 decoder that demands the exact byte length and the
 * canonical spelling, and the signed message always joins the upper-case file name, a line feed
 * and the content. verificarArquivo reads a file and its ".SIG" neighbour and hands both to
 * verificar, while identidade hashes a decoded signature so that one already used can be
 * recognised. libsodium is started before each call that needs it.
 */
#include "common/assinatura.h"

#include <sodium.h>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace tarvo::assinatura {
namespace {

void iniciarSodium() {
    // sodium_init is idempotent and thread-safe; it fails only when no random source exists.
    if (sodium_init() < 0) throw std::runtime_error("libsodium não pôde ser iniciada");
}

// Strict base64 of exactly `tamanho` bytes; anything else gives an empty array.
QByteArray decodificar(const QByteArray& texto, std::size_t tamanho) {
    // Trimming drops the line feed that assinar appends, so a signature file read back whole still
    // decodes.
    const QByteArray limpo = texto.trimmed();
    if (limpo.isEmpty()) return {};
    auto resultado = QByteArray::fromBase64Encoding(limpo, QByteArray::AbortOnBase64DecodingErrors);
    // A 32-byte key is 44 characters with one "=" and a 64-byte signature 88 characters with "==";
    // any other decoded length is refused here.
    if (!resultado || static_cast<std::size_t>(resultado.decoded.size()) != tamanho) return {};
    // A canonical encoding only: the same signature must not have two spellings, or the
    // executed-signature register could be dodged.
    if (resultado.decoded.toBase64() != limpo) return {};
    return resultado.decoded;
}

// *ok only reports whether the file opened; an empty file gives ok true and empty content.
QByteArray lerArquivo(const QString& caminho, bool* ok) {
    QFile f(caminho);
    *ok = f.open(QIODevice::ReadOnly);
    return *ok ? f.readAll() : QByteArray();
}

}  // namespace

QString motivo(Resultado resultado) {
    switch (resultado) {
        case Resultado::Valida:
            return QStringLiteral("assinatura válida");
        case Resultado::SemChave:
            return QStringLiteral("nenhuma chave pública configurada");
        case Resultado::ChaveInvalida:
            return QStringLiteral("a chave pública configurada é inválida");
        case Resultado::SemAssinatura:
            return QStringLiteral("sem assinatura");
        case Resultado::AssinaturaInvalida:
            return QStringLiteral("assinatura inválida");
    }
    // Reached only for a value outside the enumerators; it yields an empty text.
    return {};
}

QString caminhoAssinatura(const QString& caminhoArquivo) {
    const int barra = caminhoArquivo.lastIndexOf(QLatin1Char('/'));
    // Only a dot after the last slash counts as an extension: "PASTA.D/ARQ" becomes
    // "PASTA.D/ARQ.SIG".
    const int ponto = caminhoArquivo.lastIndexOf(QLatin1Char('.'));
    const QString base = ponto > barra ? caminhoArquivo.left(ponto) : caminhoArquivo;
    return base + QStringLiteral(".SIG");
}

QByteArray mensagem(const QString& nomeArquivo, const QByteArray& conteudo) {
    // Upper-casing makes "a.txt" and "A.TXT" sign the same message; verificarArquivo passes only
    // the bare name, so the folder is not signed.
    QByteArray m = nomeArquivo.toUpper().toUtf8();
    m.append('\n');
    m.append(conteudo);
    return m;
}

Resultado verificar(const QString& nomeArquivo, const QByteArray& conteudo, const QByteArray& textoAssinatura,
                    const QString& chavePublica) {
    // The key is checked before the signature, so a unit without a key reports SemChave even when
    // no signature was given; format errors are all found before libsodium is started.
    if (chavePublica.trimmed().isEmpty()) return Resultado::SemChave;
    const QByteArray chave = decodificar(chavePublica.toLatin1(), crypto_sign_PUBLICKEYBYTES);
    if (chave.isEmpty()) return Resultado::ChaveInvalida;
    if (textoAssinatura.trimmed().isEmpty()) return Resultado::SemAssinatura;
    const QByteArray assinatura = decodificar(textoAssinatura, crypto_sign_BYTES);
    if (assinatura.isEmpty()) return Resultado::AssinaturaInvalida;
    iniciarSodium();
    const QByteArray m = mensagem(nomeArquivo, conteudo);
    const int r = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(assinatura.constData()),
                                              reinterpret_cast<const unsigned char*>(m.constData()),
                                              static_cast<unsigned long long>(m.size()),
                                              reinterpret_cast<const unsigned char*>(chave.constData()));
    return r == 0 ? Resultado::Valida : Resultado::AssinaturaInvalida;
}

Resultado verificarArquivo(const QString& caminhoArquivo, const QString& chavePublica) {
    // Here a missing signature file is reported before the key is decoded, so an invalid key with
    // no signature file gives SemAssinatura rather than ChaveInvalida.
    if (chavePublica.trimmed().isEmpty()) return Resultado::SemChave;
    bool ok = false;
    const QByteArray texto = lerArquivo(caminhoAssinatura(caminhoArquivo), &ok);
    if (!ok) return Resultado::SemAssinatura;
    const QByteArray conteudo = lerArquivo(caminhoArquivo, &ok);
    // The signature exists but the file cannot be read, so the pair is taken as not verifying.
    if (!ok) return Resultado::AssinaturaInvalida;
    return verificar(QFileInfo(caminhoArquivo).fileName(), conteudo, texto, chavePublica);
}

QString identidade(const QByteArray& textoAssinatura) {
    const QByteArray assinatura = decodificar(textoAssinatura, crypto_sign_BYTES);
    if (assinatura.isEmpty()) return {};
    iniciarSodium();
    // crypto_generichash_BYTES is 32, giving 64 hex characters; no key is used and decoding is
    // canonical, so one signature has one identity on every unit.
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(assinatura.constData()),
                       static_cast<unsigned long long>(assinatura.size()), nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(hash), sizeof hash).toHex());
}

ParDeChaves gerarChaves() {
    iniciarSodium();
    unsigned char pub[crypto_sign_PUBLICKEYBYTES];
    unsigned char sec[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pub, sec);
    ParDeChaves par{QByteArray(reinterpret_cast<const char*>(pub), sizeof pub).toBase64(),
                    QByteArray(reinterpret_cast<const char*>(sec), sizeof sec).toBase64()};
    // Only the stack copy of the secret key is wiped; its base64 text goes back to the caller.
    sodium_memzero(sec, sizeof sec);
    return par;
}

QByteArray assinar(const QString& nomeArquivo, const QByteArray& conteudo, const QByteArray& chaveSecreta) {
    QByteArray sec = decodificar(chaveSecreta, crypto_sign_SECRETKEYBYTES);
    // Thrown before libsodium starts, so a malformed key never reaches crypto_sign_detached.
    if (sec.isEmpty()) throw std::invalid_argument("chave secreta inválida");
    iniciarSodium();
    const QByteArray m = mensagem(nomeArquivo, conteudo);
    unsigned char assinatura[crypto_sign_BYTES];
    crypto_sign_detached(assinatura, nullptr, reinterpret_cast<const unsigned char*>(m.constData()),
                         static_cast<unsigned long long>(m.size()),
                         reinterpret_cast<const unsigned char*>(sec.constData()));
    // The decoded secret key is wiped as soon as it has signed.
    sodium_memzero(sec.data(), static_cast<std::size_t>(sec.size()));
    QByteArray texto = QByteArray(reinterpret_cast<const char*>(assinatura), sizeof assinatura).toBase64();
    texto.append('\n');
    return texto;
}

}  // namespace tarvo::assinatura
