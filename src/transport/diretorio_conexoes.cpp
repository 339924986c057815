/*
 * Talks to the maker's directory page. The URL carries the enciphered command and its checksum,
 * and the page is fetched through fLerPaginaWeb. The code reads the first field of the first row
 * of the XML recordset that comes back and, when that field is CAMPORESPOSTA, deciphers its value.
 * fBuscarConexoesDiretorio chains these steps, and fConexoesDaResposta splits the deciphered text
 * on semicolons into the connection pair.
 */
#include "transport/diretorio_conexoes.h"

#include <QStringList>
#include <QXmlStreamReader>

#include "common/ajustes.h"
#include "common/cp1252.h"
#include "common/prompt.h"
#include "db/dberro.h"
#include "transport/internet.h"

namespace tarvo {

namespace {

// The directory answers quickly or not at all; a start-up must not hang on it.
constexpr int kTempoEsperaDiretorio = 10;

// Each byte is exclusive-or'd with the key byte at i modulo the key length: with a 3-byte key,
// byte index 4 uses key index 1. An empty key returns the bytes unchanged, and the same function
// both enciphers and deciphers.
QByteArray fOuExclusivo(const QByteArray& bytes, const QString& chave) {
    const QByteArray k = paraCp1252(chave);
    if (k.isEmpty()) return bytes;
    QByteArray r(bytes.size(), '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) r[i] = static_cast<char>(bytes[i] ^ k[i % k.size()]);
    return r;
}

// Shows a box only when not silenced and when there is text; blank text shows nothing.
void avisar(bool calado, const QString& texto) {
    if (!calado && !texto.trimmed().isEmpty()) prompt().mensagem(texto, Botoes::Ok, Icone::Exclamacao);
}

const QString kSemServidor = QStringLiteral("Não foi possível acessar o servidor da Tarvo!");

}  // namespace

// The first row of a persisted recordset (XML): the names and values of its fields in order.
bool fPrimeiraLinhaRegistro(const QString& xml, QString& campo, QString& valor) {
    QXmlStreamReader r(xml);
    QString primeiroDoEsquema;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement) continue;
        // The schema's first AttributeType names the first field, since a row's attributes need
        // not follow schema order; without a schema, the row's first attribute is used.
        if (r.name() == QLatin1String("AttributeType") && primeiroDoEsquema.isEmpty()) {
            primeiroDoEsquema = r.attributes().value(QLatin1String("name")).toString();
        } else if (r.name() == QLatin1String("row")) {
            const QXmlStreamAttributes a = r.attributes();
            campo =
                primeiroDoEsquema.isEmpty() && !a.isEmpty() ? a.first().name().toString() : primeiroDoEsquema;
            valor = a.value(campo).toString();
            // Returns at the first row, so later rows are never read.
            return !campo.isEmpty();
        }
    }
    return false;
}

QString fCifrarWS(const QString& texto, const QString& chave) {
    return QString::fromLatin1(fOuExclusivo(paraCp1252(texto), chave).toHex().toUpper());
}

QString fDecifrarWS(const QString& hex, const QString& chave) {
    return deCp1252(fOuExclusivo(QByteArray::fromHex(hex.trimmed().toLatin1()), chave));
}

// For "AB" the result is 65 + 66 = 131; the 64-bit total keeps long texts from overflowing.
QString fSomaVerificacaoWS(const QString& texto) {
    qint64 soma = 0;
    for (const char c : paraCp1252(texto)) soma += static_cast<unsigned char>(c);
    return QString::number(soma);
}

