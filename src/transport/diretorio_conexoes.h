#pragma once
// The connection directory of the maker's web service: the current pair of FTP connections,
// asked from a page of the maker's web server (web/ws_endereco) with a command enciphered by the
// web-service cipher (web/ws_chave) and its checksum. The answer is a persisted one-row
// recordset (XML) whose first field, CAMPORESPOSTA, holds the enciphered connection text.

#include <QString>

#include <optional>

namespace tarvo {

// The web-service cipher: each CP1252 byte exclusive-or the key's byte at the same position (the
// key repeated), written as two upper-case hexadecimal digits; and back. The checksum is the sum
// of the plain text's CP1252 bytes, in decimal.
QString fCifrarWS(const QString& texto, const QString& chave);
QString fDecifrarWS(const QString& hex, const QString& chave);
QString fSomaVerificacaoWS(const QString& texto);

class LerASP {
  public:
    QString Resposta;       // the last answer: the (deciphered) value, "OK", "ERRO" or "SEMCONEXAO"
    QString CampoResposta;  // name of the answer's first field

    // Asks the page; True with Resposta set on success. vMensagemErro may be extended with the
    // error; unless vNaoMostrarMensagem the operator is warned by a message box.
    bool fLerASP(const QString& vArquivoASP, const QString& vParametros, bool vDescriptografar,
                 QString& vMensagemErro, bool vAcessarAspGenerico, bool vNaoMostrarMensagem);
};

// The pair of FTP connections of the directory (the answer's seven fields: "Ativo" or another
// mode, then host, user and password of each connection).
struct ConexoesDiretorio {
    bool passivo = true;
    QString host1, usuario1, senha1;
    QString host2, usuario2, senha2;
};
// The first row of a persisted recordset (XML): the name of its first field and that field's value;
// False when the page holds no such row.
bool fPrimeiraLinhaRegistro(const QString& xml, QString& campo, QString& valor);
// The connections of the directory's deciphered answer; nullopt with fewer than the seven fields.
std::optional<ConexoesDiretorio> fConexoesDaResposta(const QString& resposta);
// Asks the directory ("Tarvo9ws.asp", "CONFIGFTP"); nullopt when it cannot be used (an unreachable
// server, an error answer, an answer with fewer than the seven fields), after at most one warning
// box.
std::optional<ConexoesDiretorio> fBuscarConexoesDiretorio();

}  // namespace tarvo
