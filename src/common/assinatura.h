#pragma once
// Detached Ed25519 signatures for files that come from outside and change the unit when used:
// update files and remote command files. The publisher signs with the secret key; a unit holds
// only the public key (TarvoOn.ini) and refuses what does not verify.
//
// Format, fixed because publishers and other programs rely on it:
//  - keys are standard base64 on one line (32-byte public key, 64-byte secret key);
//  - the signed message is the file's own name in upper case, one line feed, then the file's
//    bytes, so a file signed for one unit cannot be replayed under another name;
//  - the signature sits beside the file, named like it with the extension replaced by "SIG",
//    holding the base64 of the 64-byte signature on one line.

#include <QByteArray>
#include <QString>

namespace tarvo::assinatura {

enum class Resultado {
    Valida,
    SemChave,            // no public key configured: every signed operation of the kind is refused
    ChaveInvalida,       // the configured key is not a base64 32-byte key
    SemAssinatura,       // no signature file beside the file
    AssinaturaInvalida,  // malformed, or does not verify for this name and content
};

// Portuguese reason for a refusal, as written in the problem line ("sem assinatura", ...).
QString motivo(Resultado resultado);

// "PASTA/03-EXECUTAR015.TXT" -> "PASTA/03-EXECUTAR015.SIG"; a name without extension gets ".SIG".
QString caminhoAssinatura(const QString& caminhoArquivo);

// The message that is signed for a file of this name and content.
QByteArray mensagem(const QString& nomeArquivo, const QByteArray& conteudo);

// Checks content against the text of a signature file (base64, surrounding blanks ignored).
Resultado verificar(const QString& nomeArquivo, const QByteArray& conteudo, const QByteArray& textoAssinatura,
                    const QString& chavePublica);

// Reads the file and the signature beside it and checks them. A file that cannot be read is
// treated as not verifying.
Resultado verificarArquivo(const QString& caminhoArquivo, const QString& chavePublica);

// Stable identity of a signature (hex of its hash), used to refuse a command signed once and
// uploaded again. Empty when the text is not a well-formed signature.
QString identidade(const QByteArray& textoAssinatura);

// Publisher side.
struct ParDeChaves {
    QByteArray publica;  // base64, one line
    QByteArray secreta;  // base64, one line
};
ParDeChaves gerarChaves();
// The signature file's text (base64 and a line feed) for a file of this name and content. Throws
// std::invalid_argument when the secret key is not a base64 64-byte key.
QByteArray assinar(const QString& nomeArquivo, const QByteArray& conteudo, const QByteArray& chaveSecreta);

}  // namespace tarvo::assinatura