bool LerASP::fLerASP(const QString& vArquivoASP, const QString& vParametros, bool vDescriptografar,
                     QString& vMensagemErro, bool vAcessarAspGenerico, bool vNaoMostrarMensagem) {
    // fim undoes the wait cursor on every return path below.
    if (!vNaoMostrarMensagem) prompt().cursorEspera(true);
    Resposta.clear();
    CampoResposta.clear();
    const auto fim = [&](bool resultado) {
        if (!vNaoMostrarMensagem) prompt().cursorEspera(false);
        return resultado;
    };
    if (!fServidorAcessivel()) {
        Resposta = QStringLiteral("SEMCONEXAO");
        avisar(vNaoMostrarMensagem, kSemServidor);
        return fim(false);
    }
    const Ajustes& a = ajustes();
    QString url = a.wsEndereco + "/" + vArquivoASP;
    // Generic pages get the parameters in clear; other pages get them only as COMANDO (enciphered)
    // plus CS (the plain text's checksum).
    if (!vParametros.trimmed().isEmpty()) {
        if (vAcessarAspGenerico)
            url += "?" + vParametros;
        else
            url += "?COMANDO=" + fCifrarWS(vParametros, a.wsChave) + "&CS=" + fSomaVerificacaoWS(vParametros);
    }
    try {
        const QString pagina = fLerPaginaWeb(url, kTempoEsperaDiretorio);
        pExcluirArquivosTemporarios(vArquivoASP);
        QString valor;
        // A page that is not a recordset is thrown as 3709 so that the catch below treats it like
        // an unreachable server.
        if (!fPrimeiraLinhaRegistro(pagina, CampoResposta, valor))
            throw DbError(3709, QStringLiteral("A resposta do servidor não é um registro."),
                          QStringLiteral("LerASP"));
        // A first field with any other name means the page answered without a value, which counts
        // as success with Resposta set to "OK".
        if (CampoResposta.compare(QLatin1String("CAMPORESPOSTA"), Qt::CaseInsensitive) != 0) {
            Resposta = QStringLiteral("OK");
            return fim(true);
        }
        Resposta = valor;
        // An answer containing ERRO, in any case, is a refusal from the server; the raw value
        // stays in Resposta.
        if (valor.contains(QLatin1String("ERRO"), Qt::CaseInsensitive)) {
            avisar(vNaoMostrarMensagem, valor + "\r\n" + vMensagemErro);
            return fim(false);
        }
        if (vDescriptografar) Resposta = fDecifrarWS(valor, a.wsChave);
        return fim(true);
    } catch (const DbError& e) {
        Resposta = QStringLiteral("ERRO");
        // Error 3709 only fills an empty message with kSemServidor; other errors append their
        // number and description to the caller's message.
        if (e.numero != 3709) {
            if (!vMensagemErro.trimmed().isEmpty()) vMensagemErro += "\r\n";
            vMensagemErro += QStringLiteral("LerASP - Ocorreu o erro %1 - %2").arg(e.numero).arg(e.descricao);
        } else if (vMensagemErro.trimmed().isEmpty()) {
            vMensagemErro = kSemServidor;
        }
        avisar(vNaoMostrarMensagem, vMensagemErro);
        return fim(false);
    }
}

std::optional<ConexoesDiretorio> fBuscarConexoesDiretorio() {
    LerASP asp;
    QString mensagem = QStringLiteral("Não foi possível buscar as conexões no site!");
    const bool leu = asp.fLerASP(QStringLiteral("Tarvo9ws.asp"), QStringLiteral("CONFIGFTP"), true, mensagem,
                                 false, false);
    if (!leu) return std::nullopt;
    return fConexoesDaResposta(asp.Resposta);
}

std::optional<ConexoesDiretorio> fConexoesDaResposta(const QString& resposta) {
    const QStringList campos = resposta.split(';');
    // A short answer would leave the connections half replaced: the caller takes the fallback whole.
    if (campos.size() < 7) return std::nullopt;
    ConexoesDiretorio c;
    // Any mode other than exactly "Ativo" selects passive.
    c.passivo = campos[0] != QLatin1String("Ativo");
    c.host1 = campos[1];
    c.usuario1 = campos[2];
    c.senha1 = campos[3];
    c.host2 = campos[4];
    c.usuario2 = campos[5];
    c.senha2 = campos[6];
    return c;
}

}  // namespace tarvo
